/*
 * Turns loosely formatted metadata strings into typed values for extractor plug-ins. Dates run
 * through a chain of readings, from fixed patterns over ISO to the default locale, and the first
 * valid result ends the chain. Contact lists are cut at the first separator that yields more than
 * one piece, then trimmed.
 */
#include <velmora/extraction.h>

#include <QDebug>
#include <QLocale>

namespace Velmora
{
namespace
{
struct DateReading {
    const char *pattern;
    Qt::TimeSpec timeSpec;
};

// Tried in this order; the first that reads the whole text wins.
const DateReading patternReadings[] = {
    {"yyyy-MM-dd", Qt::UTC},
    {"dd-MM-yyyy", Qt::UTC},
    {"yyyy-MM", Qt::UTC},
    {"MM-yyyy", Qt::UTC},
    {"yyyy.MM.dd", Qt::UTC},
    {"dd.MM.yyyy", Qt::UTC},
    {"dd MMMM yyyy", Qt::UTC},
    {"MM.yyyy", Qt::UTC},
    {"yyyy.MM", Qt::UTC},
    {"yyyy", Qt::UTC},
    {"yy", Qt::UTC},
};

const DateReading localPatternReadings[] = {
    {"dddd d MMM yyyy h':'mm':'ss AP", Qt::LocalTime},
    {"yyyy:MM:dd hh:mm:ss", Qt::LocalTime},
};

// Declares the clock fields to be in @p timeSpec without converting them.
QDateTime declared(QDateTime dateTime, Qt::TimeSpec timeSpec)
{
    // An invalid value passes through unchanged, so callers can still test isValid(). A valid
    // 10:00 stays 10:00 and only its time zone meaning changes.
    if (dateTime.isValid()) {
        dateTime.setTimeSpec(timeSpec);
    }
    return dateTime;
}

QDateTime readPatterns(const QString &text, const DateReading *begin, const DateReading *end)
{
    // A pattern must fit the whole text: "2012-05" fails the two full-date patterns, then
    // "yyyy-MM" reads it as 1 May 2012, midnight UTC.
    for (const DateReading *reading = begin; reading != end; ++reading) {
        const QDateTime dateTime = QDateTime::fromString(text, QLatin1String(reading->pattern));
        if (dateTime.isValid()) {
            return declared(dateTime, reading->timeSpec);
        }
    }
    return QDateTime();
}

// Splits at @p separator, dropping empty parts (case-sensitive).
QStringList splitAt(const QString &text, const QString &separator)
{
    return text.split(separator, Qt::SkipEmptyParts, Qt::CaseSensitive);
}
}

QDateTime ExtractorPlugin::dateTimeFromString(const QString &dateString)
{
    QDateTime dateTime = readPatterns(dateString, std::begin(patternReadings), std::end(patternReadings));
    if (!dateTime.isValid()) {
        // Not passed through declared(), so an offset or "Z" in the text keeps its meaning;
        // without one Qt takes the time as local.
        dateTime = QDateTime::fromString(dateString, Qt::ISODate);
    }
    if (!dateTime.isValid()) {
        dateTime = readPatterns(dateString, std::begin(localPatternReadings), std::end(localPatternReadings));
    }
    if (!dateTime.isValid()) {
        // QLocale() is the process's default locale, so from here on the same text may read
        // differently on another system.
        dateTime = declared(QLocale().toDateTime(dateString, QLocale::ShortFormat), Qt::UTC);
    }
    if (!dateTime.isValid()) {
        dateTime = declared(QLocale().toDateTime(dateString, QLocale::LongFormat), Qt::UTC);
    }
    if (!dateTime.isValid()) {
        // Plug-in authors see this in the default category, not in the library's.
        qWarning() << "Could not determine correct datetime format from:" << dateString;
        return QDateTime();
    }
    return dateTime;
}

QStringList ExtractorPlugin::contactsFromString(const QString &string)
{
    QString cleaned = string;
    cleaned.remove(QLatin1Char('{')).remove(QLatin1Char('}'));

    // A later separator is tried only while the text is still one piece.
    QStringList parts = splitAt(cleaned, QStringLiteral(","));
    // The spaces around the word separators keep names such as "Kraft" whole. Order matters: "A; B
    // ft C" splits at the semicolon into two parts, and the loop stops before " ft " is tried.
    const QString laterSeparators[] = {
        QStringLiteral(";"),
        QStringLiteral(" ft "),
        QStringLiteral(" feat. "),
        QStringLiteral(" feat "),
    };
    for (const QString &separator : laterSeparators) {
        if (parts.size() != 1) {
            break;
        }
        parts = splitAt(cleaned, separator);
    }
    // Trimming comes after empty parts were dropped, so a part of blanks alone stays in the list
    // as an empty string.
    for (QString &part : parts) {
        part = part.trimmed();
    }
    return parts;
}
}
