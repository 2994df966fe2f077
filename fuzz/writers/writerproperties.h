/*
 * Supplies the fixed set of values that the writer fuzzers apply to each input, so that only the
 * input's bytes vary between runs. The function is inline because the header defines it.
 */
#ifndef VELMORA_FUZZ_WRITERPROPERTIES_H
#define VELMORA_FUZZ_WRITERPROPERTIES_H

#include <velmora/extraction.h>

#include <QDateTime>
#include <QStringList>

namespace VelmoraFuzz
{
/// Every property some writer stores, with values that exercise escaping and lists.
inline Velmora::PropertyValueMap writerProperties()
{
    using namespace Velmora;
    PropertyValueMap properties;
    properties.insert(Property::Title, QStringLiteral("Tïtle <&> \"quoted\""));
    // Two inserts under one key, whereas Keywords below carries its list in a single value.
    properties.insert(Property::Author, QStringLiteral("Ana Ruiz"));
    properties.insert(Property::Author, QStringLiteral("Ben Okafor"));
    // The sequence "]]>" closes a CDATA section and may not stand unescaped in XML text.
    properties.insert(Property::Description, QStringLiteral("A ]]> description"));
    properties.insert(Property::Subject, QStringLiteral("Subject"));
    properties.insert(Property::Copyright, QStringLiteral("© 2024"));
    properties.insert(Property::Publisher, QStringLiteral("Press"));
    properties.insert(Property::Language, QStringLiteral("de-DE"));
    properties.insert(Property::Keywords, QStringList{QStringLiteral("one"), QStringLiteral("two")});
    properties.insert(Property::EmbeddedRating, 7);
    // The offset is in seconds: -18000 is UTC-05:00, which makes this 08:04:05 UTC.
    properties.insert(Property::PhotoDateTimeOriginal,
                      QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -5 * 3600));
    // Negative means south: 12 degrees 30 minutes S.
    properties.insert(Property::PhotoGpsLatitude, -12.5);
    properties.insert(Property::PhotoGpsLongitude, 100.25);
    properties.insert(Property::PhotoGpsAltitude, 250.0);
    return properties;
}
}

#endif
