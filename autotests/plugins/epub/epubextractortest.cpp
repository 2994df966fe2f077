/*
 * Checks an EPUB plug-in on two kinds of book: fixtures with known metadata and text, and archives
 * assembled in memory from the XML pieces below. Most tests write or name a file, pass it to the
 * class's own extract() and inspect the RecordingResult, whose pieces keep each appended paragraph
 * apart. Generated books are made by putting elements between OpfHead and OpfTail or ChapterHead
 * and ChapterTail and packing them with bookEntries(). Tests with huge, repetitive or overlapping
 * input check that reading stops at a bound while what came before it is kept. The plug-in must
 * have been loaded by initTestCase() first.
 */
#include "plugintest.h"
#include "shared/zippackage/ziptestutils.h"

#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Velmora;
using namespace PluginTest;

// QTest::addColumn() and QFETCH need their types known to Qt's meta-type system. The macro has to
// stand outside any namespace and before the first use of the type in a table.
Q_DECLARE_METATYPE(Property::Property)
Q_DECLARE_METATYPE(ExtractionResult::Flags)
Q_DECLARE_METATYPE(PluginTest::ZipEntries)

namespace
{
const QString Epub = QStringLiteral("application/epub+zip");

// The full-path has to match the name under which bookEntries() stores the package document, or
// the generated books would have no metadata and no chapters.
const QByteArray Container = "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
                             "<rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
// Ends inside the open metadata element, where the dc prefix is declared, so a test can append
// elements such as dc:title directly.
const QByteArray OpfHead = "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                           "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
// Closes the metadata and lists one chapter, c.xhtml, under the id "c". Two tests search for the
// exact text of the itemref to multiply it; if it were spelled differently here, their replace()
// would change nothing and the spine would keep its single entry.
const QByteArray OpfTail = "</metadata><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
                           "<spine><itemref idref=\"c\"/></spine></package>";
// Stops inside the body, so that tests can add paragraphs and leave out ChapterTail when they want
// a chapter that breaks off.
const QByteArray ChapterHead = "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>";
const QByteArray ChapterTail = "</body></html>";

// One entity of 4000 characters: every three-byte reference to it costs 4000.
const QByteArray BigEntity = "<!DOCTYPE x [<!ENTITY a \"" + QByteArray(4000, 'a') + "\">]>";

// Packs one package document and one chapter into a complete book. The entry names are tied to the
// constants above: Container points to content.opf and OpfTail to c.xhtml. The mimetype entry
// comes first, as the EPUB format asks.
ZipEntries bookEntries(const QByteArray &opf, const QByteArray &chapter)
{
    return {{QStringLiteral("mimetype"), "application/epub+zip"},
            {QStringLiteral("META-INF/container.xml"), Container},
            {QStringLiteral("content.opf"), opf},
            {QStringLiteral("c.xhtml"), chapter}};
}
}

class EpubExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    // Hides the inherited extract(), which is why the call below names its class. It fixes the
    // MIME type and has the plug-in fill a RecordingResult, so that tests can look at single
    // paragraphs. By default both metadata and text are requested.
    RecordingResult extract(const QString &path, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText)
    {
        return LoadedExtractor::extract<RecordingResult>(path, Epub, flags);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testMimeTypesAreDeclared()
    {
        // An exact comparison: an additional type would fail it as well as a missing one.
        QCOMPARE(m_plugin->mimetypes(), QStringList{Epub});
    }

    void testProperties_data()
    {
        addPropertyColumns();

        addPropertyRow("title", "book.epub", Property::Title, QVariant(QStringLiteral("The Clockwork Garden")));
        // Two authors make a list in the order of the book; a single one, as in handmade.epub
        // below, is expected as a plain string.
        addPropertyRow("authors, not the editor", "book.epub", Property::Author,
                       list({QStringLiteral("Ada Lovelace"), QStringLiteral("Charles Babbage")}));
        addPropertyRow("publisher", "book.epub", Property::Publisher, QVariant(QStringLiteral("Engine Press")));
        addPropertyRow("description", "book.epub", Property::Description,
                       QVariant(QStringLiteral("Two short chapters about gears.")));
        addPropertyRow("subjects as keywords", "book.epub", Property::Keywords,
                       list({QStringLiteral("Gears"), QStringLiteral("Gardens")}));
        addPropertyRow("language", "book.epub", Property::Language, QVariant(QStringLiteral("en-GB")));
        // The expected value is built in local time as well, so the row holds in whatever time
        // zone the test runs.
        addPropertyRow("a date alone is local midnight", "book.epub", Property::CreationDate,
                       QVariant(QDateTime(QDate(2019, 5, 4), QTime(0, 0), Qt::LocalTime)));
        // The 22 can only be the day, as there is no such month.
        addPropertyRow("a day-first date alone is local midnight too", "dotted.epub", Property::CreationDate,
                       QVariant(QDateTime(QDate(2015, 9, 22), QTime(0, 0), Qt::LocalTime)));
        addPropertyRow("rights as copyright", "book.epub", Property::Copyright,
                       QVariant(QStringLiteral("Copyright 2019 Engine Press")));
        addPropertyRow("no licence given", "book.epub", Property::License, QVariant());
        addPropertyRow("no subject property", "book.epub", Property::Subject, QVariant());

        addPropertyRow("first title only", "handmade.epub", Property::Title,
                       QVariant(QStringLiteral("Pride and Gears")));
        addPropertyRow("author by attribute role, not the illustrator", "handmade.epub", Property::Author,
                       QVariant(QStringLiteral("Jane Austen")));
        // The offset of 19800 seconds is 5.5 hours, so noon here is 06:30 UTC.
        addPropertyRow("creation event wins, with its offset", "handmade.epub", Property::CreationDate,
                       QVariant(QDateTime(QDate(2010, 7, 1), QTime(12, 0), Qt::OffsetFromUTC, 19800)));
        addPropertyRow("licence", "handmade.epub", Property::License, QVariant(QStringLiteral("CC0-1.0")));
        // One subject gives a plain string and not a list of one; compare the two subjects of
        // book.epub above.
        addPropertyRow("one subject", "handmade.epub", Property::Keywords, QVariant(QStringLiteral("Romance")));
        addPropertyRow("no publisher", "handmade.epub", Property::Publisher, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const RecordingResult result = extract(fixture(file));
        verifyPropertyRow(result.properties());
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
    }

    void testSpineText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("paragraphs");
        // The first seven pieces come from the title page. It prints Mary Somerville too, although
        // she is not among the authors expected in testProperties_data(): the text follows the
        // page and not the roles in the metadata.
        QTest::newRow("pandoc: title page and chapters, blocks one by one")
            << "book.epub"
            << QStringList{QStringLiteral("The Clockwork Garden"), QStringLiteral("Ada Lovelace"), QStringLiteral("Charles Babbage"),
                           QStringLiteral("Mary Somerville"), QStringLiteral("Engine Press"), QStringLiteral("2019-05-04"),
                           QStringLiteral("Copyright 2019 Engine Press"), QStringLiteral("First Chapter"),
                           QStringLiteral("The gears turn slowly in the morning."), QStringLiteral("They stop at noon."),
                           QStringLiteral("Second Chapter"), QStringLiteral("A list item"), QStringLiteral("Another item")};
        // Spine entries that lead nowhere are passed over without ending the reading, so the last
        // chapter's text still arrives.
        QTest::newRow("spine order, HTML entities, no head or script, dangling spine entries skipped")
            << "handmade.epub"
            << QStringList{QStringLiteral("Chapter One"), QString::fromUtf8("It is a truth\u2014universally acknowledged."),
                           QStringLiteral("Loose text after a break"), QStringLiteral("The end.")};
    }

    void testSpineText()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, paragraphs);
        // Comparing the whole list checks the number of paragraphs, their order and where one ends
        // and the next begins.
        QCOMPARE(extract(fixture(file)).pieces, paragraphs);
    }

    void testFlagsHonoured_data()
    {
        QTest::addColumn<ExtractionResult::Flags>("flags");
        QTest::newRow("metadata only") << ExtractionResult::Flags(ExtractionResult::ExtractMetaData);
        QTest::newRow("text only") << ExtractionResult::Flags(ExtractionResult::ExtractPlainText);
        // With no flag set, both comparisons in the test expect an empty result.
        QTest::newRow("nothing") << ExtractionResult::Flags(ExtractionResult::ExtractNothing);
    }

    void testFlagsHonoured()
    {
        QFETCH(ExtractionResult::Flags, flags);
        for (const QString &file : {QStringLiteral("book.epub"), QStringLiteral("handmade.epub")}) {
            const RecordingResult result = extract(fixture(file), flags);
            // Works in both directions: the properties must be there when metadata was requested
            // and must be missing when it was not. The next line does the same for the text.
            QCOMPARE(!result.properties().isEmpty(), bool(flags & ExtractionResult::ExtractMetaData));
            QCOMPARE(!result.pieces.isEmpty(), bool(flags & ExtractionResult::ExtractPlainText));
        }
    }

    void testUnreadableInput_data()
    {
        QTest::addColumn<QByteArray>("data");
        // A row describes its file either by raw bytes or by archive entries and leaves the other
        // column empty.
        QTest::addColumn<ZipEntries>("entries");
        const QByteArray book = readFile(fixture(QStringLiteral("book.epub")));
        QTest::newRow("empty file") << QByteArray() << ZipEntries();
        QTest::newRow("garbage") << garbage(4096, 7) << ZipEntries();
        // A ZIP archive keeps its directory of entries at the end, so the first half holds data
        // without the index to it.
        QTest::newRow("cut in half") << book.left(book.size() / 2) << ZipEntries();
        QTest::newRow("zip without container") << QByteArray() << ZipEntries{{QStringLiteral("mimetype"), "application/epub+zip"}};
        // The archive and its container are sound here; only the content.opf that the container
        // names is absent.
        QTest::newRow("container naming a missing package document")
            << QByteArray() << ZipEntries{{QStringLiteral("META-INF/container.xml"), Container}};
        QTest::newRow("container that is no XML") << QByteArray() << ZipEntries{{QStringLiteral("META-INF/container.xml"), garbage(300, 3)}};
    }

    void testUnreadableInput()
    {
        QFETCH(QByteArray, data);
        QFETCH(ZipEntries, entries);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("input.epub"));
        // An empty entry list means that the raw bytes are written as they are. The row "empty
        // file" has neither, and so yields a file of zero bytes.
        QVERIFY(entries.isEmpty() ? writeFile(path, data) : writeZip(path, entries));
        const RecordingResult result = extract(path);
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.pieces.isEmpty());
        // Not even the Document type may be set, so a caller can tell a failed read from a book
        // without metadata.
        QVERIFY(result.types().isEmpty());
    }

    void testMissingFile()
    {
        const RecordingResult result = extract(fixture(QStringLiteral("missing.epub")));
        QVERIFY(result.properties().isEmpty() && result.pieces.isEmpty() && result.types().isEmpty());
    }

    void testChapterCutShortKeepsWhatWasRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.epub"));
        // ChapterTail is left out on purpose: the second paragraph, the body and the html element
        // are never closed, so the parser hits the end of the data in the middle of a paragraph.
        QVERIFY(writeZip(path, bookEntries(OpfHead + "<dc:title>Cut</dc:title>" + OpfTail, ChapterHead + "<p>Whole</p><p>Cut off")));
        const RecordingResult result = extract(path);
        QCOMPARE(checkValue(result.properties(), Property::Title, QStringLiteral("Cut")), QString());
        // Only the first piece is compared, so it stays open whether the unfinished paragraph is
        // reported as well.
        QCOMPARE(result.pieces.first(), QStringLiteral("Whole"));
    }

    void testMutatedFixtures()
    {
        QTemporaryDir dir;
        for (const QString &file : {QStringLiteral("book.epub"), QStringLiteral("handmade.epub")}) {
            const QString path = dir.filePath(QStringLiteral("mutated.epub"));
            // The damaged copies are written to the same path one after another, each replacing
            // the one before.
            for (const QByteArray &copy : mutatedCopies(readFile(fixture(file)), 100)) {
                QVERIFY(writeFile(path, copy));
                // The result is not looked at, since a damaged copy may still be partly readable.
                // What counts is that the call returns: a crash would end the test program.
                extract(path);
            }
        }
    }

    // A package document and a chapter far beyond any real size: read up to a bound, then stopped.
    void testZipBombIsBounded()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bomb.epub"));
        const int size = 96 * 1024 * 1024;
        // The title stands before the filler and the publisher after it. Finding the first without
        // the second shows that reading began and then stopped within the filler. A quarter of 96
        // MiB gives this entry a size of 24 MiB.
        const QByteArray opf = bombEntry(OpfHead + "<dc:title>Bomb</dc:title>", "<meta name=\"x\" content=\"y\"/>", "<dc:publisher>Never reached</dc:publisher>" + OpfTail, size / 4);
        const QByteArray chapter = bombEntry(ChapterHead, "<p>All work and no play</p>", ChapterTail, size);
        QVERIFY(writeZip(path, bookEntries(opf, chapter)));
        const RecordingResult result = extract(path);
        QCOMPARE(checkValue(result.properties(), Property::Title, QStringLiteral("Bomb")), QString());
        QCOMPARE(checkValue(result.properties(), Property::Publisher, QVariant()), QString());
        // The package document was cut before its spine: no chapter is known, so none is read.
        QVERIFY(result.pieces.isEmpty());
    }

    // The package document stays small here, unlike in testZipBombIsBounded(), so the spine is
    // read in full and the bound on chapter text itself is put to the test.
    void testChapterBombIsBounded()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bomb.epub"));
        const int size = 96 * 1024 * 1024;
        QByteArray spine;
        for (int i = 0; i < 1000; ++i) {
            spine += "<itemref idref=\"c\"/>"; // the same huge chapter, over and over
        }
        QByteArray opf = OpfHead + "<dc:title>Bomb</dc:title>" + OpfTail;
        // Swaps the single spine entry for 1000 references to the same chapter. Unpacked anew each
        // time, a chapter of 96 MiB would come to about 94 GiB.
        opf.replace("<itemref idref=\"c\"/>", spine);
        const QByteArray chapter = bombEntry(ChapterHead, "<p>All work and no play</p>", ChapterTail, size);
        QVERIFY(writeZip(path, bookEntries(opf, chapter)));
        const RecordingResult result = extract(path);
        // The chapter's unpacked size is handed over so that the amount of text can be judged
        // against it.
        QCOMPARE(checkBombText(result, chapter.size()), QString());
    }
    // Books made to cost gigabytes or minutes: each is read in a child limited to
    // 1 GiB, finishes without a signal, and gives exactly the text it should.
    void testHostileBooksStayBounded_data()
    {
        QTest::addColumn<QByteArray>("opf");
        QTest::addColumn<QByteArray>("chapter");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("title");

        const QByteArray opf = OpfHead + "<dc:title>Book</dc:title>" + OpfTail;
        const QByteArray chapter = ChapterHead + "<p>Kept</p>" + ChapterTail;
        // A million references of three bytes are 3 MB of input, but at 4000 characters each they
        // would expand to 4,000,000,000 characters, far beyond the child's memory limit.
        QByteArray entityOpf = OpfHead + "<dc:title>" + repeated("&a;", 1000000) + "</dc:title>" + OpfTail;
        // A document type has to stand between the XML declaration and the root element, hence the
        // insertion right before the package tag.
        entityOpf.insert(entityOpf.indexOf("<package"), BigEntity);
        QTest::newRow("entities declared in the package document: refused")
            << entityOpf << chapter << QStringList() << QString();
        // Only the chapter is lost: the package document declares no entities, so its title is
        // still expected.
        QTest::newRow("entities declared in a chapter: the chapter refused")
            << opf << QByteArray("<?xml version=\"1.0\"?>" + BigEntity + "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>"
                                 + repeated("&a;", 1000000) + "</p></body></html>")
            << QStringList() << QStringLiteral("Book");
        // The counterpart of the two rows above: a document type that declares no entities of its
        // own must not get a chapter refused. XML itself does not predefine nbsp, so the text also
        // shows that the XHTML entity is resolved.
        QTest::newRow("a chapter naming the XHTML DTD is read")
            << opf << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                                 "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\"><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"
                                 "<p>Kept&nbsp;too</p></body></html>")
            << QStringList{QStringLiteral("Kept too")} << QStringLiteral("Book");
        QByteArray spine = opf;
        // The replacement makes 100,000 references to one id, yet a single piece is expected, so
        // repeated references must not repeat the text.
        spine.replace("<itemref idref=\"c\"/>", repeated("<itemref idref=\"c\"/>", 100000));
        QTest::newRow("a spine naming its one chapter 100,000 times: read once")
            << spine << chapter << QStringList{QStringLiteral("Kept")} << QStringLiteral("Book");
        // The div elements are never closed, and the word "deep" inside them is not expected. The
        // nesting ends the reading but does not discard the paragraph that was complete before it.
        QTest::newRow("divs nested 200,000 deep after a paragraph: the paragraph kept")
            << opf << QByteArray(ChapterHead + "<p>Kept</p>" + repeated("<div>", 200000) + "deep") << QStringList{QStringLiteral("Kept")}
            << QStringLiteral("Book");
        // The breaks take 50 MB of markup at five bytes each, yet they may add neither pieces nor
        // white space to the one paragraph.
        QTest::newRow("a paragraph of ten million line breaks")
            << opf << QByteArray(ChapterHead + "<p>Kept" + repeated("<br/>", 10000000) + "</p>" + ChapterTail)
            << QStringList{QStringLiteral("Kept")} << QStringLiteral("Book");
    }

    void testHostileBooksStayBounded()
    {
        QFETCH(QByteArray, opf);
        QFETCH(QByteArray, chapter);
        QFETCH(QStringList, pieces);
        QFETCH(QString, title);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hostile.epub"));
        QVERIFY(writeZip(path, bookEntries(opf, chapter)));
        // The archive is written beforehand, so the limits apply to the reading alone. Checks
        // inside the child could not mark this test as failed, so the lambda describes a mismatch
        // in a string and returns an empty one on success.
        const QString failure = runBounded([&]() -> QString {
            const RecordingResult result = extract(path);
            if (result.pieces != pieces) {
                // The message is cut to three pieces and 200 characters, as a wrong result could
                // be enormous.
                return QStringLiteral("%1 pieces: %2").arg(result.pieces.size()).arg(result.pieces.mid(0, 3).join(QLatin1Char('|')).left(200));
            }
            // An absent title turns into an empty string, which is what the row with the refused
            // package document expects.
            if (result.properties().value(Property::Title).toString() != title) {
                return QStringLiteral("title: ") + result.properties().value(Property::Title).toString().left(200);
            }
            return QString();
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Entries that all start at one chapter's data: each costs that data's input
    // again, so together they may not take more than the file holds.
    void testOverlappingEntriesCountTheirInput()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("overlap.epub"));
        const QByteArray chapter = ChapterHead + repeated("<p>Shared</p>", 4000) + ChapterTail;
        QStringList aliases;
        QByteArray manifest;
        QByteArray spine;
        for (int i = 0; i < 2000; ++i) {
            // The 2000 names differ, and so do the ids in the manifest, so a rule that reads a
            // repeated spine reference once does not catch them.
            aliases.append(QStringLiteral("c%1.xhtml").arg(i));
            manifest += "<item id=\"c" + QByteArray::number(i) + "\" href=\"c" + QByteArray::number(i) + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
            spine += "<itemref idref=\"c" + QByteArray::number(i) + "\"/>";
        }
        const QByteArray opf = OpfHead + "<dc:title>Overlap</dc:title></metadata><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>";
        // The manifest does not list chapter.xhtml itself; the spine reaches its data only through
        // the aliases c0.xhtml to c1999.xhtml.
        const ZipEntries entries = {{QStringLiteral("chapter.xhtml"), chapter},
                                    {QStringLiteral("META-INF/container.xml"), Container},
                                    {QStringLiteral("content.opf"), opf}};
        const QByteArray zip = overlappingZip(entries, aliases);
        QVERIFY(writeFile(path, zip));
        const RecordingResult result = extract(path);
        QCOMPARE(result.properties().value(Property::Title).toString(), QStringLiteral("Overlap"));
        // At least one reading must succeed, so refusing the whole archive would not pass. The
        // message shows just the first piece.
        QVERIFY2(!result.pieces.isEmpty() && result.pieces.first() == QStringLiteral("Shared"), qPrintable(result.pieces.mid(0, 1).join(QString())));
        // The chapter's own bytes are all the input there is: it can be read only a few times.
        const int readings = result.pieces.size() / 4000;
        // One reading yields 4000 pieces, so 8000 pieces count as 2 readings, whereas following
        // all the aliases would give 2000. The chapter has about 52,000 bytes; if the archive had
        // 300,000, the division would allow 5 readings.
        QVERIFY2(readings >= 1 && readings <= zip.size() / chapter.size(), qPrintable(QString::number(readings)));
    }

    // A FIFO named like a book is not opened: opening it would wait for a writer forever.
    void testFifoIsNotOpened()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pipe.epub"));
        QVERIFY(makeFifo(path));
        // If the pipe were opened after all, the test would hang here instead of failing a
        // comparison.
        const RecordingResult result = extract(path);
        QVERIFY(result.properties().isEmpty() && result.pieces.isEmpty() && result.types().isEmpty());
    }
};

// Starts a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(EpubExtractorTest)
#include "epubextractortest.moc"
