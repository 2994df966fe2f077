#include "plugintest.h"

#include <QMimeDatabase>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

class TypesetExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    static QString mimeTypeOf(const QString &file)
    {
        // The mm memo has troff's generic name: the MIME database takes *.mm for Objective-C++.
        if (file == QLatin1String("memo.tr")) {
            return QStringLiteral("text/x-troff-mm");
        }
        return QMimeDatabase().mimeTypeForFile(fixture(file)).name();
    }

    SimpleExtractionResult read(const QString &file, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        return extract(fixture(file), mimeTypeOf(file), flags);
    }

    QString textOf(const QString &file)
    {
        return read(file, ExtractionResult::ExtractPlainText).text().simplified();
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
        row("man: name and section as title", "velmora-demo.1", Property::Title, QStringLiteral("VELMORA-DEMO(1)"));
        row("man: NAME line as description", "velmora-demo.1", Property::Description,
            QStringLiteral("velmora-demo - show what a file holds"));
        row("man: date of .TH", "velmora-demo.1", Property::CreationDate,
            QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime));
        row("man: source as publisher", "velmora-demo.1", Property::Publisher, QStringLiteral("Velmora 2.1"));
        row("man: converter named in a comment as generator", "velmora-demo.1", Property::Generator,
            QStringLiteral("help2man 1.49.3"));
        row("man: words of the text, not of the requests", "velmora-demo.1", Property::WordCount, 43);
        row("man: no author from the AUTHOR section", "velmora-demo.1", Property::Author, QVariant());
        row("mdoc: title from .Dt", "listing.7", Property::Title, QStringLiteral("LISTING(7)"));
        row("mdoc: description from .Nm and .Nd", "listing.7", Property::Description,
            QStringLiteral("listing \u2014 list what a directory holds"));
        row("mdoc: $Mdocdate$ date", "listing.7", Property::CreationDate,
            QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime));
        row("mdoc: operating system as publisher", "listing.7", Property::Publisher, QStringLiteral("Velmora 2.1"));
        row("ms: title", "notes.ms", Property::Title, QStringLiteral("Notes on Typesetting"));
        row("ms: one author per .AU", "notes.ms", Property::Author,
            list({QStringLiteral("Jane Roe"), QStringLiteral("John Doe")}));
        row("ms: abstract as description", "notes.ms", Property::Description, QStringLiteral("A short abstract."));
        row("ms: date with a comma", "notes.ms", Property::CreationDate,
            QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime));
        row("ms: no description from a heading", "overview.me", Property::Description, QVariant());
        row("mm: title", "memo.tr", Property::Title, QStringLiteral("Quarterly Memo"));
        row("mm: author from the arguments of .AU", "memo.tr", Property::Author, QStringLiteral("Jane Roe"));
        row("mm: date", "memo.tr", Property::CreationDate, QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime));
        row("me: words", "overview.me", Property::WordCount, 8);
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = read(file);
        verifyPropertyRow(result.properties());
        QCOMPARE(result.warnings(), QStringList());
    }

    void testText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("man: escapes as their characters, comments and hidden blocks left out")
            << QStringLiteral("velmora-demo.1")
            << QStringLiteral("NAME velmora-demo - show what a file holds SYNOPSIS velmora-demo [OPTION]... FILE "
                              "DESCRIPTION Reads metadata \u2014 quickly \u2014 and prints it in \u201cplain\u201d "
                              "words: caf\u00e9, M\u00fcller. See ls(1) and file. SMALL text with adjoined word. "
                              "Key Value line one line two AUTHOR Written by Jane Roe.");
        QTest::newRow("mdoc: macro names left out, flags with their dash")
            << QStringLiteral("listing.7")
            << QStringLiteral("NAME listing \u2014 list what a directory holds DESCRIPTION The listing tool prints -a "
                              "entries.");
        QTest::newRow("ms: title block and body") << QStringLiteral("notes.ms")
                                                  << QStringLiteral("Notes on Typesetting Jane Roe John Doe Velmora "
                                                                    "Project A short abstract. Introduction Body text "
                                                                    "with italics.");
        QTest::newRow("mm: headings from .H")
            << QStringLiteral("memo.tr") << QStringLiteral("Quarterly Memo Results Sales rose.");
        QTest::newRow("me: headings from .sh, tags of .ip")
            << QStringLiteral("overview.me") << QStringLiteral("Overview Text of the me document. Note Indented.");
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QCOMPARE(textOf(file), expected);
    }

    // Sources no typesetter would take whole: escapes and blocks left open, huge
    // lines. One pass over each, within the memory bound.
    void testHostileSources_data()
    {
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("troff: delimited escapes never closed")
            << QStringLiteral("text/troff") << repeated(QByteArrayLiteral("x\\h'"), 2 * 1024 * 1024);
        QTest::newRow("troff: glyph names never closed")
            << QStringLiteral("text/troff") << repeated(QByteArrayLiteral("\\[em"), 2 * 1024 * 1024);
        QTest::newRow("troff: one continued line")
            << QStringLiteral("text/troff") << repeated(QByteArrayLiteral("word \\\n"), 1024 * 1024);
        QTest::newRow("troff: a macro definition never ended")
            << QStringLiteral("text/troff") << QByteArrayLiteral(".de XX\n") + repeated("text\n", 1024 * 1024);
    }

    void testHostileSources()
    {
        QFETCH(QString, mimetype);
        QFETCH(QByteArray, source);
        const QString failure = runBoundedOn(QStringLiteral("hostile"), source, [&](const QString &path) {
            const SimpleExtractionResult result = extract(path, mimetype, ExtractionResult::ExtractEverything);
            return checkRead(result, true);
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TypesetExtractorTest)

#include "typesetextractortest.moc"
