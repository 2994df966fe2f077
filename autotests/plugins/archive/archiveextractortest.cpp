// The archive helper as a user meets it: a collection of the build tree picks
// it by the files' strict MIME type and runs it long-lived, each file handed
// over as a descriptor.

#include <velmora/extraction.h>
#include <velmora/mimeutils.h>

#include <QMimeDatabase>
#include <QTest>

using namespace Velmora;

Q_DECLARE_METATYPE(Property::Property)

namespace
{
QString fixture(const QString &name)
{
    return QStringLiteral(FIXTURE_DIR "/") + name;
}

const QString Listing = QStringLiteral("readme.txt\ndocs/notes.txt");
}

class ArchiveExtractorTest : public QObject
{
    Q_OBJECT

    ExtractorCollection m_collection;
    QMimeDatabase m_mimeDatabase;

    SimpleExtractionResult extract(const QString &path,
                                   ExtractionResult::Flags flags = ExtractionResult::ExtractEverything)
    {
        const QString mimeType = MimeUtils::strictMimeType(path, m_mimeDatabase).name();
        SimpleExtractionResult result(path, mimeType, flags);
        const QList<Extractor *> extractors = m_collection.fetchExtractors(mimeType);
        for (Extractor *extractor : extractors) {
            extractor->extract(&result);
        }
        return result;
    }

private Q_SLOTS:
    void testProperties_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Property::Property>("property");
        QTest::addColumn<QVariant>("expected"); // invalid: must not be reported

        QTest::newRow("ISO 9660 volume label as title")
            << "sample.iso" << Property::Title << QVariant(QStringLiteral("HARBOUR_DISC"));
        QTest::newRow("ZIP comment") << "sample.zip" << Property::Comment
                                     << QVariant(QStringLiteral("Built for the tests"));
        QTest::newRow("a tar has no comment") << "sample.tar" << Property::Comment << QVariant();
        QTest::newRow("comic book title")
            << "comic.cbz" << Property::Title << QVariant(QStringLiteral("The Lighthouse Keeper"));
        QTest::newRow("comic book writer as author")
            << "comic.cbz" << Property::Author << QVariant(QStringLiteral("Ada Quill"));
        QTest::newRow("comic book publisher")
            << "comic.cbz" << Property::Publisher << QVariant(QStringLiteral("Harbour Press"));
        QTest::newRow("comic book language") << "comic.cbz" << Property::Language << QVariant(QStringLiteral("en"));
        QTest::newRow("comic book year") << "comic.cbz" << Property::ReleaseYear << QVariant(2021);
        QTest::newRow("comic book date") << "comic.cbz" << Property::CreationDate
                                         << QVariant(QDateTime(QDate(2021, 6, 15), QTime(0, 0), Qt::UTC));
        QTest::newRow("comic book pages are its images, not ComicInfo.xml")
            << "comic.cbz" << Property::PageCount << QVariant(2);
        QTest::newRow("7z comic book without ComicInfo.xml: pages")
            << "comic.cb7" << Property::PageCount << QVariant(2);
        QTest::newRow("7z comic book without ComicInfo.xml: no title") << "comic.cb7" << Property::Title << QVariant();
        QTest::newRow("a plain ZIP has no page count") << "sample.zip" << Property::PageCount << QVariant();
    }

    void testProperties()
    {
        QFETCH(QString, file);
        QFETCH(Property::Property, property);
        QFETCH(QVariant, expected);
        const SimpleExtractionResult result = extract(fixture(file));
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        const QList<QVariant> values = result.properties().values(property);
        if (!expected.isValid()) {
            QVERIFY2(values.isEmpty(), qPrintable(values.value(0).toString()));
            return;
        }
        QCOMPARE(values.size(), 1);
        QVariant value = values.first();
        QVERIFY(value.convert(expected.userType()));
        QCOMPARE(value, expected);
    }

    // Every served container lists its entries as text, one a line, and is typed Archive.
    void testEntryNamesAsText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");

        QTest::newRow("tar") << "sample.tar" << Listing;
        QTest::newRow("tar with gzip") << "sample.tar.gz" << Listing;
        QTest::newRow("tar with bzip2") << "sample.tar.bz2" << Listing;
        QTest::newRow("tar with xz") << "sample.tar.xz" << Listing;
        QTest::newRow("tar with zstd") << "sample.tar.zst" << Listing;
        QTest::newRow("7z") << "sample.7z" << Listing;
        QTest::newRow("cpio") << "sample.cpio" << Listing;
        QTest::newRow("ZIP") << "sample.zip" << Listing;
        QTest::newRow("ISO 9660 without its root directory")
            << "sample.iso" << QStringLiteral("DOCS\nREADME.TXT\nDOCS/NOTES.TXT");
        QTest::newRow("comic book") << "comic.cbz" << QStringLiteral("ComicInfo.xml\n001.jpg\n002.png");
        QTest::newRow("gzip keeps the original name") << "readme.txt.gz" << QStringLiteral("readme.txt");
        QTest::newRow("bzip2 keeps no name") << "readme.txt.bz2" << QString();
        QTest::newRow("xz keeps no name") << "readme.txt.xz" << QString();
    }

    void testEntryNamesAsText()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        const SimpleExtractionResult result = extract(fixture(file));
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(result.types(), QList<Type::Type>{Type::Archive});
        QCOMPARE(result.text().trimmed(), text);
    }

    // The helper asks for the flags: without plain text asked for, no listing.
    void testNoTextUnlessAskedFor()
    {
        const SimpleExtractionResult result =
            extract(fixture(QStringLiteral("sample.zip")), ExtractionResult::ExtractMetaData);
        QCOMPARE(result.text(), QString());
        QCOMPARE(result.properties().value(Property::Comment).toString(), QStringLiteral("Built for the tests"));
    }

    // A file named as a served type that is not of it is warned about, not typed Archive.
    void testNoiseIsWarnedAbout_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mimeType");

        QTest::newRow("text as ZIP") << "noise.zip" << QStringLiteral("application/zip");
        QTest::newRow("text as gzip") << "noise.gz" << QStringLiteral("application/gzip");
        QTest::newRow("a tar is no 7z archive") << "sample.tar" << QStringLiteral("application/x-7z-compressed");
        QTest::newRow("a ZIP is no ISO image") << "sample.zip" << QStringLiteral("application/x-cd-image");
    }

    void testNoiseIsWarnedAbout()
    {
        QFETCH(QString, file);
        QFETCH(QString, mimeType);
        SimpleExtractionResult result(fixture(file), mimeType, ExtractionResult::ExtractEverything);
        const QList<Extractor *> extractors = m_collection.fetchExtractors(mimeType);
        QVERIFY(!extractors.isEmpty());
        for (Extractor *extractor : extractors) {
            extractor->extract(&result);
        }
        QVERIFY(!result.warnings().isEmpty());
        QVERIFY(result.types().isEmpty());
        QVERIFY(result.properties().isEmpty());
    }

    // Office documents and EPUB books are ZIP files too: their own extractors read
    // them, and the archive helper does not list their parts.
    void testPackagesKeepTheirExtractors_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Type::Type>("type");

        QTest::newRow("OpenDocument text") << QStringLiteral(DATA_DIR "/office/libreoffice.odt") << Type::Document;
        QTest::newRow("Office Open XML text") << QStringLiteral(DATA_DIR "/office/report.docx") << Type::Document;
        QTest::newRow("EPUB") << QStringLiteral(DATA_DIR "/epub/book.epub") << Type::Document;
    }

    void testPackagesKeepTheirExtractors()
    {
        QFETCH(QString, file);
        QFETCH(Type::Type, type);
        const SimpleExtractionResult result = extract(file);
        QVERIFY(result.types().contains(type));
        QVERIFY(!result.types().contains(Type::Archive));
        QVERIFY2(!result.text().contains(QLatin1String("META-INF"))
                     && !result.text().contains(QLatin1String("content.xml"))
                     && !result.text().contains(QLatin1String("[Content_Types].xml")),
                 qPrintable(result.text().left(200)));
    }
};

QTEST_GUILESS_MAIN(ArchiveExtractorTest)

#include "archiveextractortest.moc"
