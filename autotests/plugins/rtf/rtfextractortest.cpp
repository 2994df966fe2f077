/*
 * Loads the RTF extractor plug-in once, then extracts letter.rtf and cyrillic.rtf through it and
 * compares the properties, keywords and plain text with fixed expectations. The tests after
 * initTestCase() all go through read(), so they depend on the plug-in having been loaded. Metadata
 * and text are asked for in separate extractions, chosen by the flags.
 */
#include "plugintest.h"

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

class RtfExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    // The MIME type is fixed here, so type detection has no part in the results. Without flags
    // only metadata is asked for, so a test of the text must pass its own flag.
    SimpleExtractionResult read(const QString &file, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        return extract(fixture(file), QStringLiteral("application/rtf"), flags);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes QTest skip the remaining tests, so none of them runs without a
        // plug-in.
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("title from code page bytes", "letter.rtf", Property::Title, QStringLiteral("Grüße aus Köln"));
        row("subject", "letter.rtf", Property::Subject, QStringLiteral("Reisen"));
        row("author: \\u escape, its fallback dropped", "letter.rtf", Property::Author, QStringLiteral("Jörg Müller"));
        row("comment as description", "letter.rtf", Property::Description, QStringLiteral("Ein Entwurf"));
        row("company as publisher", "letter.rtf", Property::Publisher, QStringLiteral("Nordlicht GmbH"));
        row("generator without its semicolon", "letter.rtf", Property::Generator, QStringLiteral("Velmora Writer 2.1"));
        row("creation date, local time; the revision date ignored", "letter.rtf", Property::CreationDate,
            QDateTime(QDate(2024, 3, 10), QTime(14, 15, 30), Qt::LocalTime));
        row("pages recorded", "letter.rtf", Property::PageCount, 2);
        row("words recorded, not the markup's", "letter.rtf", Property::WordCount, 42);
        row("Cyrillic code page", "cyrillic.rtf", Property::Title, QStringLiteral("Привет"));
        // An invalid QVariant, not 0: the absence of a recorded count must stay distinct from a
        // count of zero.
        row("no words recorded", "cyrillic.rtf", Property::WordCount, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = read(file);
        verifyPropertyRow(result.properties());
        // Still reached when the row check fails, since a failed check returns only from the
        // function it stands in.
        QCOMPARE(result.warnings(), QStringList());
    }

    void testKeywords()
    {
        const QVariantList keywords = read(QStringLiteral("letter.rtf")).properties().values(Property::Keywords);
        // With exactly two entries and both words found below, neither can be a duplicate; their
        // order is left open.
        QCOMPARE(keywords.size(), 2);
        QVERIFY(keywords.contains(QStringLiteral("Reise")));
        QVERIFY(keywords.contains(QStringLiteral("Köln")));
    }

    void testText()
    {
        const QString text = read(QStringLiteral("letter.rtf"), ExtractionResult::ExtractPlainText).text();
        // simplified() turns each run of whitespace into one space, so paragraph breaks and the
        // tab are not told apart here.
        QCOMPARE(text.simplified(),
                 QStringLiteral("Erster Absatz mit fett und Tab. Preis: 5€ – Link Letzte Zeile {mit Klammern} und "
                                "Umbruch."));
        QCOMPARE(read(QStringLiteral("cyrillic.rtf"), ExtractionResult::ExtractPlainText).text().trimmed(),
                 QStringLiteral("Добрый день"));
    }
};

QTEST_GUILESS_MAIN(RtfExtractorTest)

#include "rtfextractortest.moc"
