/*
 * Collects what an extractor reports about one document in memory: property values, text and
 * types, held in one private struct. The add and append calls fill it, the getters return its
 * contents, and the comparison looks at these three collections alone. Copying duplicates the
 * struct, so a copy and its source can then be filled independently.
 */
#include <velmora/extraction.h>

namespace Velmora
{
struct SimpleExtractionResultPrivate {
    PropertyValueMap properties;
    QString text;
    QList<Type::Type> types;
};

SimpleExtractionResult::SimpleExtractionResult(const QString &url, const QString &mimetype, const Flags &flags)
    : ExtractionResult(url, mimetype, flags)
    , d(new SimpleExtractionResultPrivate)
{
}

SimpleExtractionResult::SimpleExtractionResult(const SimpleExtractionResult &other)
    : ExtractionResult(other)
    , d(new SimpleExtractionResultPrivate(*other.d))
{
}

SimpleExtractionResult &SimpleExtractionResult::operator=(const SimpleExtractionResult &other)
{
    *d = *other.d;
    return *this;
}

SimpleExtractionResult::~SimpleExtractionResult() = default;

void SimpleExtractionResult::add(Property::Property property, const QVariant &value)
{
    // A multi-map puts the newest value of a key in front of the older ones.
    d->properties.insert(property, value);
}

void SimpleExtractionResult::addType(Type::Type type)
{
    d->types.append(type);
}

void SimpleExtractionResult::append(const QString &text)
{
    d->text.append(text);
    // The space keeps words of successive calls apart: "a" then "b" gives "a b ", with one
    // trailing space.
    d->text.append(QLatin1Char(' '));
}

PropertyValueMap SimpleExtractionResult::properties() const
{
    return d->properties;
}

PropertyValueMap SimpleExtractionResult::properties(PropertiesMapType) const
{
    return d->properties;
}

QString SimpleExtractionResult::text() const
{
    return d->text;
}

QList<Type::Type> SimpleExtractionResult::types() const
{
    return d->types;
}

bool SimpleExtractionResult::operator==(const SimpleExtractionResult &other) const
{
    // Equal sizes let the loop below advance both iterators while testing only one for its end.
    if (d->properties.size() != other.d->properties.size()) {
        return false;
    }
    // Values under one key are compared newest first, so the same values added in a different
    // order make two results unequal.
    for (auto a = d->properties.cbegin(), b = other.d->properties.cbegin(); a != d->properties.cend(); ++a, ++b) {
        if (a.key() != b.key() || a.value() != b.value()) {
            return false;
        }
    }
    return d->text == other.d->text && d->types == other.d->types;
}
}
