#include "common/translation_p.h"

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
// The name of each type, which is also the text of its "@label" translation.
const char *typeName(Type::Type type)
{
    switch (type) {
    case Type::Empty:
        return "empty";
    case Type::Archive:
        return "Archive";
    case Type::Audio:
        return "Audio";
    case Type::Video:
        return "Video";
    case Type::Image:
        return "Image";
    case Type::Document:
        return "Document";
    case Type::Spreadsheet:
        return "Spreadsheet";
    case Type::Presentation:
        return "Presentation";
    case Type::Text:
        return "Text";
    case Type::Folder:
        return "Folder";
    }
    return nullptr;
}

// Never called: lists the type labels for xgettext.
[[maybe_unused]] void typeLabelsForTranslators()
{
    i18nc("@label", "Archive");
    i18nc("@label", "Audio");
    i18nc("@label", "Video");
    i18nc("@label", "Image");
    i18nc("@label", "Document");
    i18nc("@label", "Spreadsheet");
    i18nc("@label", "Presentation");
    i18nc("@label", "Text");
    i18nc("@label", "Folder");
}
}

TypeInfo::TypeInfo(Type::Type type)
    : d(std::make_unique<TypeInfoPrivate>())
{
    d->type = type;
    const char *name = typeName(type);
    if (!name) {
        return;
    }
    d->name = QString::fromLatin1(name);
    if (type != Type::Empty) {
        d->displayName = i18nc("@label", name).toString();
    }
}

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
    return d->type == other.d->type && d->name == other.d->name && d->displayName == other.d->displayName;
}

bool TypeInfo::operator==(const TypeInfo &other)
{
    return static_cast<const TypeInfo &>(*this) == other;
}

TypeInfo TypeInfo::fromName(const QString &name)
{
    for (int value = Type::Empty; value <= Type::Folder; ++value) {
        TypeInfo info(static_cast<Type::Type>(value));
        if (QString::compare(info.name(), name, Qt::CaseInsensitive) == 0) {
            return info;
        }
    }
    return TypeInfo(Type::Empty);
}
}
