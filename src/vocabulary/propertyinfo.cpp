#include "vocabulary/propertytable_p.h"
#include "common/translation_p.h"

#include <QHash>
#include <QLocale>

namespace Velmora
{
namespace
{
QHash<QString, Property::Property> buildLookup()
{
    QHash<QString, Property::Property> lookup;
    lookup.reserve(PropertyTable::size());
    for (auto row = PropertyTable::begin(); row != PropertyTable::end(); ++row) {
        lookup.insert(row->name.toLower(), row->property);
    }
    return lookup;
}

QStringList buildNames()
{
    QStringList names;
    names.reserve(PropertyTable::size());
    for (auto row = PropertyTable::begin(); row != PropertyTable::end(); ++row) {
        names.append(row->name);
    }
    return names;
}
}

PropertyInfo::PropertyInfo()
    : m_row(PropertyTable::fallback())
{
}

PropertyInfo::PropertyInfo(Property::Property property)
    : m_row(PropertyTable::rowFor(property))
{
}

PropertyInfo::PropertyInfo(const PropertyInfo &other) = default;
PropertyInfo &PropertyInfo::operator=(const PropertyInfo &other) = default;
PropertyInfo::~PropertyInfo() = default;

Property::Property PropertyInfo::property() const
{
    return m_row->property;
}

QString PropertyInfo::name() const
{
    return m_row->name;
}

QString PropertyInfo::displayName() const
{
    return i18nc(m_row->labelContext, m_row->label).toString();
}

QVariant::Type PropertyInfo::valueType() const
{
    return m_row->valueType;
}

bool PropertyInfo::shouldBeIndexed() const
{
    return m_row->shouldBeIndexed;
}

QString PropertyInfo::formatAsDisplayString(const QVariant &value) const
{
    const auto type = value.type();
    if (type != QVariant::List && type != QVariant::StringList) {
        return m_row->formatter(value);
    }
    if (m_row->valueType == QVariant::String) {
        return QLocale().createSeparatedList(value.toStringList());
    }
    QStringList parts;
    const QVariantList elements = value.toList();
    parts.reserve(elements.size());
    for (const QVariant &element : elements) {
        parts.append(m_row->formatter(element));
    }
    return QLocale().createSeparatedList(parts);
}

bool PropertyInfo::operator==(const PropertyInfo &other) const
{
    return m_row == other.m_row;
}

PropertyInfo PropertyInfo::fromName(const QString &name)
{
    // Built once, thread-safely, on first use; read-only afterwards.
    static const QHash<QString, Property::Property> lookup = buildLookup();
    return PropertyInfo(lookup.value(name.toLower(), Property::Empty));
}

QStringList PropertyInfo::allNames()
{
    static const QStringList names = buildNames();
    return names;
}
}
