// The iWork helper as a user meets it: a collection of the build tree picks it
// by the files' strict MIME type and runs it, one process per file, beside the
// office extractor, which types iWork files and reads those of 2009.

#include "plugintest.h"

#include <velmora/mimeutils.h>

#include <QMimeDatabase>

using namespace Velmora;
using namespace PluginTest;

class IworkExtractorTest : public QObject
{
    Q_OBJECT

    ExtractorCollection m_collection;
    QMimeDatabase m_mimeDatabase;

    SimpleExtractionResult extract(const QString &file,
                                   ExtractionResult::Flags flags = ExtractionResult::ExtractEverything)
    {
        const QString path = fixture(file);
        return extractWith(m_collection, path, MimeUtils::strictMimeType(path, m_mimeDatabase).name(), flags);
    }

private Q_SLOTS:
    void testProperties_data()
    {
        addPropertyColumns();
        addPropertyRow("a presentation's slide count", "talk.key", Property::PageCount, 2);
        addPropertyRow("a text document keeps no page count", "report.pages", Property::PageCount, QVariant());
        addPropertyRow("nor does a spreadsheet", "budget.numbers", Property::PageCount, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = extract(file);
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        verifyPropertyRow(helperValues(result.properties()));
    }

    // The text a line per paragraph, a presentation's slides (with their notes)
    // and a spreadsheet's tables in order; the kind from the office extractor,
    // by the name, where the MIME database's magic takes every one for Pages.
    void testTypesAndText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("flags");
        QTest::addColumn<Type::Type>("type");
        QTest::addColumn<QString>("text");

        const int everything = int(ExtractionResult::ExtractEverything);
        QTest::newRow("text document") << "report.pages" << everything << Type::Document
                                       << QStringLiteral("Body text\nA second paragraph\tafter a tab");
        QTest::newRow("presentation: titles and notes")
            << "talk.key" << everything << Type::Presentation << QStringLiteral("Opening\nSpeak slowly\nClosing");
        QTest::newRow("spreadsheet: a row a line, text and number cells")
            << "budget.numbers" << everything << Type::Spreadsheet << QStringLiteral("Item \tCost\nPaper \t12.5");
        QTest::newRow("no text unless asked for")
            << "talk.key" << int(ExtractionResult::ExtractMetaData) << Type::Presentation << QString();
        // The office extractor reads the 2009 format; the helper adds nothing to it.
        QTest::newRow("presentation of 2009, its text read once")
            << "../office/compressed.key" << everything << Type::Presentation
            << QStringLiteral("One Notes on One Two Notes on Two Three Notes on Three");
    }

    void testTypesAndText()
    {
        QFETCH(QString, file);
        QFETCH(int, flags);
        QFETCH(Type::Type, type);
        QFETCH(QString, text);
        const SimpleExtractionResult result = extract(file, ExtractionResult::Flags(flags));
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(result.types(), QList<Type::Type>{type});
        QCOMPARE(result.text().trimmed(), text);
    }

    void testNothingAskedForRunsNothing()
    {
        const SimpleExtractionResult result = extract(QStringLiteral("talk.key"), ExtractionResult::ExtractNothing);
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.text().isEmpty());
    }

    // A package of the format that libetonyek cannot read is warned about, never
    // an empty record; the office extractor still gives its kind.
    void testUnreadableIsWarnedAbout_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning");

        const QString refused =
            QStringLiteral("Cannot read the file: The package holds no document libetonyek can read");
        QTest::newRow("an index that is no chunk stream") << "noise.key" << refused;
        QTest::newRow("an index cut in the middle of a chunk") << "truncated.pages" << refused;
        // A fuzzer's find: libetonyek read the empty offsets through a null
        // stream and the helper died; the package is now refused before it.
        QTest::newRow("a table row naming column offsets it does not hold")
            << "empty-offsets.numbers"
            << QStringLiteral("Cannot read the file: A table of the document names cells it does not hold");
        // The second: the same tile after a damaged object header, which
        // libetonyek reads past and a strict check stopped at.
        QTest::newRow("such a row after a damaged object header")
            << "damaged-header.numbers"
            << QStringLiteral("Cannot read the file: A table of the document names cells it does not hold");
        QTest::newRow("a document whose presentation is missing")
            << "missing-presentation.key"
            << QStringLiteral("Cannot read the file: libetonyek could not read the document");
    }

    void testUnreadableIsWarnedAbout()
    {
        QFETCH(QString, file);
        QFETCH(QString, warning);
        const SimpleExtractionResult result = extract(file);
        QCOMPARE(result.warnings(), QStringList{warning});
        QCOMPARE(result.types().size(), 1);
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.text().isEmpty());
    }
};

QTEST_GUILESS_MAIN(IworkExtractorTest)

#include "iworkextractortest.moc"
