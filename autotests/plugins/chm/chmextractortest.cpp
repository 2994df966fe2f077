// The compiled HTML help helper as a user meets it: a collection of the build
// tree picks it by the files' strict MIME type and runs it, one process per file.

#include "plugintest.h"

using namespace Velmora;
using namespace PluginTest;

namespace
{
const QString Chm = QStringLiteral("application/vnd.ms-htmlhelp");
}

class ChmExtractorTest : public QObject, private CollectedExtractor
{
    Q_OBJECT

    SimpleExtractionResult read(const QString &file,
                                ExtractionResult::Flags flags = ExtractionResult::ExtractEverything)
    {
        return extract(fixture(file), Chm, flags);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(strictMimeType(fixture(QStringLiteral("book.chm"))), Chm);
    }

    void testProperties_data()
    {
        addPropertyColumns();
        addPropertyRow("the title of the system file, not of a page", "book.chm", Property::Title,
                       QStringLiteral("Harbour Handbook"));
        addPropertyRow("the compiler as generator", "book.chm", Property::Generator,
                       QStringLiteral("HHA Version 4.74.8702"));
        addPropertyRow("without one, the default page's title", "untitled.chm", Property::Title,
                       QStringLiteral("Chart Room"));
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = read(file);
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
        verifyPropertyRow(helperValues(result.properties()));
    }

    // The pages' visible text, a line per block: no script, style or head, entities
    // and a page's own charset decoded.
    void testText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");

        QTest::newRow("both pages") << "book.chm" << int(ExtractionResult::ExtractEverything)
                                    << QStringLiteral("Welcome\nThe harbour opens at dawn.\n"
                                                      "Low water at noon & high water at six \u2013 caf\u00e9 open.");
        QTest::newRow("no text unless asked for") << "book.chm" << int(ExtractionResult::ExtractMetaData) << QString();
        QTest::newRow("a page named .htm")
            << "untitled.chm" << int(ExtractionResult::ExtractEverything) << QStringLiteral("Charts are kept here.");
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(int, flags);
        QFETCH(QString, text);
        const SimpleExtractionResult result = read(file, ExtractionResult::Flags(flags));
        QCOMPARE(result.text().trimmed(), text);
    }

    // A reset table giving compressed blocks no length (a fuzzer's find: chmlib
    // divided by it, and the helper died of the arithmetic fault): what is stored
    // uncompressed is read, the compressed pages are not.
    void testCompressionWithoutBlocks()
    {
        const SimpleExtractionResult result = read(QStringLiteral("fuzz/zero-block-length.chm"));
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(checkValue(result.properties(), Property::Title, QStringLiteral("Harbour Handbook")), QString());
        QCOMPARE(result.text(), QString());
    }

    // A file of the type that chmlib cannot read is warned about, never an empty
    // record: refused by the reader itself where its headers show the fault
    // before chmlib trips on it, else (chmlib's own faults) by the helper's end.
    void testUnreadableIsWarnedAbout_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning");

        const QString refused = QStringLiteral("Cannot read the file: ");
        const QString ended = QStringLiteral("The extractor's helper program failed");
        QTest::newRow("text named as a help file") << "noise.chm" << refused;
        QTest::newRow("whole headers, the directory cut off") << "truncated.chm" << refused;
        // Fuzzers' finds. chmlib allocated the 1.6 GB block a directory header
        // claims before reading any of it, and followed a listing chunk naming
        // itself as the next one forever.
        QTest::newRow("a directory block larger than the file") << "fuzz/huge-directory-block.chm" << refused;
        QTest::newRow("a listing chunk followed by itself") << "fuzz/looping-listing.chm" << refused;
        // chmlib dereferences a decompressor it never made, and divides by 0
        // while opening another file: the confined helper ends, nothing else.
        QTest::newRow("compressed data without a decompressor") << "fuzz/lzx-without-state.chm" << ended;
        QTest::newRow("a division by 0 on opening") << "fuzz/divide-on-open.chm" << ended;
    }

    void testUnreadableIsWarnedAbout()
    {
        QFETCH(QString, file);
        QFETCH(QString, warning);
        const SimpleExtractionResult result = read(file);
        QCOMPARE(checkNothing(result), QString());
#ifdef VELMORA_TEST_ASAN
        // AddressSanitizer ends a faulting helper with an exit status instead of
        // the signal, and a one-shot helper that ends without an answer adds nothing.
        if (warning.startsWith(QLatin1String("The extractor's"))) {
            QCOMPARE(result.warnings(), QStringList());
            return;
        }
#endif
        QCOMPARE(result.warnings().size(), 1);
        QVERIFY2(result.warnings().first().startsWith(warning), qPrintable(result.warnings().first()));
    }
};

QTEST_GUILESS_MAIN(ChmExtractorTest)

#include "chmextractortest.moc"
