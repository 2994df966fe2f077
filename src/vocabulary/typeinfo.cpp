/*
 * Describes a file type by its enum value, an untranslated name and a translated label, drawn from
 * one static table. The constructor looks the row up by type and stores its texts, so the label
 * keeps the language in use at construction. fromName() searches the same table by name and
 * constructs from the type it finds.
 */
#include "pluginsupport/translation_p.h"

#include <velmora/vocabulary.h>

namespace Velmora
{
struct TypeInfoPrivate {
    Type::Type type = Type::Empty;
    QString name;
    QString displayName;
};

namespace
{
struct TypeRow {
    Type::Type type;
    const char *context; // of the label; null for Type::Empty, which has none
    const char *name; // also the text of the label
};

// One row per type, in the order of Type::Type.
const TypeRow typeRows[] = {
    {Type::Empty, nullptr, "empty"},
    {Type::Archive, I18NC_NOOP("@label", "Archive")},
    {Type::Audio, I18NC_NOOP("@label", "Audio")},
    {Type::Video, I18NC_NOOP("@label", "Video")},
    {Type::Image, I18NC_NOOP("@label", "Image")},
    {Type::Document, I18NC_NOOP("@label", "Document")},
    {Type::Spreadsheet, I18NC_NOOP("@label", "Spreadsheet")},
    {Type::Presentation, I18NC_NOOP("@label", "Presentation")},
    {Type::Text, I18NC_NOOP("@label", "Text")},
    {Type::Folder, I18NC_NOOP("@label", "Folder")},
};

// Returns null for a value without a row; the constructor relies on that.
const TypeRow *rowOf(Type::Type type)
{
    for (const TypeRow &row : typeRows) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}
}

TypeInfo::TypeInfo(Type::Type type)
    : d(std::make_unique<TypeInfoPrivate>())
{
    d->type = type;
    const TypeRow *row = rowOf(type);
    // An unlisted type keeps its value but has empty names.
    if (!row) {
        return;
    }
    d->name = QString::fromLatin1(row->name);
    if (row->context) {
        d->displayName = i18nc(row->context, row->name).toString();
    }
}

// Copies the private object, so no two instances share one.
TypeInfo::TypeInfo(const TypeInfo &other)
    : d(std::make_unique<TypeInfoPrivate>(*other.d))
{
}

TypeInfo &TypeInfo::operator=(const TypeInfo &other)
{
    *d = *other.d;
    return *this;
}

TypeInfo::~TypeInfo() = default;

Type::Type TypeInfo::type() const
{
    return d->type;
}

QString TypeInfo::name() const
{
    return d->name;
}

QString TypeInfo::displayName() const
{
    return d->displayName;
}

bool TypeInfo::operator==(const TypeInfo &other) const
{
    // The label counts too, so the same type built under two languages can compare unequal.
    return d->type == other.d->type && d->name == other.d->name && d->displayName == other.d->displayName;
}

bool TypeInfo::operator==(const TypeInfo &other)
{
    // The cast selects the const overload; without it this operator would call itself endlessly.
    return static_cast<const TypeInfo &>(*this) == other;
}

// Matches the untranslated name in any case: "AUDIO" finds Type::Audio.
TypeInfo TypeInfo::fromName(const QString &name)
{
    for (const TypeRow &row : typeRows) {
        if (QString::compare(QLatin1String(row.name), name, Qt::CaseInsensitive) == 0) {
            return TypeInfo(row.type);
        }
    }
    return TypeInfo(Type::Empty);
}
}
