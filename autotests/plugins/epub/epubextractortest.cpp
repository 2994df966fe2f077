#include "documenttestutils.h"
#include "ziptestutils.h"

#include <QTemporaryDir>

using namespace Velmora;
using namespace DocumentTest;

Q_DECLARE_METATYPE(Property::Property)
Q_DECLARE_METATYPE(ExtractionResult::Flags)

namespace
{
const QString Epub = QStringLiteral("application/epub+zip");

const QByteArray Container = "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
                             "<rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
const QByteArray OpfHead = "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                           "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
const QByteArray OpfTail = "</metadata><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
                           "<spine><itemref idref=\"c\"/></spine></package>";
const QByteArray ChapterHead = "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>";
const QByteArray ChapterTail = "</body></html>";

ZipEntries bookEntries(const QByteArray &opf, const QByteArray &chapter)
{
    return {{QStringLiteral("mimetype"), "application/epub+zip"},
            {QStringLiteral("META-INF/container.xml"), Container},
            {QStringLiteral("content.opf"), opf},
            {QStringLiteral("c.xhtml"), chapter}};
}
}

class EpubExtractorTest : public QObject
{
    Q_OBJECT

private:
    QPluginLoader m_loader;
    ExtractorPlugin *m_plugin = nullptr;

    RecordingResult extract(const QString &path, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText)
    {
        RecordingResult result(path, Epub, flags);
        m_plugin->extract(&result);
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        m_plugin = loadPlugin(m_loader, QStringLiteral("epubextractor"), &error);
        QVERIFY2(m_plugin, qPrintable(error));
    }

    void testMimeTypesAreDeclared()
    {
        QCOMPARE(m_plugin->mimetypes(), QStringList{Epub});
    }

    void testProperties_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Property::Property>("property");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("title") << "book.epub" << Property::Title << QVariant(QStringLiteral("The Clockwork Garden"));
        QTest::newRow("authors, not the editor") << "book.epub" << Property::Author
                                                 << list({QStringLiteral("Ada Lovelace"), QStringLiteral("Charles Babbage")});
        QTest::newRow("publisher") << "book.epub" << Property::Publisher << QVariant(QStringLiteral("Engine Press"));
        QTest::newRow("description") << "book.epub" << Property::Description << QVariant(QStringLiteral("Two short chapters about gears."));
        QTest::newRow("subjects as keywords") << "book.epub" << Property::Keywords << list({QStringLiteral("Gears"), QStringLiteral("Gardens")});
        QTest::newRow("language") << "book.epub" << Property::Language << QVariant(QStringLiteral("en-GB"));
        QTest::newRow("a date alone is local midnight") << "book.epub" << Property::CreationDate
                                                        << QVariant(QDateTime(QDate(2019, 5, 4), QTime(0, 0), Qt::LocalTime));
        QTest::newRow("a day-first date alone is local midnight too") << "dotted.epub" << Property::CreationDate
                                                                     << QVariant(QDateTime(QDate(2015, 9, 22), QTime(0, 0), Qt::LocalTime));
        QTest::newRow("rights as copyright") << "book.epub" << Property::Copyright << QVariant(QStringLiteral("Copyright 2019 Engine Press"));
        QTest::newRow("no licence given") << "book.epub" << Property::License << QVariant();
        QTest::newRow("no subject property") << "book.epub" << Property::Subject << QVariant();

        QTest::newRow("first title only") << "handmade.epub" << Property::Title << QVariant(QStringLiteral("Pride and Gears"));
        QTest::newRow("author by attribute role, not the illustrator") << "handmade.epub" << Property::Author << QVariant(QStringLiteral("Jane Austen"));
        QTest::newRow("creation event wins, with its offset") << "handmade.epub" << Property::CreationDate
                                                              << QVariant(QDateTime(QDate(2010, 7, 1), QTime(12, 0), Qt::OffsetFromUTC, 19800));
        QTest::newRow("licence") << "handmade.epub" << Property::License << QVariant(QStringLiteral("CC0-1.0"));
        QTest::newRow("one subject") << "handmade.epub" << Property::Keywords << QVariant(QStringLiteral("Romance"));
        QTest::newRow("no publisher") << "handmade.epub" << Property::Publisher << QVariant();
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

    void testSpineText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("paragraphs");
        QTest::newRow("pandoc: title page and chapters, blocks one by one")
            << "book.epub"
            << QStringList{QStringLiteral("The Clockwork Garden"), QStringLiteral("Ada Lovelace"), QStringLiteral("Charles Babbage"),
                           QStringLiteral("Mary Somerville"), QStringLiteral("Engine Press"), QStringLiteral("2019-05-04"),
                           QStringLiteral("Copyright 2019 Engine Press"), QStringLiteral("First Chapter"),
                           QStringLiteral("The gears turn slowly in the morning."), QStringLiteral("They stop at noon."),
                           QStringLiteral("Second Chapter"), QStringLiteral("A list item"), QStringLiteral("Another item")};
        QTest::newRow("spine order, HTML entities, no head or script, dangling spine entries skipped")
            << "handmade.epub"
            << QStringList{QStringLiteral("Chapter One"), QString::fromUtf8("It is a truth\u2014universally acknowledged."),
                           QStringLiteral("Loose text after a break"), QStringLiteral("The end.")};
    }

    void testSpineText()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, paragraphs);
        QCOMPARE(extract(fixture(file)).pieces, paragraphs);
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
        for (const QString &file : {QStringLiteral("book.epub"), QStringLiteral("handmade.epub")}) {
            const RecordingResult result = extract(fixture(file), flags);
            QCOMPARE(!result.properties().isEmpty(), bool(flags & ExtractionResult::ExtractMetaData));
            QCOMPARE(!result.pieces.isEmpty(), bool(flags & ExtractionResult::ExtractPlainText));
        }
    }

    void testUnreadableInput_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<ZipEntries>("entries");
        const QByteArray book = readFile(fixture(QStringLiteral("book.epub")));
        QTest::newRow("empty file") << QByteArray() << ZipEntries();
        QTest::newRow("garbage") << garbage(4096, 7) << ZipEntries();
        QTest::newRow("cut in half") << book.left(book.size() / 2) << ZipEntries();
        QTest::newRow("zip without container") << QByteArray() << ZipEntries{{QStringLiteral("mimetype"), "application/epub+zip"}};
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
        QVERIFY(entries.isEmpty() ? writeFile(path, data) : writeZip(path, entries));
        const RecordingResult result = extract(path);
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.pieces.isEmpty());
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
        QVERIFY(writeZip(path, bookEntries(OpfHead + "<dc:title>Cut</dc:title>" + OpfTail, ChapterHead + "<p>Whole</p><p>Cut off")));
        const RecordingResult result = extract(path);
        QString message;
        QVERIFY2(checkProperty(result.properties(), Property::Title, QStringLiteral("Cut"), &message), qPrintable(message));
        QCOMPARE(result.pieces.first(), QStringLiteral("Whole"));
    }

    void testMutatedFixtures()
    {
        QTemporaryDir dir;
        for (const QString &file : {QStringLiteral("book.epub"), QStringLiteral("handmade.epub")}) {
            const QByteArray original = readFile(fixture(file));
            for (quint32 seed = 1; seed <= 100; ++seed) {
                const QString path = dir.filePath(QStringLiteral("mutated.epub"));
                QVERIFY(writeFile(path, mutated(original, seed, 1 + int(seed % 8))));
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
        const QByteArray opf = bombEntry(OpfHead + "<dc:title>Bomb</dc:title>", "<meta name=\"x\" content=\"y\"/>", "<dc:publisher>Never reached</dc:publisher>" + OpfTail, size / 4);
        const QByteArray chapter = bombEntry(ChapterHead, "<p>All work and no play</p>", ChapterTail, size);
        QVERIFY(writeZip(path, bookEntries(opf, chapter)));
        const RecordingResult result = extract(path);
        QString message;
        QVERIFY2(checkProperty(result.properties(), Property::Title, QStringLiteral("Bomb"), &message), qPrintable(message));
        QVERIFY2(checkProperty(result.properties(), Property::Publisher, QVariant(), &message), qPrintable(message));
        // The package document was cut before its spine: no chapter is known, so none is read.
        QVERIFY(result.pieces.isEmpty());
    }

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
        opf.replace("<itemref idref=\"c\"/>", spine);
        const QByteArray chapter = bombEntry(ChapterHead, "<p>All work and no play</p>", ChapterTail, size);
        QVERIFY(writeZip(path, bookEntries(opf, chapter)));
        const RecordingResult result = extract(path);
        QVERIFY(!result.pieces.isEmpty());
        QCOMPARE(result.pieces.first(), QStringLiteral("All work and no play"));
        QVERIFY2(result.text().size() < chapter.size() / 4, qPrintable(QString::number(result.text().size())));
    }
};

QTEST_GUILESS_MAIN(EpubExtractorTest)
#include "epubextractortest.moc"
