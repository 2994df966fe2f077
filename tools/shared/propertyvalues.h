#ifndef VELMORA_TOOL_PROPERTYVALUES_H
#define VELMORA_TOOL_PROPERTYVALUES_H

#include <velmora/vocabulary.h>

#include <QString>
#include <QVariant>

// The property a user means by @p name: its vocabulary name or its label as the
// output shows it, in any letter case. Property::Empty when none matches.
Velmora::Property::Property propertyFromUserName(const QString &name);

// The kind of value a property holds, in words ("text", "whole number", "date and time").
QString valueTypeDescription(const Velmora::PropertyInfo &property);

// What @p text stands for as a value of @p property, or an invalid QVariant after
// putting into @p error why it is refused: what is not of the property's type, and
// a number outside the range the property's values can take (a rating from 0 to 10,
// a latitude from -90 to 90), so that nothing is clamped or dropped behind the user's back.
QVariant valueFromText(const Velmora::PropertyInfo &property, const QString &text, QString *error);

// Why @p value is refused for @p property: outside the range valueFromText() takes
// (counts from 0, a rating from 0 to 10...), or not finite. Empty when it is taken.
QString rangeProblem(const Velmora::PropertyInfo &property, double value);

// The forms a date and time may be written in, for help texts and messages.
QString dateTimeForms();

#endif
