/*
 * Checks the display text that PropertyInfo::formatAsDisplayString() builds from a property and a
 * QVariant. The _data functions pair raw values with the exact text expected, and the function of
 * the same base name runs once per row. The default QLocale is state shared by the whole process:
 * initTestCase() sets it to C, and decimalCommaLocale() changes it for one call and puts it back.
 */
#include <velmora/vocabulary.h>

#include <QLocale>
#include <QTest>

using namespace Velmora;

class FormatterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void format_data();
    void format();
    void relativeDates_data();
    void relativeDates();
    void decimalCommaLocale_data();
    void decimalCommaLocale();
};

void FormatterTest::initTestCase()
{
    // The expected texts use a decimal point and English day names, so they must not depend on the
    // locale of the machine.
    QLocale::setDefault(QLocale::c());
}

void FormatterTest::format_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    // Stores the enum as an int, which format() casts back, and reads the expected text as UTF-8
    // because some rows contain a degree sign.
    auto row = [](const char *name, Property::Property property, const QVariant &value, const char *expected) {
        QTest::newRow(name) << int(property) << value << QString::fromUtf8(expected);
    };

    row("plain text", Property::Title, QStringLiteral("Nocturne"), "Nocturne");
    row("plain int", Property::TrackNumber, 7, "7");
    row("invalid title", Property::Title, QVariant(), "");
    row("string list joined as it is", Property::Artist, QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, "A, B, C");
    // A string list given to a date property is joined untouched, so its first entry stays in ISO
    // form although it would parse. The single string in the next row is parsed and written out.
    row("date list joined without date formatting", Property::TranslationLastUpDate,
        QStringList{QStringLiteral("2020-01-01T10:00:00"), QStringLiteral("x")}, "2020-01-01T10:00:00, x");
    row("ISO text of a text-typed date", Property::TranslationLastUpDate, QStringLiteral("2011-04-05T14:05:00"),
        "Tuesday, 5 April 2011 at 14:05");
    // Text that does not parse gives an empty result, not the input.
    row("text that is no ISO date", Property::TranslationTemplateDate, QStringLiteral("5 April 2011"), "");
    row("invalid creation date", Property::CreationDate, QVariant(), "");
    row("date-time value", Property::CreationDate, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), "Saturday, 3 February 2001 at 04:05");
    // Here the entries are formatted one by one before they are joined: 65 seconds become 0:01:05.
    row("list of durations", Property::Duration, QVariantList{65, 3600}, "0:01:05, 1:00:00");
    row("duration", Property::Duration, 205, "0:03:25");
    // 2,592,000 seconds are 720 hours, and hours do not roll over into days. In milliseconds this
    // is 2,592,000,000, more than a signed 32-bit integer holds.
    row("duration of thirty days does not overflow", Property::Duration, 30 * 24 * 3600, "720:00:00");
    row("negative duration keeps its sign", Property::Duration, -65, "-0:01:05");
    // Bit rates scale by 1000 and show three significant digits: 1411200 / 1000000 gives 1.41, and
    // 5 gives 5.00. Zero is the exception and has no decimals.
    row("bit rate of 128000", Property::BitRate, 128000, "128 kbit/s");
    row("bit rate of 1411200", Property::BitRate, 1411200, "1.41 Mbit/s");
    row("bit rate of 0", Property::BitRate, 0, "0 bit/s");
    row("bit rate of 5", Property::BitRate, 5, "5.00 bit/s");
    // In kHz one decimal is kept even when it is zero, hence 48.0. Below 1000 the value stays in
    // whole Hz.
    row("sample rate of 44100", Property::SampleRate, 44100, "44.1 kHz");
    row("sample rate of 48000", Property::SampleRate, 48000, "48.0 kHz");
    row("sample rate of 999", Property::SampleRate, 999, "999 Hz");
    // Six significant digits rather than fixed decimals: 48.858222 keeps four decimals, -2.294481
    // keeps five.
    row("GPS latitude", Property::PhotoGpsLatitude, 48.858222, "48.8582°");
    row("negative GPS longitude has no hemisphere letter", Property::PhotoGpsLongitude, -2.294481, "-2.29448°");
    row("GPS altitude", Property::PhotoGpsAltitude, 35.5, "35.5 m");
    // 2962 m is 2.962 km, rounded to one decimal.
    row("GPS altitude in kilometres", Property::PhotoGpsAltitude, 2962.0, "3.0 km");
    row("focal length", Property::PhotoFocalLength, 4.15, "4.15 mm");
    row("35 mm focal length", Property::PhotoFocalLengthIn35mmFilm, 28.0, "28 mm");
    row("NTSC frame rate", Property::FrameRate, 29.97002997, "29.97 fps");
    row("PAL frame rate", Property::FrameRate, 25.0, "25 fps");
    row("aspect ratio", Property::AspectRatio, 1.7777, "1.78:1");
    row("f-number", Property::PhotoFNumber, 2.8, "f/2.8");
    row("whole f-number", Property::PhotoFNumber, 11.0, "f/11");
    row("aperture uses the f-number form", Property::PhotoApertureValue, 2.8, "f/2.8");
    row("replay gain", Property::ReplayGainTrackGain, -6.4812, "-6.48");
    // A time becomes 1/n when its reciprocal is close to whole: 1 / 0.004 is 250. For 0.0015 the
    // reciprocal is about 666.7 and for 0.3 about 3.33, so both stay decimal. Zero and NaN must
    // not reach the fraction form.
    row("exposure 1/250", Property::PhotoExposureTime, 0.004, "1/250 s");
    row("exposure 1/60", Property::PhotoExposureTime, 1.0 / 60, "1/60 s");
    row("exposure 0.0015", Property::PhotoExposureTime, 0.0015, "0.0015 s");
    row("exposure 0.3", Property::PhotoExposureTime, 0.3, "0.3 s");
    row("exposure 2.5", Property::PhotoExposureTime, 2.5, "2.5 s");
    row("exposure 0", Property::PhotoExposureTime, 0.0, "0 s");
    row("exposure NaN", Property::PhotoExposureTime, qQNaN(), "nan s");
    // Fractions are matched with a tolerance, since 0.3333 is not exactly 1/3. 1.6667 splits into
    // 1 and 0.6667, giving 1 2/3, and a minus sign is written once, in front. 0.7 lies about 0.033
    // from 2/3 and must stay decimal, which limits the tolerance.
    row("bias 1/3", Property::PhotoExposureBiasValue, 0.3333, "1/3 EV");
    row("bias -1/2", Property::PhotoExposureBiasValue, -0.5, "-1/2 EV");
    row("bias 1/6", Property::PhotoExposureBiasValue, 1.0 / 6, "1/6 EV");
    row("bias -5/6", Property::PhotoExposureBiasValue, -5.0 / 6, "-5/6 EV");
    row("bias 1 2/3", Property::PhotoExposureBiasValue, 1.6667, "1 2/3 EV");
    row("bias -1 1/3", Property::PhotoExposureBiasValue, -1.3333, "-1 1/3 EV");
    row("bias 2 1/2", Property::PhotoExposureBiasValue, 2.5, "2 1/2 EV");
    row("bias 2", Property::PhotoExposureBiasValue, 2.0, "2 EV");
    row("bias 0", Property::PhotoExposureBiasValue, 0.0, "0 EV");
    row("bias 0.7", Property::PhotoExposureBiasValue, 0.7, "0.7 EV");
    row("bias NaN", Property::PhotoExposureBiasValue, qQNaN(), "nan EV");
    // 1e12 does not fit a 32-bit int, so splitting off the whole part must not rely on such a
    // cast.
    row("bias beyond the 32-bit range", Property::PhotoExposureBiasValue, 1e12, "1e+12 EV");
    row("orientation 1", Property::ImageOrientation, 1, "Unchanged");
    row("orientation 3", Property::ImageOrientation, 3, "180° rotated");
    row("orientation 6 keeps its trailing blank", Property::ImageOrientation, 6, "90° rotated CCW ");
    row("orientation 8", Property::ImageOrientation, 8, "270° rotated CCW");
    // Values just outside 1 to 8 give an empty text, whereas the unknown flash value 2 below gives
    // a word.
    row("orientation 0", Property::ImageOrientation, 0, "");
    row("orientation 9", Property::ImageOrientation, 9, "");
    row("invalid orientation", Property::ImageOrientation, QVariant(), "");
    row("flash 0", Property::PhotoFlash, 0, "No flash");
    // An invalid QVariant converts to 0, which is a real flash value, so the text is not empty as
    // it is for a title.
    row("invalid flash reads as 0", Property::PhotoFlash, QVariant(), "No flash");
    row("flash 2 is unknown", Property::PhotoFlash, 2, "Unknown");
    row("flash 8", Property::PhotoFlash, 8, "Yes, did not fire");
    // 95 is the sum of the EXIF flash bits 64 for red-eye reduction, 24 for auto mode, 6 for
    // return light detected and 1 for fired.
    row("flash 95", Property::PhotoFlash, 95, "Yes, auto, red-eye reduction, return light detected");
    // The blank in the path is shown as it is, not percent-encoded.
    row("origin url", Property::OriginUrl, QUrl(QStringLiteral("https://example.org/a b")), "https://example.org/a b");
}

void FormatterTest::format()
{
    QFETCH(int, property);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(PropertyInfo(static_cast<Property::Property>(property)).formatAsDisplayString(value), expected);
}

void FormatterTest::relativeDates_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("today") << 0 << "Today at 14:05";
    QTest::newRow("yesterday") << 1 << "Yesterday at 14:05";
}

void FormatterTest::relativeDates()
{
    QFETCH(int, daysAgo);
    QFETCH(QString, expected);
    // The table holds day offsets because the labels depend on the day of the run; the real date
    // is worked out only here.
    const QDateTime when(QDate::currentDate().addDays(-daysAgo), QTime(14, 5));
    QCOMPARE(PropertyInfo(Property::ImageDateTime).formatAsDisplayString(when), expected);
}

void FormatterTest::decimalCommaLocale_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("focal length") << int(Property::PhotoFocalLength) << QVariant(4.15) << "4,15 mm";
    QTest::newRow("bit rate") << int(Property::BitRate) << QVariant(1411200) << "1,41 Mbit/s";
    QTest::newRow("sample rate") << int(Property::SampleRate) << QVariant(44100) << "44,1 kHz";
    // Joining follows the locale too: German puts "und" before the last entry, while the C locale
    // rows in format_data() use commas throughout.
    QTest::newRow("list joined the German way") << int(Property::Genre)
                                                << QVariant(QStringList{QStringLiteral("Jazz"), QStringLiteral("Blues"), QStringLiteral("Soul")})
                                                << "Jazz, Blues und Soul";
}

void FormatterTest::decimalCommaLocale()
{
    QFETCH(int, property);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = PropertyInfo(static_cast<Property::Property>(property)).formatAsDisplayString(value);
    // Must come before QCOMPARE, which returns from the function on a mismatch and would leave the
    // German locale set for whatever runs next.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(text, expected);
}

QTEST_GUILESS_MAIN(FormatterTest)
#include "formattertest.moc"
