/*
 * Turns quantities, durations and date-times into display text. formatValue() scales a number and
 * joins it to a prefix and a unit symbol, formatDuration() splits milliseconds into clock fields,
 * and formatRelativeDateTime() names the day next to a time from shortTime(). Digits and date
 * patterns come from m_locale, while the words and the order of the parts come from translatable
 * messages.
 */
#include "vocabulary/valueformatter_p.h"
#include "pluginsupport/translation_p.h"

#include <QRegularExpression>

#include <cmath>

namespace Velmora
{
namespace
{
QString unitSymbol(ValueFormatter::Unit unit)
{
    switch (unit) {
    case ValueFormatter::Unit::Bit:
        return i18nc("@item:unit symbol of bit", "bit").toString();
    case ValueFormatter::Unit::Byte:
        return i18nc("@item:unit symbol of byte", "B").toString();
    case ValueFormatter::Unit::Metre:
        return i18nc("@item:unit symbol of metre", "m").toString();
    case ValueFormatter::Unit::Hertz:
        return i18nc("@item:unit symbol of hertz", "Hz").toString();
    case ValueFormatter::Unit::Other:
        break;
    }
    return QString();
}

// Metric prefix for 1000^power, power 1 to 4.
QString metricPrefix(int power)
{
    // Power 0 matches no case and yields an empty prefix, which is how unscaled values get none;
    // binaryPrefix() does the same.
    switch (power) {
    case 1:
        return i18nc("@item:unit metric prefix for 10^3", "k").toString();
    case 2:
        return i18nc("@item:unit metric prefix for 10^6", "M").toString();
    case 3:
        return i18nc("@item:unit metric prefix for 10^9", "G").toString();
    case 4:
        return i18nc("@item:unit metric prefix for 10^12", "T").toString();
    }
    return QString();
}

// IEC prefix for 1024^power, power 1 to 4.
QString binaryPrefix(int power)
{
    switch (power) {
    case 1:
        return i18nc("@item:unit binary prefix for 2^10", "Ki").toString();
    case 2:
        return i18nc("@item:unit binary prefix for 2^20", "Mi").toString();
    case 3:
        return i18nc("@item:unit binary prefix for 2^30", "Gi").toString();
    case 4:
        return i18nc("@item:unit binary prefix for 2^40", "Ti").toString();
    }
    return QString();
}

// The locale's short time, without seconds where its pattern has them ("HH:mm:ss" in C).
QString shortTime(const QLocale &locale, const QTime &time)
{
    QString pattern = locale.timeFormat(QLocale::ShortFormat);
    // The separator goes with the seconds, so "h:mm:ss AP" becomes "h:mm AP".
    pattern.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return locale.toString(time, pattern);
}
}

ValueFormatter::ValueFormatter(const QLocale &locale)
    : m_locale(locale)
{
}

QString ValueFormatter::formatValue(double value, Unit unit, int precision, UnitPrefix, UnitDialect dialect) const
{
    // Only Iec selects 1024; Default counts in thousands just as Metric does.
    const double base = dialect == UnitDialect::Iec ? 1024.0 : 1000.0;
    int power = 0;
    double scaled = value;
    // Dividing infinity leaves it infinite, so without this test it would run to the last power
    // and be shown with a "T".
    if (std::isfinite(value)) {
        // 128000 bits at base 1000 take one division: 128 with power 1, hence "128 kbit". fabs()
        // lets negative values scale too. The limit of 4 matches the prefix tables, so larger
        // values just keep more digits.
        while (power < 4 && std::fabs(scaled) >= base) {
            scaled /= base;
            ++power;
        }
    }
    const QString prefix = dialect == UnitDialect::Iec ? binaryPrefix(power) : metricPrefix(power);
    const QString number = m_locale.toString(scaled, 'f', precision);
    return i18nc("@item:unit value followed by prefix and unit symbol, e.g. 128 kbit", "%1 %2%3")
        .subs(number)
        .subs(prefix)
        .subs(unitSymbol(unit))
        .toString()
        .trimmed();
}

QString ValueFormatter::formatDuration(quint64 milliseconds, int) const
{
    // Rounds half a second up: 1499 ms gives 1 s, 1500 ms gives 2 s. Testing the remainder avoids
    // the overflow that adding 500 first could cause near the top of the range.
    const quint64 totalSeconds = milliseconds / 1000 + (milliseconds % 1000 >= 500 ? 1 : 0);
    // For 205 s: 205 / 3600 is 0 hours, 205 / 60 % 60 is 3 minutes and 205 % 60 is 25 seconds,
    // shown as "0:03:25".
    const quint64 hours = totalSeconds / 3600;
    const int minutes = static_cast<int>(totalSeconds / 60 % 60);
    const int seconds = static_cast<int>(totalSeconds % 60);
    // A QChar on Qt 5, a QString on Qt 6 (a digit outside the BMP takes two units).
    const QString zero(m_locale.zeroDigit());
    // Pads with the locale's own zero so that both digits come from one script; hours stay
    // unpadded.
    const auto twoDigits = [&](int number) { return (number < 10 ? zero : QString()) + m_locale.toString(number); };
    return i18nc("@item:intext duration as hours:minutes:seconds", "%1:%2:%3")
        .subs(m_locale.toString(hours))
        .subs(twoDigits(minutes))
        .subs(twoDigits(seconds))
        .toString();
}

QString ValueFormatter::formatRelativeDateTime(const QDateTime &dateTime, QLocale::FormatType format) const
{
    const QDate date = dateTime.date();
    const QString time = shortTime(m_locale, dateTime.time());
    // Counts calendar days, not spans of 24 hours: 23:59 seen two minutes later is already
    // "Yesterday". Future dates give a negative count and fall through to the full date.
    const qint64 daysAgo = date.daysTo(QDate::currentDate());
    if (daysAgo == 0) {
        return i18nc("@item relative date and time, %1 is the time", "Today at %1").subs(time).toString();
    }
    if (daysAgo == 1) {
        return i18nc("@item relative date and time, %1 is the time", "Yesterday at %1").subs(time).toString();
    }
    // The format parameter matters only here, and only for the date; the time stays short.
    return i18nc("@item date and time, %1 is the date and %2 the time", "%1 at %2")
        .subs(m_locale.toString(date, format))
        .subs(time)
        .toString();
}
}
