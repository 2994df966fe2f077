// The PostScript extractor on programs from groff and written by hand, and its
// comment reader on the spellings of dates that tools write.

#include "dscreader.h"
#include "plugintest.h"
#ifdef VELMORA_TEST_COMPRESSED
#include "gzipped.h"
#endif

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// The .gz suffix has to be tested first: "binary.eps.gz" does not end in ".eps" and would
// otherwise come out as plain PostScript.
QString mimeTypeOf(const QString &file)
{
    if (file.endsWith(QLatin1String(".gz"))) {
        return file.endsWith(QLatin1String(".eps.gz")) ? QStringLiteral("image/x-gzeps")
                                                       : QStringLiteral("application/x-gzpostscript");
    }
    return file.endsWith(QLatin1String(".eps")) ? QStringLiteral("image/x-eps")
                                                : QStringLiteral("application/postscript");
}
}

// Tests on two levels. The property and compressed tests go through the loaded plug-in with whole
// files, while the header and date tests call readDscComments() and parseDscDate() directly, which
// allows short inputs without a file.
class PostScriptExtractorTest : public QObject, public PluginTest::LoadedExtractor
{
    Q_OBJECT

    SimpleExtractionResult read(const QString &file)
    {
        return extract(fixture(file), mimeTypeOf(file), ExtractionResult::ExtractEverything);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    // An empty QVariant as the expected value stands for a property that should be absent.
    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("groff: creator as generator", "groff.ps", Property::Generator, QStringLiteral("groff version 1.22.4"));
        row("groff: page count", "groff.ps", Property::PageCount, 2);
        // The ctime spelling carries no zone, so the value is expected in local time. The dates
        // with a zone below are expected in UTC or with their offset.
        row("groff: ctime creation date", "groff.ps", Property::CreationDate,
            QDateTime(QDate(2020, 1, 2), QTime(0, 0), Qt::LocalTime));
        row("groff: no title", "groff.ps", Property::Title, QVariant());
        row("PostScript string title with escaped parentheses", "atend.ps", Property::Title,
            QStringLiteral("Tide Tables (2021)"));
        row("For as author", "atend.ps", Property::Author, QStringLiteral("Ada Quill"));
        row("page count deferred to a trailer beyond the first KiB", "atend.ps", Property::PageCount, 3);
        row("ISO creation date", "atend.ps", Property::CreationDate,
            QDateTime(QDate(2021, 6, 15), QTime(10, 30), Qt::UTC));
        // The offset is given in seconds: 3600 is one hour east of UTC.
        row("EPS: PDF-style date with its zone", "line.eps", Property::CreationDate,
            QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 3600));
        row("EPS: no author", "line.eps", Property::Author, QVariant());
        // A DOS EPS file starts with a binary header that says where the PostScript part lies, so
        // "%!PS" is not at the beginning of the file.
        row("EPS behind a DOS binary header: title", "binary.eps", Property::Title, QStringLiteral("Wrapped"));
        row("EPS behind a DOS binary header: pages", "binary.eps", Property::PageCount, 1);
#ifdef VELMORA_TEST_COMPRESSED
        // The expected values equal those of the uncompressed files above: compression must not
        // change the result.
        row("compressed: title", "atend.ps.gz", Property::Title, QStringLiteral("Tide Tables (2021)"));
        row("compressed: page count from the trailer of the inflated program", "atend.ps.gz", Property::PageCount, 3);
        row("compressed EPS behind a DOS binary header: title", "binary.eps.gz", Property::Title,
            QStringLiteral("Wrapped"));
        row("compressed EPS behind a DOS binary header: pages", "binary.eps.gz", Property::PageCount, 1);
#endif
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = read(file);
        // Holds for all rows: sound programs give no warning and have exactly the one type,
        // whichever property the row is about.
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
        verifyPropertyRow(result.properties());
    }

#ifdef VELMORA_TEST_COMPRESSED
    // A compressed program damaged, or inflating beyond the bound: the header's
    // comments are kept, the trailer's only from a program read to its sound end;
    // a damaged stream gets a warning.
    void testCompressedPrograms_data()
    {
        // An empty QVariant for "pages" means that no page count may be reported, not that it is
        // zero.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QVariant>("pages");
        QTest::addColumn<QStringList>("warnings");

        const QByteArray packed = readFile(fixture(QStringLiteral("atend.ps.gz")));
        const QStringList damaged{QStringLiteral("The compressed document is damaged")};
        // The header says "(atend)", so the count stands only in the trailer, which half of the
        // stream does not reach.
        QTest::newRow("cut short") << packed.left(packed.size() / 2) << QVariant() << damaged;
        // gzip stores its checksum after the data, so the mismatch shows only once the whole
        // program is inflated. The trailer has been seen by then, but its count must still not be
        // used.
        QTest::newRow("a wrong checksum") << withWrongChecksum(packed) << QVariant() << damaged;
        const QByteArray header =
            "%!PS-Adobe-3.0\n%%Title: (Tide Tables \\(2021\\))\n%%Pages: (atend)\n%%EndComments\n";
        // Each of the 80 blocks is a comment line and a line of 1 MiB of blanks, which packs very
        // small. Stopping at the bound is no damage, so no warning is expected. Together with the
        // next row this places the bound between 40 and 80 MiB.
        QTest::newRow("inflating to 80 MiB: the trailer past the bound unread")
            << gzipped(header, "% padding\n" + QByteArray(1 << 20, ' ') + "\n", 80, "%%Trailer\n%%Pages: 3\n")
            << QVariant() << QStringList();
        QTest::newRow("inflating to 40 MiB: read to the trailer")
            << gzipped(header, "% padding\n" + QByteArray(1 << 20, ' ') + "\n", 40, "%%Trailer\n%%Pages: 3\n")
            << QVariant(3) << QStringList();
    }

    void testCompressedPrograms()
    {
        QFETCH(QByteArray, data);
        QFETCH(QVariant, pages);
        QFETCH(QStringList, warnings);
        const QString failure = runBoundedOn(QStringLiteral("program.ps.gz"), data, [&](const QString &path) {
            const SimpleExtractionResult result =
                extract(path, QStringLiteral("application/x-gzpostscript"), ExtractionResult::ExtractEverything);
            // The title is expected in every row, since it stands in the header and is read before
            // the damage or the bound is reached.
            QString wrong = checkValue(result.properties(), Property::Title, QStringLiteral("Tide Tables (2021)"));
            wrong += checkValue(result.properties(), Property::PageCount, pages);
            return result.warnings() == warnings ? wrong : wrong + result.warnings().join(QLatin1Char('|'));
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
#endif

    // Only the header's comments and the trailer's count: a comment in the body
    // is no document's title, and a header value is not replaced by the body's.
    void testHeaderEndsTheComments_data()
    {
        // "head" is the start of the program and "tail" its end, as readDscComments() takes them.
        // For "pages", -1 means that no count was found; an empty title means there was none.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("pages");

        // No page count is given either, hence -1.
        QTest::newRow("title after EndComments is ignored")
            << QByteArray("%!PS\n%%EndComments\n%%Title: body\n") << QByteArray() << QString() << -1;
        // The count 2 comes before "showpage" and is kept, while the title after it already
        // belongs to the body.
        QTest::newRow("the first line that is no comment ends the header")
            << QByteArray("%!PS\n%%Pages: 2\nshowpage\n%%Title: body\n") << QByteArray() << QString() << 2;
        QTest::newRow("the trailer's count wins over (atend)")
            << QByteArray("%!PS\n%%Pages: (atend)\n%%EndComments\n") << QByteArray("%%Trailer\n%%Pages: 7\n")
            << QString() << 7;
        // The tail has no %%Trailer line in front of its count, so 9 is ignored and the header's 1
        // stays.
        QTest::newRow("a page count outside the trailer is not taken from the tail")
            << QByteArray("%!PS\n%%Pages: 1\n") << QByteArray("%%Pages: 9\n") << QString() << 1;
        QTest::newRow("carriage returns end lines")
            << QByteArray("%!PS\r%%Title: Mac\r%%Pages: 4\r") << QByteArray() << QStringLiteral("Mac") << 4;
        // The doubled backslash leaves \351 for the reader to decode: octal 351 is 233, or 0xE9,
        // which is é in Latin-1.
        QTest::newRow("octal escapes in a string")
            << QByteArray("%!PS\n%%Title: (caf\\351)\n") << QByteArray() << QStringLiteral("caf\u00e9") << -1;
    }

    void testHeaderEndsTheComments()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        QFETCH(QString, title);
        QFETCH(int, pages);
        const DscComments comments = readDscComments(head, tail);
        QVERIFY(comments.isPostScript);
        QCOMPARE(comments.title, title);
        QCOMPARE(comments.pages, pages);
    }

    // An invalid QDateTime as the expected value means that the text must be rejected.
    void testDates_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QDateTime>("expected");

        QTest::newRow("Ghostscript, UTC")
            << QStringLiteral("D:20200102000000Z00'00'") << QDateTime(QDate(2020, 1, 2), QTime(0, 0), Qt::UTC);
        // The offset is minus 19,800 seconds; the sign applies to the 30 minutes as well as to the
        // 5 hours.
        QTest::newRow("PDF style west of UTC")
            << QStringLiteral("D:20200102030405-05'30'")
            << QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -(5 * 3600 + 30 * 60));
        // ctime pads a day of one digit with a blank, so there are two blanks after the month.
        QTest::newRow("ctime with a padded day")
            << QStringLiteral("Thu Jan  2 00:00:00 2020") << QDateTime(QDate(2020, 1, 2), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("free text is no date") << QStringLiteral("yesterday") << QDateTime();
        // The digits after the year read as month 13. The shape of the text is right, so only a
        // check of the values can reject it.
        QTest::newRow("impossible month") << QStringLiteral("D:20201302000000Z") << QDateTime();
    }

    void testDates()
    {
        QFETCH(QString, value);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = parseDscDate(value);
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(parsed, expected);
            // Comparing two QDateTime values compares only the moment: 03:04:05 at -05:30 equals
            // 08:34:05 UTC. The offset is checked separately, so that a zone converted away is
            // noticed.
            QCOMPARE(parsed.offsetFromUtc(), expected.offsetFromUtc());
        }
    }
};

QTEST_GUILESS_MAIN(PostScriptExtractorTest)

#include "postscriptextractortest.moc"
