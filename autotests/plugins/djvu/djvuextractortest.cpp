// The DjVu helper as a user meets it: a collection of the build tree picks it by
// the files' strict MIME type and runs it, one process per file.

#include "plugintest.h"

using namespace Velmora;
using namespace PluginTest;

// Unlike a test of a directly loaded plug-in, this one has no load step of its own: its slots call
// extract() straight away. Property rows go through verifyPropertyRow(), while the text, mangled
// and unreadable cases check the result themselves.
class DjvuExtractorTest : public QObject, private CollectedExtractor
{
    Q_OBJECT

private Q_SLOTS:
    void testProperties_data()
    {
        addPropertyColumns();
        addPropertyRow("pages of a bundled document", "document.djvu", Property::PageCount, 2);
        addPropertyRow("width of the first page, not the second", "document.djvu", Property::Width, 64);
        addPropertyRow("height of the first page, not the second", "document.djvu", Property::Height, 48);
        addPropertyRow("title", "document.djvu", Property::Title, QStringLiteral("Harbour Charts"));
        addPropertyRow("author", "document.djvu", Property::Author, QStringLiteral("Ada Quill"));
        addPropertyRow("subject", "document.djvu", Property::Subject, QStringLiteral("Tides of the north coast"));
        addPropertyRow("keywords", "document.djvu", Property::Keywords, QStringLiteral("sea, charts, tides"));
        // Two sources feed one property, so the expected value is a list, with the creator first.
        addPropertyRow("creator, then producer, as generator", "document.djvu", Property::Generator,
                       list({QStringLiteral("Chart Drafter 2"), QStringLiteral("cjb2")}));
        addPropertyRow("PDF-style creation date", "document.djvu", Property::CreationDate,
                       QDateTime(QDate(2021, 6, 15), QTime(10, 30), Qt::UTC));
        addPropertyRow("a single page's own metadata, lower-case keys", "photo.djvu", Property::Title,
                       QStringLiteral("Rock pool"));
        addPropertyRow("publisher", "photo.djvu", Property::Publisher, QStringLiteral("Harbour Press"));
        addPropertyRow("BibTeX year", "photo.djvu", Property::ReleaseYear, 2019);
        // The offset is in seconds: 2 * 3600 is +02:00, so 09:15 here is the same instant as 07:15
        // UTC.
        addPropertyRow("ISO creation date keeps its offset", "photo.djvu", Property::CreationDate,
                       QDateTime(QDate(2019, 8, 1), QTime(9, 15), Qt::OffsetFromUTC, 2 * 3600));
        addPropertyRow("photo page size", "photo.djvu", Property::Width, 80);
        addPropertyRow("a page without metadata has no title", "plain.djvu", Property::Title, QVariant());
        // The same fixture has a page count and lacks a width: the index tells how many pages
        // there are, but a page's size would have to come from that page's own file.
        addPropertyRow("pages of an indirect document, from its index", "indirect.djvu", Property::PageCount, 2);
        addPropertyRow("an indirect document's page files are not looked for", "indirect.djvu", Property::Width,
                       QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = extract(fixture(file));
        // Warnings are checked first, so that a failed run shows its reason instead of a puzzling
        // mismatch of values below.
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
        // Values pass through helperValues() before they are compared, here and in
        // testMangledComponent().
        verifyPropertyRow(helperValues(result.properties()));
    }

    // The text layer of every page, in page order; none unless asked for.
    void testText_data()
    {
        QTest::addColumn<QString>("file");
        // The flags travel as a plain int, which Qt's meta-type system knows without a
        // declaration; testText() turns them back into ExtractionResult::Flags.
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");

        QTest::newRow("both pages' text")
            << "document.djvu" << int(ExtractionResult::ExtractEverything) << QStringLiteral("Low tide\nFlood\ntide");
        QTest::newRow("no text unless asked for")
            << "document.djvu" << int(ExtractionResult::ExtractMetaData) << QString();
        QTest::newRow("a page without a text layer")
            << "photo.djvu" << int(ExtractionResult::ExtractEverything) << QString();
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(int, flags);
        QFETCH(QString, text);
        const SimpleExtractionResult result = extract(fixture(file), ExtractionResult::Flags(flags));
        QCOMPARE(result.text().trimmed(), text);
        // The comparison yields 1 for photo.djvu, so 2 - 1 = 1 page is expected there and 2 - 0 =
        // 2 for document.djvu. The count is checked in the row without text too, which shows that
        // leaving out the text does not cost the metadata.
        QCOMPARE(result.properties().value(Property::PageCount).toInt(), 2 - int(file == QLatin1String("photo.djvu")));
    }

    // A page whose shared annotations are mangled (a fuzzer's find: djvulibre kept
    // decoding them anew at each asking, and the helper asked forever) gives up
    // on them and reads the rest.
    void testMangledComponent()
    {
        const SimpleExtractionResult result = extract(fixture(QStringLiteral("fuzz/mangled-component.djvu")));
        // Damaged annotations count as missing metadata and not as a failed read, so no warning
        // may appear.
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        const PropertyValueMap properties = helperValues(result.properties());
        QCOMPARE(checkValue(properties, Property::PageCount, 2), QString());
        QCOMPARE(checkValue(properties, Property::Width, 64), QString());
        // The title is expected to be absent, while the page count, width and text around it must
        // still arrive.
        QCOMPARE(checkValue(properties, Property::Title, QVariant()), QString());
        QCOMPARE(result.text().trimmed(), QStringLiteral("Flood\ntide"));
    }

    // A file of the type that djvulibre cannot read is warned about, never an empty record.
    void testUnreadableIsWarnedAbout_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("text named as DjVu") << "noise.djvu";
        QTest::newRow("a document cut short") << "truncated.djvu";
    }

    void testUnreadableIsWarnedAbout()
    {
        QFETCH(QString, file);
        // The type is passed in explicitly, so the file is handled as DjVu whatever its bytes look
        // like. A failing check leaves the test function at once, so the second type is tried only
        // after the first has passed.
        for (const QString &mimeType : {QStringLiteral("image/vnd.djvu"), QStringLiteral("image/vnd.djvu+multipage")}) {
            const SimpleExtractionResult result = extract(fixture(file), mimeType);
            QVERIFY2(!result.warnings().isEmpty(), qPrintable(mimeType));
            // A warning alone is not enough: values from a half-read file must not come with it.
            QCOMPARE(checkNothing(result), QString());
        }
    }
};

// A QCoreApplication is enough for these tests, so they also run without a display.
QTEST_GUILESS_MAIN(DjvuExtractorTest)

#include "djvuextractortest.moc"
