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
    SimpleExtractionResult read(const QString &path, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        return extract(path, mimeTypeOf(path), flags);
    }

    QString textOf(const QString &path)
    {
        return read(path, ExtractionResult::ExtractPlainText).text();
    }

private Q_SLOTS:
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
        row("tag soup: title", "soup.html", Property::Title, QStringLiteral("Soup"));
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
        QTest::newRow("tag soup") << "soup.html" << QStringLiteral("one two three four");
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        const QString text = textOf(fixture(file));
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
        for (int i = 0; i < 100000; ++i) {
            page += "<div><span>";
        }
        page += "deep</body></html>";
        QVERIFY(writeFile(path, page));
        const SimpleExtractionResult result =
            read(path, ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
    }

    void testBinaryIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image.html"));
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
