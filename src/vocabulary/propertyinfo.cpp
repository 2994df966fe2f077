/*
 * Describes metadata properties through rows of a shared table: PropertyInfo reads its answers
 * through m_row, so equality is a pointer comparison. fromName() looks a name up in two tiers,
 * AsciiNameTable for short ASCII names and the hash from buildLookup() for what that table
 * declines. Both are filled from the same rows. formatAsDisplayString() sends values through the
 * row's formatter and joins lists by the rules of the default locale.
 */
#include "vocabulary/propertytable_p.h"
#include "pluginsupport/translation_p.h"

#include <QHash>
#include <QLocale>

#include <cstring>

namespace Velmora
{
namespace
{
// Keys are folded with toLower(), so a caller must fold its argument the same way before looking
// it up.
QHash<QString, Property::Property> buildLookup()
{
    QHash<QString, Property::Property> lookup;
    lookup.reserve(PropertyTable::size());
    for (auto row = PropertyTable::begin(); row != PropertyTable::end(); ++row) {
        lookup.insert(row->name.toLower(), row->property);
    }
    return lookup;
}

// Name lookup for plain ASCII names without allocating: an open-addressed table
// keyed by the lower-cased name. Anything else goes through QString::toLower().
class AsciiNameTable
{
public:
    // Places each row by linear probing: it starts at the low eight bits of the hash and steps on
    // to the first slot of length 0. Table names must be non-empty, ASCII and at most maxLength
    // long, since nothing here checks them. 78 rows in 256 slots leave free slots, which end the
    // probing loops here and in find().
    AsciiNameTable()
    {
        for (auto row = PropertyTable::begin(); row != PropertyTable::end(); ++row) {
            Slot slot;
            slot.length = row->name.size();
            for (int i = 0; i < slot.length; ++i) {
                slot.name[i] = lower(row->name.at(i).toLatin1());
            }
            slot.property = row->property;
            quint32 index = hash(slot.name, slot.length) & mask;
            while (m_slots[index].length) {
                index = (index + 1) & mask;
            }
            m_slots[index] = slot;
        }
    }

    // False when the name is not plain ASCII of a plausible length: the caller must decide.
    bool find(const QString &name, Property::Property *property) const
    {
        const int length = name.size();
        if (length > maxLength) {
            *property = Property::Empty; // longer than every name, whatever its letters
            return true;
        }
        // Not null-terminated; the length check above keeps the copy within bounds.
        char lowered[maxLength];
        const ushort *chars = name.utf16();
        quint32 h = hashSeed;
        for (int i = 0; i < length; ++i) {
            // A character outside ASCII may still lower-case to an ASCII letter, as the Kelvin
            // sign does to "k", so this table cannot rule the name out.
            if (chars[i] >= 0x80) {
                return false;
            }
            lowered[i] = lower(char(chars[i]));
            // Must stay the same step as in hash(), or stored names would not be found; done here
            // so that the text is walked once.
            h = (h ^ quint8(lowered[i])) * hashPrime;
        }
        // A free slot ends the chain and proves the name absent. An empty name matches nothing,
        // because occupied slots have a length above 0.
        for (quint32 index = h & mask; m_slots[index].length; index = (index + 1) & mask) {
            const Slot &slot = m_slots[index];
            if (slot.length == length && std::memcmp(slot.name, lowered, length) == 0) {
                *property = slot.property;
                return true;
            }
        }
        *property = Property::Empty;
        return true;
    }

private:
    static constexpr int maxLength = 48;
    // One less than a power of two, so "&" acts as modulo 256 and probing wraps from slot 255 to
    // 0.
    static constexpr quint32 mask = 255;

    // Length 0 marks a free slot.
    struct Slot {
        int length = 0;
        char name[maxLength] = {};
        Property::Property property = Property::Empty;
    };

    static char lower(char c)
    {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }

    // FNV-1a
    static constexpr quint32 hashSeed = 2166136261u;
    static constexpr quint32 hashPrime = 16777619u;
    // The quint8 cast avoids sign extension, and the product wraps modulo 2^32 by design.
    static quint32 hash(const char *text, int length)
    {
        quint32 h = hashSeed;
        for (int i = 0; i < length; ++i) {
            h = (h ^ quint8(text[i])) * hashPrime;
        }
        return h;
    }

    Slot m_slots[mask + 1];
};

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

// A value outside the table gets the fallback row, so m_row can be used without a null check and
// property() returns that row's property, not the argument.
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

#if QT_VERSION_MAJOR >= 6
QMetaType::Type PropertyInfo::valueType() const
{
    return m_row->valueType;
}
#else
QVariant::Type PropertyInfo::valueType() const
{
    return static_cast<QVariant::Type>(m_row->valueType);
}
#endif

bool PropertyInfo::shouldBeIndexed() const
{
    return m_row->shouldBeIndexed;
}

// The row's formatter handles single values, so a list is split here and its elements are
// formatted one at a time.
QString PropertyInfo::formatAsDisplayString(const QVariant &value) const
{
    const int type = value.userType();
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList) {
        return m_row->formatter(value);
    }
    // Text elements are joined as they are, without the formatter; in English, "a" and "b" become
    // "a and b".
    if (m_row->valueType == QMetaType::QString) {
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

// Infos made from different values outside the table are equal, as they share the fallback row.
bool PropertyInfo::operator==(const PropertyInfo &other) const
{
    return m_row == other.m_row;
}

PropertyInfo PropertyInfo::fromName(const QString &name)
{
    // Both are built once, thread-safely, on first use, and read-only afterwards.
    static const AsciiNameTable asciiNames;
    // Left unset: find() fills it whenever it returns true, and it is not read otherwise.
    Property::Property property;
    if (asciiNames.find(name, &property)) {
        return PropertyInfo(property);
    }
    // Built only when the first name arrives that find() declines.
    static const QHash<QString, Property::Property> lookup = buildLookup();
    return PropertyInfo(lookup.value(name.toLower(), Property::Empty));
}

QStringList PropertyInfo::allNames()
{
    static const QStringList names = buildNames();
    return names;
}
}
