/*
 * Tests zip package reading together with entry path resolution, ISO date parsing and the bounded
 * XML reader. Path and date cases are plain tables of input and expected result. For the cap on
 * entries, zipOfEmptyEntries() assembles a package byte by byte, and the same bytes are then
 * opened both from memory and from a file on disk. The reader tests feed BoundedXmlReader from a
 * callback: one that never runs dry, and the one a missing package hands out.
 */
#include "boundedxmlreader.h"
#include "isodatetime.h"
#include "zippackage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Velmora;

namespace
{
// The template argument fixes the field's width as well as its type, so callers name it
// explicitly: le<quint16>(20) gives the two bytes 14 00 on a host of either byte order. A wrong
// width would shift every field after it in the record.
template <typename T> QByteArray le(T value)
{
    QByteArray bytes(sizeof(T), '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

/**
 * A zip file of @p count empty stored entries ("0", "1", ...): local headers,
 * the central directory, and its end record, in zip64 form beyond 65535
 * entries as the format wants.
 */
QByteArray zipOfEmptyEntries(quint32 count)
{
    QByteArray local;
    QByteArray directory;
    for (quint32 i = 0; i < count; ++i) {
        const QByteArray name = QByteArray::number(i);
        // Taken before the header is appended, since the directory must name where that header
        // starts. A local header is 30 bytes plus the name, so entry "0" is at 0 and entry "1" at
        // 31.
        const quint32 offset = quint32(local.size());
        // The checksum and both sizes can stay zero because the entries hold no data, and the
        // CRC-32 of nothing is 0.
        local += "PK\x03\x04" + le<quint16>(10) + le<quint16>(0) + le<quint16>(0) + le<quint32>(0) + le<quint32>(0)
            + le<quint32>(0) + le<quint32>(0) + le<quint16>(quint16(name.size())) + le<quint16>(0) + name;
        directory += "PK\x01\x02" + le<quint16>(20) + le<quint16>(10) + le<quint16>(0) + le<quint16>(0) + le<quint32>(0)
            + le<quint32>(0) + le<quint32>(0) + le<quint32>(0) + le<quint16>(quint16(name.size())) + le<quint16>(0)
            + le<quint16>(0) + le<quint16>(0) + le<quint16>(0) + le<quint32>(0) + le<quint32>(offset) + name;
    }
    // 65534 is the largest count written in the plain form. 65535 equals the 0xffff marker of the
    // short count field, so it already gets the zip64 records.
    const bool zip64 = count > 0xfffe;
    QByteArray end;
    const quint64 directoryOffset = quint64(local.size());
    if (zip64) {
        // The zip64 end record directly follows the directory, and the locator written after it
        // has to carry this position.
        const quint64 record = directoryOffset + quint64(directory.size());
        // 44 is the record's size without its signature and this size field itself: 56 bytes in
        // all, less 4 and 8.
        end += "PK\x06\x06" + le<quint64>(44) + le<quint16>(45) + le<quint16>(45) + le<quint32>(0) + le<quint32>(0)
            + le<quint64>(count) + le<quint64>(count) + le<quint64>(quint64(directory.size()))
            + le<quint64>(directoryOffset);
        end += "PK\x06\x07" + le<quint32>(0) + le<quint64>(record) + le<quint32>(1);
    }
    // In zip64 form the short count and the directory offset hold all ones, which sends a reader
    // to the zip64 record for the real values. The directory's size is written as it is in both
    // forms.
    const quint16 shortCount = zip64 ? 0xffff : quint16(count);
    end += "PK\x05\x06" + le<quint16>(0) + le<quint16>(0) + le<quint16>(shortCount) + le<quint16>(shortCount)
        + le<quint32>(quint32(directory.size())) + le<quint32>(zip64 ? 0xffffffffu : quint32(directoryOffset))
        + le<quint16>(0);
    // The offsets computed above hold only for this order, with nothing in front of the local
    // headers.
    return local + directory + end;
}
}

class ZipPackageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testResolveEntryPath_data()
    {
        // The base is the entry that contains the link, not a directory, so its last segment is
        // dropped first: "ppt/slides/slide1.xml" leaves "ppt/slides/", and "../media/image1.png"
        // then leads to "ppt/media/image1.png".
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sibling") << "OEBPS/content.opf" << "text/ch1.xhtml" << "OEBPS/text/ch1.xhtml";
        QTest::newRow("parent directory") << "ppt/slides/slide1.xml" << "../media/image1.png" << "ppt/media/image1.png";
        QTest::newRow("absolute target") << "ppt/presentation.xml" << "/ppt/slides/slide2.xml" << "ppt/slides/slide2.xml";
        QTest::newRow("from the package root") << "" << "docProps/core.xml" << "docProps/core.xml";
        QTest::newRow("percent-encoded, with a fragment") << "OEBPS/content.opf" << "Text/chapter%20one.xhtml#start" << "OEBPS/Text/chapter one.xhtml";
        // Only "a" can be climbed out of; the two ".." left over are dropped at the root, so the
        // result still names an entry inside the package.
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
        // Parts missing from the text become the first month, the first day and midnight, and a
        // text without a zone counts as local time.
        QTest::newRow("year alone") << "2019" << QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("year and month") << "2019-05" << QDateTime(QDate(2019, 5, 1), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("date") << " 2019-05-04 " << QDateTime(QDate(2019, 5, 4), QTime(0, 0), Qt::LocalTime);
        // QDateTime keeps milliseconds, so the digits after .123 are cut off.
        QTest::newRow("nanoseconds without zone") << "2023-11-15T10:30:00.123456789" << QDateTime(QDate(2023, 11, 15), QTime(10, 30, 0, 123), Qt::LocalTime);
        // The offset is in seconds: 5 × 3600 + 30 × 60 = 19800, negative for west of UTC.
        QTest::newRow("negative offset") << "2023-11-15T10:30:00-05:30" << QDateTime(QDate(2023, 11, 15), QTime(10, 30), Qt::OffsetFromUTC, -19800);
        QTest::newRow("UTC") << "2023-11-15T10:30:00Z" << QDateTime(QDate(2023, 11, 15), QTime(10, 30), Qt::UTC);
        // An invalid QDateTime as the expected value means that the text must be rejected.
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
            // Comparing two QDateTime values only compares the instant, so a time converted to
            // another zone would pass; the zone and the offset need checks of their own.
            QCOMPARE(actual.timeSpec(), expected.timeSpec());
            QCOMPARE(actual.offsetFromUtc(), expected.offsetFromUtc());
        }
    }

    // The limit holds even for a source that never ends, and the document read so far stays usable.
    void testReaderStopsAtItsLimit()
    {
        bool first = true;
        // The first call returns the start of a document and each later one as many blanks as were
        // asked for. No chunk is ever empty, so the source never signals its end, and the root
        // element is never closed: only the limit can end the loop below.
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

    // libzip allocates every entry of the central directory as it opens a
    // package: one naming more than any document is not opened at all.
    void testEntriesCapped_data()
    {
        QTest::addColumn<quint32>("entries");
        QTest::addColumn<bool>("opened");
        // The rows bracket the cap: it must let 65,535 entries through and stop 100,000.
        QTest::newRow("a thousand entries") << 1000u << true;
        QTest::newRow("65,535 entries, the most without zip64") << 65535u << true;
        QTest::newRow("100,000 entries in zip64 form") << 100000u << false;
    }

    void testEntriesCapped()
    {
        QFETCH(quint32, entries);
        QFETCH(bool, opened);
        const QByteArray zip = zipOfEmptyEntries(entries);
        // Names count from 0, so 1000 entries end with "999". Finding the last one shows that the
        // directory was read to its end.
        const QString last = QString::number(entries - 1);
        const ZipPackage inMemory(zip);
        QCOMPARE(inMemory.isValid(), opened);
        QCOMPARE(inMemory.contains(last), opened);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("many.zip")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(zip) == zip.size());
        // Closing flushes what QFile still buffers; the package opens the file by its name and
        // would otherwise see it cut short.
        file.close();
        const ZipPackage onDisk(file.fileName());
        QCOMPARE(onDisk.isValid(), opened);
        QCOMPARE(onDisk.contains(last), opened);
    }

    void testMissingPackageAndEntry()
    {
        const ZipPackage missing(QStringLiteral("/nonexistent/file.zip"));
        QVERIFY(!missing.isValid());
        QVERIFY(!missing.contains(QStringLiteral("content.xml")));
        // Null, not merely empty: an empty but non-null array would fail here, which keeps a
        // missing entry distinct from one without content.
        QVERIFY(missing.read(QStringLiteral("content.xml"), 100).isNull());
        QVERIFY(!missing.chunks(QStringLiteral("content.xml")));
        // The source is empty here, as just checked, and the reader has to take it and end at once
        // instead of calling it.
        BoundedXmlReader reader(missing.chunks(QStringLiteral("content.xml")), 100);
        QVERIFY(!reader.readNext());
    }
};

QTEST_GUILESS_MAIN(ZipPackageTest)
#include "zippackagetest.moc"
