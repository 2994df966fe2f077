#ifndef VELMORA_VALUEFORMATTER_P_H
#define VELMORA_VALUEFORMATTER_P_H

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace Velmora
{
/**
 * Formats quantities with units, durations and date-times for display, in
 * the conventions of one locale. Every word it produces is a translatable
 * message of the "velmora5" domain.
 */
class ValueFormatter
{
public:
    enum class Unit { Other = 0, Bit = 1, Byte = 2, Metre = 3, Hertz = 4 };
    // Only automatic choice is offered; it never picks a sub-unit prefix.
    enum class UnitPrefix { Automatic = -128 };
    // Metric: prefixes in steps of 1000 (k, M, G, T).
    enum class UnitDialect { Default = 0, Iec = 1, Metric = 2 };
    enum DurationFormatOption { DefaultDuration = 0 };

    explicit ValueFormatter(const QLocale &locale = QLocale());

    /// "128 kbit", "44.1 kHz": @p precision digits after the decimal separator.
    QString formatValue(double value, Unit unit, int precision, UnitPrefix prefix, UnitDialect dialect) const;
    /// Hours, minutes and seconds: 205000 ms is "0:03:25"; hours are not wrapped into days.
    QString formatDuration(quint64 milliseconds, int options = DefaultDuration) const;
    /// "Today at 14:05", "Yesterday at 14:05", or the long date with the short time.
    QString formatRelativeDateTime(const QDateTime &dateTime, QLocale::FormatType format) const;

private:
    QLocale m_locale;
};
}

#endif
