/*
 * Turns the values given to a writer into trimmed text, and a refused write into a status whose
 * reason goes only to the debug log.
 */
#include "pluginsupport/writtenvalues_p.h"

#include "pluginsupport/logging_p.h"

#include <QVariant>

namespace Velmora
{
namespace WrittenValues
{
QString newestText(const PropertyValueMap &properties, Property::Property property)
{
    return properties.value(property).toString().trimmed();
}

QStringList texts(const PropertyValueMap &properties, Property::Property property)
{
    QStringList found;
    const QVariantList values = properties.values(property);
    // Walked backwards because the map yields the newest value first: with "b" inserted after "a",
    // the result is a, b.
    for (auto it = values.crbegin(); it != values.crend(); ++it) {
        const bool isList = it->userType() == QMetaType::QStringList || it->userType() == QMetaType::QVariantList;
        const QStringList items = isList ? it->toStringList() : QStringList{it->toString()};
        for (const QString &item : items) {
            const QString text = item.trimmed();
            if (!text.isEmpty() && !found.contains(text))
                found.append(text);
        }
    }
    return found;
}

bool isRemoval(const PropertyValueMap &properties, Property::Property property)
{
    // A property that was not given yields an invalid variant, which is not a string, so absence
    // does not count as a removal.
    const QVariant value = properties.value(property);
    return value.userType() == QMetaType::QString && value.toString().trimmed().isEmpty();
}

WriteStatus refusal(WriteStatus::Code code, const QString &reason)
{
    qCDebug(VELMORA_LOG) << "Not written:" << reason;
    return WriteStatus(code);
}
}
}
