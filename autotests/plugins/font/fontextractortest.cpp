// The font extractor on fonts of every served kind, made with fontTools and t1asm.

#include "plugintest.h"

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
struct Kind {
    const char *file;
    const char *mimeType;
};

// These files share one set of expected names. testNames_data() crosses them with its seven names,
// so the four entries make 28 rows and another entry would add seven. The collection and the Type
// 1 font have rows of their own because their values differ.
const Kind SfntKinds[] = {
    {"sample.ttf", "font/ttf"},
    {"sample.otf", "font/otf"},
    {"sample.woff", "font/woff"},
    {"sample.woff2", "font/woff2"},
};
}

// Feeds each font to the plug-in loaded in initTestCase() and checks one property per row, then
// checks that unsuitable input gives a warning and no properties.
class FontExtractorTest : public QObject, public PluginTest::LoadedExtractor
{
    Q_OBJECT

    SimpleExtractionResult read(const QString &file, const QString &mimeType)
    {
        // The caller states the MIME type, so a file can also be offered under a type that doesn't
        // fit it. Everything is requested, so an empty result can't be due to the flags.
        return extract(fixture(file), mimeType, ExtractionResult::ExtractEverything);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    // Every sfnt flavour gives the same names: the WOFF wrappers are unpacked.
    void testNames_data()
    {
        addPropertyColumns();
        // Comes fourth, after the file, property and expected value added by addPropertyColumns().
        // Each row below must stream its values in that order.
        QTest::addColumn<QString>("mimeType");
        const struct {
            const char *what;
            Property::Property property;
            QVariant expected;
        } names[] = {
            {"family and style as title", Property::Title, QStringLiteral("Harbour Sans Bold")},
            {"designer as author", Property::Author, QStringLiteral("Ada Quill")},
            {"manufacturer as publisher", Property::Publisher, QStringLiteral("Harbour Type Foundry")},
            {"copyright", Property::Copyright, QStringLiteral("Copyright 2024 Harbour Type Foundry")},
            {"licence", Property::License, QStringLiteral("Licensed under the SIL Open Font License 1.1")},
            {"description", Property::Description, QStringLiteral("A sans serif made for the tests")},
            {"version as generator", Property::Generator, QStringLiteral("Version 1.002")},
        };
        for (const Kind &kind : SfntKinds) {
            for (const auto &name : names) {
                QTest::addRow("%s: %s", kind.file, name.what) << QString::fromLatin1(kind.file) << int(name.property)
                                                              << name.expected << QString::fromLatin1(kind.mimeType);
            }
        }
        // Fills all four columns; addPropertyRow() can't be used here, as it takes no MIME type.
        // The arguments are ordered for reading, and the body puts them in column order.
        const auto row = [](const char *what, const char *file, const char *mimeType, Property::Property property,
                            const QVariant &expected) {
            QTest::newRow(what) << QString::fromLatin1(file) << int(property) << expected
                                << QString::fromLatin1(mimeType);
        };
        // The style is Italic here, while the single fonts above give Bold.
        row("collection: its first face speaks for it", "sample.ttc", "font/collection", Property::Title,
            QStringLiteral("Harbour Sans Italic"));
        row("collection: names of the first face", "sample.ttc", "font/collection", Property::Author,
            QStringLiteral("Ada Quill"));
        // An invalid QVariant means that no value may be reported, not even an empty one.
        row("names absent from the table are not reported", "bare.ttf", "font/ttf", Property::Author, QVariant());
        row("no licence in the table", "bare.ttf", "font/ttf", Property::License, QVariant());
        // Missing optional names must not cost the font its title.
        row("bare font: title from family and style", "bare.ttf", "font/ttf", Property::Title,
            QStringLiteral("Plain Mono Regular"));
        row("Type 1: family and weight as title", "sample.pfb", "application/x-font-type1", Property::Title,
            QStringLiteral("Harbour Serif Regular"));
        row("Type 1: notice as copyright", "sample.pfb", "application/x-font-type1", Property::Copyright,
            QStringLiteral("Copyright 2020 Harbour Type Foundry"));
        // Expected as text with its leading zeros kept, not as a number.
        row("Type 1: version as generator", "sample.pfb", "application/x-font-type1", Property::Generator,
            QStringLiteral("001.003"));
        row("Type 1: no designer", "sample.pfb", "application/x-font-type1", Property::Author, QVariant());
    }

    void testNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, mimeType);
        const SimpleExtractionResult result = read(file, mimeType);
        // Checked before the property, so a font that failed to load shows its warnings instead of
        // just a missing value.
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        verifyPropertyRow(result.properties());
    }

    // A file named as a font that is none, or a font cut short, is warned about and gives nothing.
    void testNotAFont_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mimeType");
        QTest::newRow("text as TrueType") << QStringLiteral("noise.ttf") << QStringLiteral("font/ttf");
        QTest::newRow("text as WOFF2") << QStringLiteral("noise.woff2") << QStringLiteral("font/woff2");
        // The same file passes testNames() as font/ttf, so only the stated type makes it unfit
        // here.
        QTest::newRow("a TrueType font is no Type 1 font")
            << QStringLiteral("sample.ttf") << QStringLiteral("application/x-font-type1");
    }

    void testNotAFont()
    {
        QFETCH(QString, file);
        QFETCH(QString, mimeType);
        const SimpleExtractionResult result = read(file, mimeType);
        // One warning or more will do; neither their number nor their wording is fixed.
        QVERIFY(!result.warnings().isEmpty());
        QVERIFY(result.properties().isEmpty());
    }
};

// No GUI application is created, so the test also runs without a display.
QTEST_GUILESS_MAIN(FontExtractorTest)

#include "fontextractortest.moc"
