/*
 * Checks how ValueFormatter turns numbers, durations and dates into text. Most cases use the C
 * locale so that the expected text does not depend on the user's settings; the last slot repeats
 * two of them in German. Precision is the number of decimals after scaling to the unit prefix.
 */
#include "vocabulary/valueformatter_p.h"

#include <QTest>

using namespace Velmora;
using Unit = ValueFormatter::Unit;

class ValueFormatterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatValue_data();
    void formatValue();
    void formatDuration_data();
    void formatDuration();
    void olderDatesUseTheLongDate();
    void followsTheLocale();
};

void ValueFormatterTest::formatValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("expected");
    QTest::newRow("kilobit") << 128000.0 << int(Unit::Bit) << 0 << "128 kbit";
    // 1411200 divided by 1000000 is 1.4112, which two decimals cut to 1.41.
    QTest::newRow("megabit") << 1411200.0 << int(Unit::Bit) << 2 << "1.41 Mbit";
    QTest::newRow("kilohertz") << 44100.0 << int(Unit::Hertz) << 1 << "44.1 kHz";
    QTest::newRow("metres") << 35.5 << int(Unit::Metre) << 1 << "35.5 m";
    QTest::newRow("gigabit") << 2.5e9 << int(Unit::Bit) << 1 << "2.5 Gbit";
    // Tera is the largest prefix used: 4.2e15 divided by 1e12 is 4200, and the C locale adds no
    // group separator.
    QTest::newRow("terabit and beyond stays in tera") << 4.2e15 << int(Unit::Bit) << 0 << "4200 Tbit";
    QTest::newRow("never a sub-unit prefix") << 0.25 << int(Unit::Metre) << 2 << "0.25 m";
    // The prefix is chosen from 2500, not from -2500, which would count as less than a thousand
    // and stay in metres.
    QTest::newRow("negative values scale by magnitude") << -2500.0 << int(Unit::Metre) << 1 << "-2.5 km";
    QTest::newRow("just below a thousand") << 999.0 << int(Unit::Hertz) << 0 << "999 Hz";
}

void ValueFormatterTest::formatValue()
{
    QFETCH(double, value);
    QFETCH(int, unit);
    QFETCH(int, precision);
    QFETCH(QString, expected);
    const ValueFormatter formatter(QLocale::c());
    QCOMPARE(formatter.formatValue(value, static_cast<Unit>(unit), precision, ValueFormatter::UnitPrefix::Automatic,
                                   ValueFormatter::UnitDialect::Metric),
             expected);
}

void ValueFormatterTest::formatDuration_data()
{
    QTest::addColumn<quint64>("milliseconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << quint64(0) << "0:00:00";
    QTest::newRow("three minutes and a bit") << quint64(205000) << "0:03:25";
    QTest::newRow("rounds to the nearest second") << quint64(1500) << "0:00:02";
    // 30 days are 720 hours, and the hours field simply grows.
    QTest::newRow("thirty days are not wrapped into days") << quint64(30) * 24 * 3600 * 1000 << "720:00:00";
    // 18446744073709551615 ms round to 18446744073709552 s, which is 5124095576030 h and 1552 s,
    // or 25 min 52 s. Adding 500 before dividing by 1000 would wrap around to a tiny value.
    QTest::newRow("the largest count does not overflow") << std::numeric_limits<quint64>::max() << "5124095576030:25:52";
}

void ValueFormatterTest::formatDuration()
{
    QFETCH(quint64, milliseconds);
    QFETCH(QString, expected);
    QCOMPARE(ValueFormatter(QLocale::c()).formatDuration(milliseconds), expected);
}

void ValueFormatterTest::olderDatesUseTheLongDate()
{
    const QDateTime when(QDate(2019, 7, 14), QTime(9, 30, 15));
    // The date is written in the long form but the time in the short one, so the 15 seconds are
    // not shown.
    QCOMPARE(ValueFormatter(QLocale::c()).formatRelativeDateTime(when, QLocale::LongFormat),
             QStringLiteral("Sunday, 14 July 2019 at 09:30"));
}

void ValueFormatterTest::followsTheLocale()
{
    const ValueFormatter german(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(german.formatValue(44100, Unit::Hertz, 1, ValueFormatter::UnitPrefix::Automatic, ValueFormatter::UnitDialect::Metric),
             QStringLiteral("44,1 kHz"));
    // Day name, month name and date order follow the locale passed in, while the joining word "at"
    // stays English.
    QCOMPARE(german.formatRelativeDateTime(QDateTime(QDate(2019, 7, 14), QTime(9, 30)), QLocale::LongFormat),
             QStringLiteral("Sonntag, 14. Juli 2019 at 09:30"));
}

QTEST_GUILESS_MAIN(ValueFormatterTest)
#include "valueformattertest.moc"
