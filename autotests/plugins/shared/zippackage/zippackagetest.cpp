#include "boundedxmlreader.h"
#include "isodatetime.h"
#include "zippackage.h"

#include <QTest>

using namespace Velmora;

class ZipPackageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testResolveEntryPath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sibling") << "OEBPS/content.opf" << "text/ch1.xhtml" << "OEBPS/text/ch1.xhtml";
        QTest::newRow("parent directory") << "ppt/slides/slide1.xml" << "../media/image1.png" << "ppt/media/image1.png";
        QTest::newRow("absolute target") << "ppt/presentation.xml" << "/ppt/slides/slide2.xml" << "ppt/slides/slide2.xml";
        QTest::newRow("from the package root") << "" << "docProps/core.xml" << "docProps/core.xml";
        QTest::newRow("percent-encoded, with a fragment") << "OEBPS/content.opf" << "Text/chapter%20one.xhtml#start" << "OEBPS/Text/chapter one.xhtml";
        QTest::newRow("cannot climb out of the package") << "a/b.xml" << "../../../etc/passwd" << "etc/passwd";
        QTest::newRow("dot segments") << "a/b.xml" << "./c/./d.xml" << "a/c/d.xml";
    }

    void testResolveEntryPath()
    {
        QFETCH(QString, base);
        QFETCH(QString, href);
        QFETCH(QString, expected);
        QCOMPARE(resolveEntryPath(base, href), expected);
    }

    void testParseIsoDateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("year alone") << "2019" << QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("year and month") << "2019-05" << QDateTime(QDate(2019, 5, 1), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("date") << " 2019-05-04 " << QDateTime(QDate(2019, 5, 4), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("nanoseconds without zone") << "2023-11-15T10:30:00.123456789" << QDateTime(QDate(2023, 11, 15), QTime(10, 30, 0, 123), Qt::LocalTime);
        QTest::newRow("negative offset") << "2023-11-15T10:30:00-05:30" << QDateTime(QDate(2023, 11, 15), QTime(10, 30), Qt::OffsetFromUTC, -19800);
        QTest::newRow("UTC") << "2023-11-15T10:30:00Z" << QDateTime(QDate(2023, 11, 15), QTime(10, 30), Qt::UTC);
        QTest::newRow("month thirteen") << "2019-13" << QDateTime();
        QTest::newRow("free text") << "May 2019" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }

    void testParseIsoDateTime()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime actual = parseIsoDateTime(text);
        QCOMPARE(actual.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(actual, expected);
            QCOMPARE(actual.timeSpec(), expected.timeSpec());
            QCOMPARE(actual.offsetFromUtc(), expected.offsetFromUtc());
        }
    }

    // The limit holds even for a source that never ends, and the document read so far stays usable.
    void testReaderStopsAtItsLimit()
    {
        bool first = true;
        BoundedXmlReader reader([&first](qint64 max) {
            const QByteArray chunk = first ? QByteArray("<a><title>kept</title>") : QByteArray(int(max), ' ');
            first = false;
            return chunk;
        }, 1024 * 1024);
        QString title;
        while (reader.readNext()) {
            if (reader.xml().isStartElement() && reader.xml().name() == QLatin1String("title")) {
                title = reader.readElementText();
            }
        }
        QCOMPARE(title, QStringLiteral("kept"));
        QVERIFY(reader.bytesRead() <= 1024 * 1024);
    }

    void testMissingPackageAndEntry()
    {
        const ZipPackage missing(QStringLiteral("/nonexistent/file.zip"));
        QVERIFY(!missing.isValid());
        QVERIFY(!missing.contains(QStringLiteral("content.xml")));
        QVERIFY(missing.read(QStringLiteral("content.xml"), 100).isNull());
        QVERIFY(!missing.chunks(QStringLiteral("content.xml")));
        BoundedXmlReader reader(missing.chunks(QStringLiteral("content.xml")), 100);
        QVERIFY(!reader.readNext());
    }
};

QTEST_GUILESS_MAIN(ZipPackageTest)
#include "zippackagetest.moc"
