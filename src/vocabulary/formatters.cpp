/*
 * Turns property values into text for display, one function for each kind of value. They rely on
 * QVariant's own conversions, so a number that cannot be read counts as 0 instead of failing. Bit
 * rate, sample rate and altitude go through withMetricPrefix() to ValueFormatter, dates and
 * durations to ValueFormatter directly; other measured numbers are rounded here and, except for
 * replay gain, placed in a translated pattern. Orientation and flash codes are looked up in fixed
 * tables of texts.
 */
#include "vocabulary/formatters_p.h"
#include "pluginsupport/translation_p.h"
#include "vocabulary/valueformatter_p.h"

#include <QLocale>
#include <QMap>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace Velmora
{
namespace Formatters
{
namespace
{
QString localeNumber(double value, int precision)
{
    // The precision counts significant digits, not decimals: 151.2093 at 6 becomes 151.209.
    // Trailing zeros are dropped.
    return QLocale().toString(value, 'g', precision);
}

// Round to two decimals, halves away from zero.
double roundToHundredths(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// Keeps three significant digits once the automatic prefix has scaled the value.
int threeDigitPrecision(int value)
{
    // The logarithm of 0 is minus infinity, which cannot be converted to an integer.
    if (value == 0) {
        return 0;
    }
    // Converted to double before abs(), as the smallest int has no positive counterpart.
    const int exponent = static_cast<int>(std::log10(std::abs(static_cast<double>(value))));
    // The exponent modulo 3 tells how many digits beyond the first stand before the point after
    // scaling. 44100 has exponent 4 and gets one decimal, 44.1; 128000 has exponent 5 and gets
    // none, 128; 1411200 has exponent 6 and gets two, 1.41.
    return 2 - exponent % 3;
}

QString withMetricPrefix(double value, ValueFormatter::Unit unit, int precision)
{
    return ValueFormatter(QLocale())
        .formatValue(value, unit, precision, ValueFormatter::UnitPrefix::Automatic, ValueFormatter::UnitDialect::Metric);
}

// n rounded to the nearest 32-bit integer, halves away from zero, saturating.
qint32 roundToInt32(double value)
{
    const double rounded = std::round(value);
    // NaN and values out of range are settled before the cast, whose result would be undefined for
    // them.
    if (std::isnan(rounded)) {
        return 0;
    }
    if (rounded >= static_cast<double>(std::numeric_limits<qint32>::max())) {
        return std::numeric_limits<qint32>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<qint32>::min())) {
        return std::numeric_limits<qint32>::min();
    }
    return static_cast<qint32>(rounded);
}
}

QString plainFormatter(const QVariant &value)
{
    return value.toString();
}

QString replayGainFormatter(const QVariant &value)
{
    return localeNumber(value.toDouble(), 3);
}

QString dateTimeFormatter(const QVariant &value)
{
    // Anything but a QDateTime is read as ISO 8601 text; what cannot be parsed gives an invalid
    // date and so an empty string.
    const QDateTime dateTime = value.userType() == QMetaType::QDateTime
        ? value.toDateTime()
        : QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!dateTime.isValid()) {
        return QString();
    }
    return ValueFormatter(QLocale()).formatRelativeDateTime(dateTime, QLocale::LongFormat);
}

QString durationFormatter(const QVariant &value)
{
    // Widened before multiplying: 3,000,000 seconds already exceed a 32-bit int as milliseconds.
    const qint64 milliseconds = static_cast<qint64>(value.toInt()) * 1000;
    const ValueFormatter formatter{QLocale()};
    // A negative count would wrap around as an unsigned number: show its sign instead.
    if (milliseconds < 0) {
        return QLocale().negativeSign() + formatter.formatDuration(static_cast<quint64>(-milliseconds), 0);
    }
    return formatter.formatDuration(static_cast<quint64>(milliseconds), 0);
}

QString bitRateFormatter(const QVariant &value)
{
    const int bitRate = value.toInt();
    const QString amount = withMetricPrefix(bitRate, ValueFormatter::Unit::Bit, threeDigitPrecision(bitRate));
    return i18nc("@label bitrate (per second)", "%1/s").subs(amount).toString();
}

QString sampleRateFormatter(const QVariant &value)
{
    const int sampleRate = value.toInt();
    return withMetricPrefix(sampleRate, ValueFormatter::Unit::Hertz, threeDigitPrecision(sampleRate));
}

QString orientationFormatter(const QVariant &value)
{
    switch (value.toInt()) {
    case 1:
        return i18nc("Description of image orientation", "Unchanged").toString();
    case 2:
        return i18nc("Description of image orientation", "Horizontally flipped").toString();
    case 3:
        return i18nc("Description of image orientation", "180° rotated").toString();
    case 4:
        return i18nc("Description of image orientation", "Vertically flipped").toString();
    case 5:
        return i18nc("Description of image orientation", "Transposed").toString();
    case 6:
        return i18nc("Description of image orientation, counter clock-wise rotated", "90° rotated CCW ").toString();
    case 7:
        return i18nc("Description of image orientation", "Transversed").toString();
    case 8:
        return i18nc("Description of image orientation, counter clock-wise rotated", "270° rotated CCW").toString();
    }
    // Codes outside 1 to 8 have no text, and neither does a value that is not a number, which
    // converts to 0.
    return QString();
}

QString flashFormatter(const QVariant &value)
{
    // Keys are whole flash codes, not single bits: 25 is one entry, and a code not listed, such as
    // 2, gives "Unknown". A value that is not a number converts to 0 and reads as no flash.
    const QMap<int, QString> texts = {
        {0, i18nc("Description of photo flash", "No flash").toString()},
        {1, i18nc("Description of photo flash", "Fired").toString()},
        {5, i18nc("Description of photo flash", "Fired, return light not detected").toString()},
        {7, i18nc("Description of photo flash", "Fired, return light detected").toString()},
        {8, i18nc("Description of photo flash", "Yes, did not fire").toString()},
        {9, i18nc("Description of photo flash", "Yes, compulsory").toString()},
        {13, i18nc("Description of photo flash", "Yes, compulsory, return light not detected").toString()},
        {15, i18nc("Description of photo flash", "Yes, compulsory, return light detected").toString()},
        {16, i18nc("Description of photo flash", "No, compulsory").toString()},
        {20, i18nc("Description of photo flash", "No, did not fire, return light not detected").toString()},
        {24, i18nc("Description of photo flash", "No, auto").toString()},
        {25, i18nc("Description of photo flash", "Yes, auto").toString()},
        {29, i18nc("Description of photo flash", "Yes, auto, return light not detected").toString()},
        {31, i18nc("Description of photo flash", "Yes, auto, return light detected").toString()},
        {32, i18nc("Description of photo flash", "No flash function").toString()},
        {48, i18nc("Description of photo flash", "No, no flash function").toString()},
        {65, i18nc("Description of photo flash", "Yes, red-eye reduction").toString()},
        {69, i18nc("Description of photo flash", "Yes, red-eye reduction, return light not detected").toString()},
        {71, i18nc("Description of photo flash", "Yes, red-eye reduction, return light detected").toString()},
        {73, i18nc("Description of photo flash", "Yes, compulsory, red-eye reduction").toString()},
        {77, i18nc("Description of photo flash", "Yes, compulsory, red-eye reduction, return light not detected").toString()},
        {79, i18nc("Description of photo flash", "Yes, compulsory, red-eye reduction, return light detected").toString()},
        {80, i18nc("Description of photo flash", "No, red-eye reduction").toString()},
        {88, i18nc("Description of photo flash", "No, auto, red-eye reduction").toString()},
        {89, i18nc("Description of photo flash", "Yes, auto, red-eye reduction").toString()},
        {93, i18nc("Description of photo flash", "Yes, auto, red-eye reduction, return light not detected").toString()},
        {95, i18nc("Description of photo flash", "Yes, auto, red-eye reduction, return light detected").toString()},
    };
    const auto it = texts.constFind(value.toInt());
    return it != texts.constEnd() ? *it : i18n("Unknown").toString();
}

QString gpsCoordinateFormatter(const QVariant &value)
{
    // Six significant digits leave four decimals for 48.8584 but three for 151.209.
    return i18nc("Symbol of degree, no space", "%1°").subs(localeNumber(value.toDouble(), 6)).toString();
}

QString gpsAltitudeFormatter(const QVariant &value)
{
    return withMetricPrefix(value.toDouble(), ValueFormatter::Unit::Metre, 1);
}

QString focalLengthFormatter(const QVariant &value)
{
    return i18nc("Focal length given in mm", "%1 mm").subs(localeNumber(value.toDouble(), 3)).toString();
}

QString frameRateFormatter(const QVariant &value)
{
    // The rounding sets the two decimals, and six digits are enough to show them up to 9999.99:
    // 29.97003 reads 29.97.
    return i18nc("Symbol of frames per second, with space", "%1 fps")
        .subs(localeNumber(roundToHundredths(value.toDouble()), 6))
        .toString();
}

QString exposureTimeFormatter(const QVariant &value)
{
    const double seconds = value.toDouble();
    // Short times read as a fraction when their reciprocal is nearly whole. The lower bound keeps
    // 0 away from the division.
    if (seconds < 0.3 && std::fabs(seconds) > 1e-12) {
        const double reciprocal = 1.0 / seconds;
        const double denominator = std::round(reciprocal);
        // 0.0166667 has the reciprocal 59.99988, within 0.001 of 60, and gives "1/60 s"; 0.15
        // gives 6.667 and falls through to the decimal form.
        if (std::fabs(reciprocal - denominator) < 0.001) {
            return i18nc("Time period given in seconds as rational number, denominator is given", "1/%1 s")
                .subs(denominator)
                .toString();
        }
    }
    return i18nc("Time period given in seconds", "%1 s").subs(localeNumber(seconds, 3)).toString();
}

QString exposureBiasFormatter(const QVariant &value)
{
    const double ev = value.toDouble();
    // Sixths cover halves and thirds alike: 0.5 is 3 sixths, and 0.333333 is close to 2.
    const double sixths = 6.0 * ev;
    const qint32 n = roundToInt32(sixths);
    const int remainder = n % 6;
    // Whole values and those not close to a multiple of a sixth are shown as decimals: 0.7 is 4.2
    // sixths, 0.2 away from 4. An infinite value lands here too, being infinitely far from the
    // saturated n.
    if (remainder == 0 || !(std::fabs(sixths - n) <= 0.001)) {
        return i18nc("Exposure bias/compensation in exposure value (EV)", "%1 EV").subs(localeNumber(ev, 3)).toString();
    }
    int numerator = remainder;
    int denominator = 6;
    // Reduces the fraction: 3 sixths become 1/2, 2 and 4 become 1/3 and 2/3, while 1 and 5 stay
    // sixths. The remainder has the sign of n, so for -2 the numerator is -1.
    if (remainder % 2 != 0 && remainder % 3 == 0) {
        numerator = remainder / 3;
        denominator = 2;
    } else if (remainder % 2 == 0) {
        numerator = remainder / 2;
        denominator = 3;
    }
    const QLocale locale;
    // Below one EV there is no whole part, so the numerator carries the sign, as in -1/3.
    if (n >= -5 && n <= 5) {
        return i18nc("Exposure compensation given as rational, in exposure value (EV)", "%1/%2 EV")
            .subs(locale.toString(numerator))
            .subs(locale.toString(denominator))
            .toString();
    }
    // The whole part carries the sign here, hence abs() on the numerator: -1.5 is -9 sixths, with
    // whole part -1 and remainder -3, giving "-1 1/2 EV".
    return i18nc("Exposure compensation given as integral with fraction, in exposure value (EV)", "%1 %2/%3 EV")
        .subs(locale.toString(n / 6))
        .subs(locale.toString(std::abs(numerator)))
        .subs(locale.toString(denominator))
        .toString();
}

QString aspectRatioFormatter(const QVariant &value)
{
    // Normalized to a height of one and rounded to two decimals: 1.777778 gives "1.78:1".
    return i18nc("Aspect ratio, normalized to one", "%1:1")
        .subs(localeNumber(roundToHundredths(value.toDouble()), 6))
        .toString();
}

QString fNumberFormatter(const QVariant &value)
{
    // Two significant digits: 2.8 gives "f/2.8" and 11 gives "f/11".
    return i18nc("F number for photographs", "f/%1").subs(localeNumber(value.toDouble(), 2)).toString();
}
}
}
