/*
 * Pins how two static helpers of ExtractorPlugin read dates and lists of names written in free
 * form. Both are tested through tables with one spelling per row, and where a text could be read
 * in two ways the row records which reading wins. dateTimeFromString() is also held to its
 * messages: a MessageCapture set up before the call must stay empty for a readable text and hold
 * exactly one warning for an unreadable one. Some date formats follow the default locale, so
 * initTestCase() fixes it before the first row runs.
 */
#include "messagecapture.h"

#include <velmora/extraction.h>

#include <QLocale>
#include <QTest>

using namespace Velmora;

class TextHelpersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Under another default locale a month name such as the one in "15 Jun 1995" might not be
    // recognised.
    void initTestCase()
    {
        // The locale readings follow the default locale: pin it.
        QLocale::setDefault(QLocale::c());
    }

    // Rows with a date alone expect midnight in UTC. Once a time is given, the zone depends on the
    // format that matched: ISO 8601 without a zone, the weekday form and the colon form give local
    // time, the two locale formats UTC.
    void dateTimeFromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("timeSpec");
        QTest::addColumn<int>("offset"); // seconds east of UTC, for Qt::OffsetFromUTC

        const QTime midnight(0, 0);
        // QTest rows must stream exactly the column's type, so the enum values are turned into int
        // first.
        const int utc = Qt::UTC;
        const int local = Qt::LocalTime;
        QTest::newRow("year-month-day") << QStringLiteral("2019-03-12") << QDate(2019, 3, 12) << midnight << utc << 0;
        // The offset is kept as declared: +02:00 is 2 * 3600 = 7200 seconds, and the clock still
        // says 10:20:30, not 08:20:30.
        QTest::newRow("the same with a time and an offset, read as ISO 8601")
            << QStringLiteral("2019-03-12T10:20:30+02:00") << QDate(2019, 3, 12) << QTime(10, 20, 30) << int(Qt::OffsetFromUTC) << 7200;
        QTest::newRow("ISO 8601 with Z") << QStringLiteral("2019-03-12T10:20:30Z") << QDate(2019, 3, 12) << QTime(10, 20, 30) << utc << 0;
        QTest::newRow("ISO 8601 without a zone is local time")
            << QStringLiteral("2019-03-12T10:20:30") << QDate(2019, 3, 12) << QTime(10, 20, 30) << local << 0;
        // Month first would make this 4 March; the expected date is 3 April.
        QTest::newRow("day-month-year is read day first") << QStringLiteral("03-04-2019") << QDate(2019, 4, 3) << midnight << utc << 0;
        QTest::newRow("year-month gives the first of the month") << QStringLiteral("2019-03") << QDate(2019, 3, 1) << midnight << utc << 0;
        QTest::newRow("month-year") << QStringLiteral("11-2019") << QDate(2019, 11, 1) << midnight << utc << 0;
        QTest::newRow("year.month.day") << QStringLiteral("2019.03.12") << QDate(2019, 3, 12) << midnight << utc << 0;
        QTest::newRow("day.month.year") << QStringLiteral("12.03.2019") << QDate(2019, 3, 12) << midnight << utc << 0;
        QTest::newRow("day, month name and year") << QStringLiteral("12 March 2019") << QDate(2019, 3, 12) << midnight << utc << 0;
        QTest::newRow("month.year") << QStringLiteral("03.2019") << QDate(2019, 3, 1) << midnight << utc << 0;
        // Read as month.year, the text would begin with month 20, which does not exist, so a later
        // format gets its turn.
        QTest::newRow("year.month, after month.year refused it") << QStringLiteral("2019.03") << QDate(2019, 3, 1) << midnight << utc << 0;
        QTest::newRow("a year alone gives the first of January") << QStringLiteral("2019") << QDate(2019, 1, 1) << midnight << utc << 0;
        // Two digits count from 1900, as with Qt's "yy" format, so 95 is 1995 and not the year 95.
        QTest::newRow("a two-digit year") << QStringLiteral("95") << QDate(1995, 1, 1) << midnight << utc << 0;
        // 1 PM is 12 + 1 = 13 on the 24-hour clock.
        QTest::newRow("weekday, day, month, year and a 12-hour clock")
            << QStringLiteral("Tuesday 12 Mar 2019 1:02:03 PM") << QDate(2019, 3, 12) << QTime(13, 2, 3) << local << 0;
        QTest::newRow("colons in the date, then a time") << QStringLiteral("2019:03:12 10:20:30") << QDate(2019, 3, 12)
                                                        << QTime(10, 20, 30) << local << 0;
        // The text names no zone, yet UTC is expected here and not local time as in the row above.
        QTest::newRow("the locale's short format") << QStringLiteral("15 Jun 1995 10:20:30") << QDate(1995, 6, 15)
                                                  << QTime(10, 20, 30) << utc << 0;
        QTest::newRow("the locale's long format") << QStringLiteral("Thursday, 15 June 1995 10:20:30 UTC") << QDate(1995, 6, 15)
                                                 << QTime(10, 20, 30) << utc << 0;
    }

    void dateTimeFromString()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(int, timeSpec);
        QFETCH(int, offset);

        // Has to exist before the call, or a message sent while parsing would be missed.
        MessageCapture capture;
        const QDateTime found = ExtractorPlugin::dateTimeFromString(text);
        QVERIFY(capture.messages().isEmpty());
        // Clock fields as written, and the zone declared, not converted.
        QCOMPARE(found.date(), date);
        QCOMPARE(found.time(), time);
        QCOMPARE(int(found.timeSpec()), timeSpec);
        // The comparison acts as a factor of 1 or 0, so the offset counts only where the text
        // declared one. A local time would otherwise bring in the machine's own offset, say 3600,
        // where the table has 0.
        QCOMPARE(found.offsetFromUtc() * (timeSpec == Qt::OffsetFromUTC), offset);
    }

    void unreadableDateWarnsInTheDefaultCategory_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning");
        QTest::newRow("the empty text") << QString() << QStringLiteral("Could not determine correct datetime format from: \"\"");
        // The warning puts the text in quotes and escapes the quotes inside it, so "soon" appears
        // with a backslash before each of its quotes.
        QTest::newRow("a text without a date") << QStringLiteral("sometime \"soon\"")
                                               << QStringLiteral("Could not determine correct datetime format from: \"sometime \\\"soon\\\"\"");
        // Month 13 must fail as a whole; no later format may rescue the text by reading it another
        // way.
        QTest::newRow("a month that does not exist") << QStringLiteral("2019-13-01")
                                                     << QStringLiteral("Could not determine correct datetime format from: \"2019-13-01\"");
    }

    void unreadableDateWarnsInTheDefaultCategory()
    {
        QFETCH(QString, text);
        QFETCH(QString, warning);
        MessageCapture capture;
        const QDateTime found = ExtractorPlugin::dateTimeFromString(text);
        // Failure is a null QDateTime, with neither a date nor a time set.
        QVERIFY(found.isNull());
        // Counts messages of all categories and levels, so nothing else may come with the warning.
        // The next line then checks its category, "default" being Qt's name for messages sent
        // without one.
        QCOMPARE(capture.messages().size(), 1);
        QCOMPARE(capture.texts(QStringLiteral("default"), QtWarningMsg), QStringList{warning});
    }

    // The rows describe a search that tries the separators in a fixed order and stops at the first
    // one giving more than one part. The parts are then trimmed and freed of braces.
    void contactsFromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");

        const QString a = QStringLiteral("Ann Lee");
        const QString b = QStringLiteral("Bo Diaz");
        const QString c = QStringLiteral("Cy Ode");
        QTest::newRow("comma and blank") << QStringLiteral("Ann Lee, Bo Diaz") << QStringList{a, b};
        QTest::newRow("semicolon and blank") << QStringLiteral("Ann Lee; Bo Diaz") << QStringList{a, b};
        QTest::newRow("ft") << QStringLiteral("Ann Lee ft Bo Diaz") << QStringList{a, b};
        QTest::newRow("feat. with a point") << QStringLiteral("Ann Lee feat. Bo Diaz") << QStringList{a, b};
        QTest::newRow("feat without a point") << QStringLiteral("Ann Lee feat Bo Diaz") << QStringList{a, b};
        QTest::newRow("a capital F does not split") << QStringLiteral("Ann Lee Feat. Bo Diaz") << QStringList{QStringLiteral("Ann Lee Feat. Bo Diaz")};
        // The comma has already given two parts, so the "feat." inside the second is left alone.
        QTest::newRow("a comma split ends the search") << QStringLiteral("Ann Lee, Bo Diaz feat. Cy Ode")
                                                       << QStringList{a, QStringLiteral("Bo Diaz feat. Cy Ode")};
        // ft comes later in the text but earlier in the search, so it splits and "feat." stays
        // inside the first name.
        QTest::newRow("ft is tried before feat.") << QStringLiteral("Ann Lee feat. Bo Diaz ft Cy Ode")
                                                  << QStringList{QStringLiteral("Ann Lee feat. Bo Diaz"), c};
        QTest::newRow("braces are removed") << QStringLiteral("{Ann Lee}, {Bo Diaz}") << QStringList{a, b};
        // The empty part between the commas is dropped.
        QTest::newRow("two commas in a row") << QStringLiteral("Ann Lee,,Bo Diaz") << QStringList{a, b};
        // Here the part between the commas holds a blank, so it is not empty when the text is
        // split. Trimming empties it only afterwards, and it stays in the list.
        QTest::newRow("a blank between two commas stays as an empty name")
            << QStringLiteral("Ann Lee, ,Bo Diaz") << QStringList{a, QString(), b};
        // Without the empty part before the comma only one part is left, which does not count as a
        // split, so the text keeps its comma.
        QTest::newRow("a leading comma leaves one part, kept whole") << QStringLiteral(", Ann Lee") << QStringList{QStringLiteral(", Ann Lee")};
        QTest::newRow("names are not de-duplicated") << QStringLiteral("Ann Lee;Ann Lee") << QStringList{a, a};
        QTest::newRow("one name, trimmed") << QStringLiteral("  Ann Lee  ") << QStringList{a};
        QTest::newRow("the empty text") << QString() << QStringList();
        // No part is left at all, rather than one, so the text is not kept whole as with the
        // leading comma.
        QTest::newRow("only commas") << QStringLiteral(",,,") << QStringList();
    }

    void contactsFromString()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        // QString compares null and empty as equal, so the QString() in the table also matches an
        // empty name that is not null.
        QCOMPARE(ExtractorPlugin::contactsFromString(text), names);
    }
};

QTEST_GUILESS_MAIN(TextHelpersTest)
#include "texthelperstest.moc"
