/*
 * Runs the HTML extractor plug-in on fixture pages and on pages built in memory, and checks the
 * properties, plain text, types and warnings it gives back. The plug-in is loaded once, before the
 * first test, and the tests then reach it through read() or textOf(), which take the MIME type
 * from the file name and pass on what is to be extracted. Tables of file and expected value drive
 * the fixture tests for properties and text. The built pages press on limits instead: nesting,
 * size, attributes in one tag, and content that is not HTML.
 */
#include "plugintest.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
QString mimeTypeOf(const QString &name)
{
    return name.endsWith(QLatin1String(".xhtml")) ? QStringLiteral("application/xhtml+xml")
                                                  : QStringLiteral("text/html");
}
}

class HtmlExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    // Asks for metadata alone unless told otherwise. The MIME type follows the suffix, which is
    // matched case-sensitively: "page.XHTML" would be handed in as text/html.
    SimpleExtractionResult read(const QString &path, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        return extract(path, mimeTypeOf(path), flags);
    }

    QString textOf(const QString &path)
    {
        return read(path, ExtractionResult::ExtractPlainText).text();
    }

private Q_SLOTS:
    // Qt Test runs this slot first and skips the others when it fails, so no test calls extract()
    // without a loaded plug-in.
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("title, spaces collapsed", "article.html", Property::Title, QStringLiteral("Über Brücken"));
        row("meta author, names in any case", "article.html", Property::Author, QStringLiteral("Jörg Brückner"));
        row("meta description", "article.html", Property::Description, QStringLiteral("Ein Aufsatz über Brücken"));
        row("meta generator", "article.html", Property::Generator, QStringLiteral("Handwritten 1.0"));
        row("lang of the root", "article.html", Property::Language, QStringLiteral("de"));
        row("XHTML: title", "notes.xhtml", Property::Title, QStringLiteral("Notes de voyage"));
        row("XHTML: author", "notes.xhtml", Property::Author, QStringLiteral("Léa Martin"));
        row("XHTML: xml:lang", "notes.xhtml", Property::Language, QStringLiteral("fr"));
        row("declared Latin-1 decoded", "latin1.html", Property::Title, QStringLiteral("Año nuevo"));
        row("content-language header", "latin1.html", Property::Language, QStringLiteral("es"));
        row("UTF-16 by its byte-order mark: title", "utf16.html", Property::Title, QStringLiteral("Καλημέρα"));
        row("UTF-16: lang", "utf16.html", Property::Language, QStringLiteral("el"));
        row("tag soup: title", "soup.html", Property::Title, QStringLiteral("Soup"));
        // An invalid QVariant as the expected value stands for a property the page must not have.
        row("tag soup: no author", "soup.html", Property::Author, QVariant());
        row("markup is not counted as words", "article.html", Property::WordCount, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = read(fixture(file));
        verifyPropertyRow(result.properties());
        QCOMPARE(result.warnings(), QStringList());
    }

    void testKeywords()
    {
        const QVariantList keywords =
            read(fixture(QStringLiteral("article.html"))).properties().values(Property::Keywords);
        // With the size fixed at 3, finding each of the three words also rules out extras and
        // duplicates, in whatever order values() gives them.
        QCOMPARE(keywords.size(), 3);
        for (const char *keyword : {"Brücken", "Bauwerke", "Stahl"}) {
            QVERIFY2(keywords.contains(QString::fromUtf8(keyword)), keyword);
        }
    }

    // Visible text only, a paragraph per block; scripts, styles and the head left out.
    void testText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("page") << "article.html"
                              << QStringLiteral("Brücken Die erste Brücke stand am Fluss & im Tal. Stahl Stein Ende");
        QTest::newRow("line break splits") << "notes.xhtml" << QStringLiteral("Premier jour à Lyon");
        QTest::newRow("Latin-1") << "latin1.html" << QStringLiteral("Mañana");
        QTest::newRow("UTF-16") << "utf16.html" << QStringLiteral("Κόσμε");
        QTest::newRow("tag soup") << "soup.html" << QStringLiteral("one two three four");
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        const QString text = textOf(fixture(file));
        // simplified() turns each run of white space, line breaks included, into one space: the
        // table pins the words and their order, not where the lines break.
        QCOMPARE(text.simplified(), expected);
        QVERIFY(!text.contains(QLatin1String("hidden")));
        QVERIFY(!text.contains(QLatin1String("Skript")));
        QVERIFY(!text.contains(QLatin1String("color")));
    }

    // A page nested far deeper than any real one is walked without recursion.
    void testDeepNesting()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("deep.html"));
        QByteArray page = "<html><body>";
        // Each turn opens two elements and none is closed, so the word "deep" sits 200,000 levels
        // below the body.
        for (int i = 0; i < 100000; ++i) {
            page += "<div><span>";
        }
        page += "deep</body></html>";
        QVERIFY(writeFile(path, page));
        const SimpleExtractionResult result =
            read(path, ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
    }

    // A page of tens of megabytes costs a bounded amount of memory: a parsed tree
    // would take some fifty times its size, over a gigabyte here.
    void testLargePageInBoundedMemory()
    {
#ifdef VELMORA_TEST_ASAN
        const int tags = 1 << 16; // no address-space limit under the sanitizer: only the reading is checked
#else
        // 3,145,728 tags of 8 bytes each are 24 MiB of markup around two words of text; the 65,536
        // tags of the sanitizer build are 512 KiB.
        const int tags = 3 << 20;
#endif
        const QByteArray page = "<html><body><p>first" + repeated("<br a=1>", tags) + "<p>last</body></html>";
        const QString failure = runBoundedOn(QStringLiteral("large.html"), page, [&](const QString &path) {
            const SimpleExtractionResult result = read(path, ExtractionResult::ExtractPlainText);
            return result.text().simplified() == QLatin1String("first last") ? QString() : result.text().left(80);
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The parser compares each attribute of a tag with all before it: the page is
    // read up to the tag that would cost too many comparisons, however the
    // attributes are spelt; a page of ordinary tags is read whole.
    void testCrowdedTags_data()
    {
        QTest::addColumn<QByteArray>("tags");
        QTest::addColumn<QString>("expected");
        QByteArray distinct = "<p";
        // Comparing each of 300,000 attributes with all before it would take 300,000 × 299,999 /
        // 2, about 45 billion comparisons, for this one tag.
        for (int i = 0; i < 300000; ++i) {
            distinct += " a" + QByteArray::number(i) + "=\"1\"";
        }
        QTest::newRow("distinct attributes") << distinct + ">inside</p>" << QStringLiteral("before");
        QByteArray glued = "<p ";
        // Each turn adds "a" and a number padded to 99 digits, 100 characters without a space
        // between them, so the tag holds one unbroken run of 30 million characters.
        for (int i = 0; i < 300000; ++i) {
            glued += "a" + QByteArray::number(i).rightJustified(99, '0');
        }
        QTest::newRow("names longer than the parser reads, each read as several")
            << glued + ">inside</p>" << QStringLiteral("before");
        QTest::newRow("after a script closed in its tag")
            << "<script/>" + distinct + ">inside</p>" << QStringLiteral("before");
        QTest::newRow("inside a script: its text, no tag")
            << "<script>" + distinct + "></script><p>after" << QStringLiteral("before after");
        // The attributes inside use double quotes only, so the single-quoted title runs on to the
        // last quote and the tag has just one attribute.
        QTest::newRow("in a quoted value: no tag")
            << "<p title='" + distinct + "'>after" << QStringLiteral("before after");
        QByteArray ordinary;
        // 20,000 tags of 16 attributes hold 320,000 in all, more than the crowded tag above, yet
        // each costs only 16 × 15 / 2 = 120 comparisons, 2.4 million together. A limit on
        // attributes per page would wrongly cut this one short.
        for (int i = 0; i < 20000; ++i) {
            ordinary += "<span a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 k=11 l=12 m=13 n=14 o=15 p=16></span>";
        }
        QTest::newRow("many ordinary tags") << ordinary + "<p>after" << QStringLiteral("before after");
    }

    void testCrowdedTags()
    {
        QFETCH(QByteArray, tags);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crowded.html"));
        QVERIFY(writeFile(path, "<html><body><p>before</p>" + tags + "</body></html>"));
        const SimpleExtractionResult result =
            read(path, ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QCOMPARE(result.text().simplified(), expected);
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
        // A page cut short at a crowded tag still counts as a document and gives no warning,
        // unlike the binary file in testBinaryIsRefused().
        QCOMPARE(result.warnings(), QStringList());
    }

    void testBinaryIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image.html"));
        // The length 16 is spelt out because the bytes contain NULs, at which a QByteArray made
        // from the bare literal would end. Noise fills the file up to 2048 bytes.
        QVERIFY(writeFile(path, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + garbage(2048 - 16)));
        const SimpleExtractionResult result =
            read(path, ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QCOMPARE(result.warnings().size(), 1);
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.text().isEmpty());
    }
};

QTEST_GUILESS_MAIN(HtmlExtractorTest)

#include "htmlextractortest.moc"
