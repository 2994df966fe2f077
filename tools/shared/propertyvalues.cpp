/*
 * Converts what a user types into typed property values and words the errors.
 * propertyFromUserName() finds the property, then valueFromText() parses the text by the
 * property's value type and checks numbers against the range of that property. The same ranges
 * feed the check and the error text, so the two cannot disagree. Failures come back as a null
 * QVariant with the error filled in.
 */
#include "propertyvalues.h"

#include "translation_p.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

#include <cmath>
#include <limits>

using namespace Velmora;

namespace
{
// Both ends are included; an infinite lowest end marks a property without bounds.
struct Range {
    double lowest;
    double highest;
};

// The values each property can take beyond what its type allows: counts and sizes
// are never negative, and a few properties have bounds of their own.
Range rangeOf(Property::Property property)
{
    // A double holds every int exactly, so this bound is not rounded.
    constexpr double largestInt = std::numeric_limits<int>::max();
    switch (property) {
    case Property::EmbeddedRating:
        return {0, 10};
    case Property::ImageOrientation:
        return {1, 8};
    case Property::ReleaseYear:
        return {0, 9999};
    case Property::PhotoGpsLatitude:
        return {-90, 90};
    case Property::PhotoGpsLongitude:
        return {-180, 180};
    default:
        break;
    }
    // Reached by whole-number properties without a case above: they run from 0 to the largest int.
    if (int(PropertyInfo(property).valueType()) == QMetaType::Int) {
        return {0, largestInt};
    }
    return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
}

QString number(double value)
{
    // Ten significant digits are just enough to print the largest int, 2147483647, in full instead
    // of with an exponent. The C locale keeps the output the same for every user.
    return QLocale::c().toString(value, 'g', 10);
}

QString rangeError(const PropertyInfo &property, const QString &text)
{
    const Range range = rangeOf(property.property());
    const bool whole = int(property.valueType()) == QMetaType::Int;
    // Without bounds there is no range to print, so the message asks for just a number.
    if (std::isinf(range.lowest)) {
        return i18n("\"%1\" is not a valid value for %2 (a number expected).")
            .subs(text)
            .subs(property.name())
            .toString();
    }
    const TranslatableMessage message = whole
        ? i18n("\"%1\" is not a valid value for %2 (a whole number from %3 to %4 expected).")
        : i18n("\"%1\" is not a valid value for %2 (a number from %3 to %4 expected).");
    return message.subs(text).subs(property.name()).subs(number(range.lowest)).subs(number(range.highest)).toString();
}

bool inRange(Property::Property property, double value)
{
    const Range range = rangeOf(property);
    // The finite test matters for properties without bounds, where infinity would otherwise pass
    // the comparison with the highest end.
    return std::isfinite(value) && value >= range.lowest && value <= range.highest;
}

QVariant dateTimeFromText(const PropertyInfo &property, const QString &text, QString *error)
{
    // Surrounding spaces are tolerated; a text that does not parse gives an invalid date, which
    // becomes the error below.
    const QDateTime dateTime = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (dateTime.isValid()) {
        return dateTime;
    }
    *error = i18n("\"%1\" is not a valid value for %2 (a date and time expected, as %3).")
                 .subs(text)
                 .subs(property.name())
                 .subs(dateTimeForms())
                 .toString();
    return {};
}
}

QString rangeProblem(const PropertyInfo &property, double value)
{
    // Checks a value that is already a number, so the message quotes it as number() prints it
    // rather than as it was typed.
    return inRange(property.property(), value) ? QString() : rangeError(property, number(value));
}

QString dateTimeForms()
{
    return QStringLiteral("2024-05-17, 2024-05-17T14:30:00, 2024-05-17T14:30:00Z, 2024-05-17T14:30:00+02:00");
}

Property::Property propertyFromUserName(const QString &name)
{
    // The fixed name is tried first, so a label that happens to equal another property's name
    // cannot hide that property.
    const Property::Property byName = PropertyInfo::fromName(name).property();
    if (byName != Property::Empty) {
        return byName;
    }
    // Labels are matched without regard to case or extra spaces: "  release   YEAR " is compared
    // as "release YEAR". If several properties share a label, the first in allNames() wins.
    const QString wanted = name.simplified();
    for (const QString &candidate : PropertyInfo::allNames()) {
        const PropertyInfo info = PropertyInfo::fromName(candidate);
        if (info.displayName().compare(wanted, Qt::CaseInsensitive) == 0) {
            return info.property();
        }
    }
    return Property::Empty;
}

QString valueTypeDescription(const PropertyInfo &property)
{
    switch (property.valueType()) {
    case QMetaType::Int:
        return i18nc("@item the type of a property's values", "whole number").toString();
    case QMetaType::Double:
        return i18nc("@item the type of a property's values", "number").toString();
    case QMetaType::QDateTime:
        return i18nc("@item the type of a property's values", "date and time").toString();
    case QMetaType::QUrl:
        return i18nc("@item the type of a property's values", "URL").toString();
    case QMetaType::QStringList:
        return i18nc("@item the type of a property's values", "list of texts").toString();
    default:
        return i18nc("@item the type of a property's values", "text").toString();
    }
}

// The error is written only on failure and its pointer is not checked, so callers must pass a
// valid one and look at it only after a null result.
QVariant valueFromText(const PropertyInfo &property, const QString &text, QString *error)
{
    bool ok = false;
    switch (property.valueType()) {
    case QMetaType::Int: {
        // Parsed wider than int, so 3000000000 is read as a number and then refused by the range
        // check.
        const qlonglong value = text.trimmed().toLongLong(&ok);
        if (!ok || !inRange(property.property(), double(value))) {
            *error = rangeError(property, text);
            return {};
        }
        // Nothing is cut off here, because whole-number ranges lie within 0 and the largest int.
        return int(value);
    }
    case QMetaType::Double: {
        // The decimal separator is a point whatever the user's locale: "2.5" parses, "2,5" does
        // not.
        const double value = text.trimmed().toDouble(&ok);
        if (!ok || !inRange(property.property(), value)) {
            *error = rangeError(property, text);
            return {};
        }
        return value;
    }
    case QMetaType::QDateTime:
        return dateTimeFromText(property, text, error);
    case QMetaType::QUrl: {
        // Strict mode refuses malformed text instead of repairing it; an empty text is refused
        // too, as an empty URL is not valid.
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid()) {
            *error = i18n("\"%1\" is not a valid value for %2 (a URL expected).")
                         .subs(text)
                         .subs(property.name())
                         .toString();
            return {};
        }
        return url;
    }
    default:
        // Other types, a list of texts included, take the text as it is, with its spaces, and
        // cannot fail.
        return text;
    }
}
