#include "documenttestutils.h"

#include <QLoggingCategory>
#include <QTemporaryDir>

using namespace Velmora;
using namespace DocumentTest;

Q_DECLARE_METATYPE(Property::Property)
Q_DECLARE_METATYPE(ExtractionResult::Flags)

namespace
{
const QString Pdf = QStringLiteral("application/pdf");

QString fixture(const QString &name)
{
    return QStringLiteral(FIXTURE_DIR "/") + name;
}

const QStringList DocPages = {QStringLiteral("Hello from page one"), QStringLiteral("drawn second but higher\ndrawn first but lower"),
                              QStringLiteral("Last page")};
}

class PdfExtractorTest : public QObject
{
    Q_OBJECT

private:
    QPluginLoader m_loader;
    ExtractorPlugin *m_plugin = nullptr;

    RecordingResult extract(const QString &path, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText)
    {
        RecordingResult result(path, Pdf, flags);
        m_plugin->extract(&result);
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Poppler reports every repair it makes to damaged files as a debug message.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QString error;
        m_plugin = loadPlugin(m_loader, QStringLiteral("pdfextractor"), &error);
        QVERIFY2(m_plugin, qPrintable(error));
    }

    void testMimeTypesAreDeclared()
    {
        QCOMPARE(m_plugin->mimetypes(), QStringList{Pdf});
        QCOMPARE(metaDataMimeTypes(m_loader), QStringList{Pdf});
    }

    void testProperties_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Property::Property>("property");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("title") << "doc.pdf" << Property::Title << QVariant(QStringLiteral("A Study in Pages"));
        QTest::newRow("subject") << "doc.pdf" << Property::Subject << QVariant(QStringLiteral("Page order"));
        QTest::newRow("keywords as written") << "doc.pdf" << Property::Keywords << QVariant(QStringLiteral("pdf, poppler"));
        QTest::newRow("author") << "doc.pdf" << Property::Author << QVariant(QStringLiteral("Jane Doe"));
        QTest::newRow("creator, then producer") << "doc.pdf" << Property::Generator
                                                << QVariant(QVariantList{QStringLiteral("Velmora fixture script"), QStringLiteral("GPL Ghostscript 10.00.0")});
        QTest::newRow("date keeps its offset") << "doc.pdf" << Property::CreationDate
                                               << QVariant(QDateTime(QDate(2023, 11, 15), QTime(10, 30), Qt::OffsetFromUTC, 3600));
        QTest::newRow("page count counts blank pages") << "doc.pdf" << Property::PageCount << QVariant(4);
        QTest::newRow("no description") << "doc.pdf" << Property::Description << QVariant();

        QTest::newRow("date without zone is local clock time") << "plain.pdf" << Property::CreationDate
                                                               << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::LocalTime));
        QTest::newRow("no author") << "plain.pdf" << Property::Author << QVariant();
        QTest::newRow("producer alone") << "plain.pdf" << Property::Generator << QVariant(QStringLiteral("GPL Ghostscript 10.00.0"));
        QTest::newRow("one page") << "plain.pdf" << Property::PageCount << QVariant(1);
        QTest::newRow("Z with a zero offset is UTC") << "utc.pdf" << Property::CreationDate
                                                     << QVariant(QDateTime(QDate(2020, 2, 29), QTime(23, 59, 59), Qt::UTC));

        QTest::newRow("owner password only: title") << "restricted.pdf" << Property::Title << QVariant(QStringLiteral("A Study in Pages"));
        QTest::newRow("owner password only: page count") << "restricted.pdf" << Property::PageCount << QVariant(4);
        QTest::newRow("user password: no title") << "locked.pdf" << Property::Title << QVariant();
        QTest::newRow("user password: no page count") << "locked.pdf" << Property::PageCount << QVariant();
    }

    void testProperties()
    {
        QFETCH(QString, file);
        QFETCH(Property::Property, property);
        QFETCH(QVariant, expected);
        const RecordingResult result = extract(fixture(file));
        QString message;
        QVERIFY2(checkProperty(result.properties(), property, expected, &message), qPrintable(message));
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
    }

    void testPageText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("one piece per page with text, lines in reading order") << "doc.pdf" << DocPages;
        QTest::newRow("owner password only: the text is readable") << "restricted.pdf" << DocPages;
        QTest::newRow("user password: no text") << "locked.pdf" << QStringList();
        QTest::newRow("a blank page gives no piece") << "utc.pdf" << QStringList();
    }

    void testPageText()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, pages);
        QCOMPARE(extract(fixture(file)).pieces, pages);
    }

    void testFlagsHonoured_data()
    {
        QTest::addColumn<ExtractionResult::Flags>("flags");
        QTest::newRow("metadata only") << ExtractionResult::Flags(ExtractionResult::ExtractMetaData);
        QTest::newRow("text only") << ExtractionResult::Flags(ExtractionResult::ExtractPlainText);
        QTest::newRow("nothing") << ExtractionResult::Flags(ExtractionResult::ExtractNothing);
    }

    void testFlagsHonoured()
    {
        QFETCH(ExtractionResult::Flags, flags);
        const RecordingResult result = extract(fixture(QStringLiteral("doc.pdf")), flags);
        QCOMPARE(!result.properties().isEmpty(), bool(flags & ExtractionResult::ExtractMetaData));
        QCOMPARE(!result.pieces.isEmpty(), bool(flags & ExtractionResult::ExtractPlainText));
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
    }

    void testUnreadableInput_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("garbage") << garbage(4096, 5);
        QTest::newRow("header alone") << QByteArray("%PDF-1.7\n");
    }

    void testUnreadableInput()
    {
        QFETCH(QByteArray, data);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("input.pdf"));
        QVERIFY(writeFile(path, data));
        const RecordingResult result = extract(path);
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.pieces.isEmpty());
        QVERIFY(result.types().isEmpty());
    }

    void testMissingFile()
    {
        const RecordingResult result = extract(fixture(QStringLiteral("missing.pdf")));
        QVERIFY(result.properties().isEmpty() && result.pieces.isEmpty() && result.types().isEmpty());
    }

    // Poppler rebuilds a damaged cross-reference table; what it recovers is reported.
    void testTruncatedCopiesReturn()
    {
        QTemporaryDir dir;
        const QByteArray original = readFile(fixture(QStringLiteral("doc.pdf")));
        for (int length : {original.size() - 1, original.size() - 200, original.size() / 2, 64}) {
            const QString path = dir.filePath(QStringLiteral("cut.pdf"));
            QVERIFY(writeFile(path, original.left(length)));
            extract(path);
        }
    }

    void testMutatedFixtures()
    {
        QTemporaryDir dir;
        for (const QString &file : {QStringLiteral("doc.pdf"), QStringLiteral("restricted.pdf")}) {
            const QByteArray original = readFile(fixture(file));
            for (quint32 seed = 1; seed <= 60; ++seed) {
                const QString path = dir.filePath(QStringLiteral("mutated.pdf"));
                QVERIFY(writeFile(path, mutated(original, seed, 1 + int(seed % 8))));
                extract(path);
            }
        }
    }

    void testFileIsNotWritten()
    {
        const QString path = fixture(QStringLiteral("restricted.pdf"));
        const QByteArray before = readFile(path);
        const QDateTime modified = QFileInfo(path).lastModified();
        extract(path);
        QCOMPARE(readFile(path), before);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
    }
};

QTEST_GUILESS_MAIN(PdfExtractorTest)
#include "pdfextractortest.moc"
