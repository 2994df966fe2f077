// The archive helper as a user meets it: a collection of the build tree picks
// it by the files' strict MIME type and runs it long-lived, each file handed
// over as a descriptor.

#include "plugintest.h"

#include <velmora/extraction.h>
#include <velmora/mimeutils.h>

#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// Shared by the tar, 7z, cpio and ZIP rows, so those fixtures must hold the same two entries in
// the same order. There is no line break at the end because the tests trim the text before they
// compare it.
const QString Listing = QStringLiteral("readme.txt\ndocs/notes.txt");
}

// extract() is called with a path and no MIME type, so the file itself decides which extractor
// reads it. testNoiseIsWarnedAbout() goes round that through m_collection, since it needs a type
// that does not fit the content.
class ArchiveExtractorTest : public QObject, private CollectedExtractor
{
    Q_OBJECT

private Q_SLOTS:
    void testProperties_data()
    {
        // As the helper answers in JSON: numbers as doubles, dates as ISO 8601 text.
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("ISO 9660 volume label as title", "sample.iso", Property::Title, QStringLiteral("HARBOUR_DISC"));
        row("ZIP comment", "sample.zip", Property::Comment, QStringLiteral("Built for the tests"));
        row("a tar has no comment", "sample.tar", Property::Comment, QVariant());
        row("comic book title", "comic.cbz", Property::Title, QStringLiteral("The Lighthouse Keeper"));
        row("comic book writer as author", "comic.cbz", Property::Author, QStringLiteral("Ada Quill"));
        row("comic book publisher", "comic.cbz", Property::Publisher, QStringLiteral("Harbour Press"));
        row("comic book language", "comic.cbz", Property::Language, QStringLiteral("en"));
        row("comic book year", "comic.cbz", Property::ReleaseYear, 2021.0);
        // Compared as text, so the form counts as well as the day: midnight written out, with the
        // Z of UTC.
        row("comic book date", "comic.cbz", Property::CreationDate, QStringLiteral("2021-06-15T00:00:00Z"));
        // The listing test finds three entries in this file, ComicInfo.xml, 001.jpg and 002.png;
        // two of them are images, which gives 2.0.
        row("comic book pages are its images, not ComicInfo.xml", "comic.cbz", Property::PageCount, 2.0);
        row("7z comic book without ComicInfo.xml: pages", "comic.cb7", Property::PageCount, 2.0);
        row("7z comic book without ComicInfo.xml: no title", "comic.cb7", Property::Title, QVariant());
        // The count must be missing, not zero, for an archive that is no comic book.
        row("a plain ZIP has no page count", "sample.zip", Property::PageCount, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = extract(fixture(file));
        // Rows that expect no value need this check too: it tells a property the file lacks from a
        // file that could not be read.
        QCOMPARE(checkWarnings(result, 0), QString());
        verifyPropertyRow(result.properties());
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
        // Directories are listed as entries here, so DOCS has a line of its own before the file
        // inside it.
        QTest::newRow("ISO 9660 without its root directory")
            << "sample.iso" << QStringLiteral("DOCS\nREADME.TXT\nDOCS/NOTES.TXT");
        QTest::newRow("comic book") << "comic.cbz" << QStringLiteral("ComicInfo.xml\n001.jpg\n002.png");
        // The name comes from the gzip header. The same file copied to paper.pdf.gz in
        // testKindsOfServedTypes() still lists readme.txt.
        QTest::newRow("gzip keeps the original name") << "readme.txt.gz" << QStringLiteral("readme.txt");
        // The text must be empty, with no name made up from that of the compressed file.
        QTest::newRow("bzip2 keeps no name") << "readme.txt.bz2" << QString();
        QTest::newRow("xz keeps no name") << "readme.txt.xz" << QString();
    }

    void testEntryNamesAsText()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        const SimpleExtractionResult result = extract(fixture(file));
        QCOMPARE(checkWarnings(result, 0), QString());
        QCOMPARE(result.types(), QList<Type::Type>{Type::Archive});
        // Only the ends are trimmed, so the order of the names and the line breaks between them do
        // count.
        QCOMPARE(result.text().trimmed(), text);
    }

    // A type that is a kind of a served one, and has no reader of its own, is read
    // as that served type: a compressed PDF file as gzip, a Java archive as ZIP.
    void testKindsOfServedTypes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("text");

        // The content is an ordinary gzip fixture; the new name alone makes it a compressed PDF
        // file to the MIME database.
        QTest::newRow("compressed PDF") << "readme.txt.gz"
                                        << "paper.pdf.gz"
                                        << "application/x-gzpdf" << QStringLiteral("readme.txt");
        QTest::newRow("compressed DVI") << "readme.txt.gz"
                                        << "thesis.dvi.gz"
                                        << "application/x-gzdvi" << QStringLiteral("readme.txt");
        QTest::newRow("Java archive") << "sample.zip"
                                      << "tool.jar"
                                      << "application/x-java-archive" << Listing;
        QTest::newRow("comic book as tar") << "sample.tar"
                                           << "comic.cbt"
                                           << "application/x-cbt" << Listing;
    }

    void testKindsOfServedTypes()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QString, mimeType);
        QFETCH(QString, text);
        // A new directory for each row, removed at its end; QFile::copy() does not overwrite, so a
        // leftover file would make it fail.
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(QFile::copy(fixture(file), path));
        // Checks the assumption of the row first: if the MIME database gives the name another
        // type, the row fails here and not with a puzzling result from the helper.
        QCOMPARE(strictMimeType(path), mimeType);

        const SimpleExtractionResult result = extract(path);
        QCOMPARE(checkWarnings(result, 0), QString());
        QCOMPARE(result.types(), QList<Type::Type>{Type::Archive});
        QCOMPARE(result.text().trimmed(), text);
    }

    // The helper asks for the flags: without plain text asked for, no listing.
    void testNoTextUnlessAskedFor()
    {
        // Elsewhere extract() is called without flags and does return the listing, so metadata
        // alone has to be asked for explicitly.
        const SimpleExtractionResult result =
            extract(fixture(QStringLiteral("sample.zip")), ExtractionResult::ExtractMetaData);
        QCOMPARE(result.text(), QString());
        // The comment is still there, so the missing listing is due to the flags and not to a
        // failed read.
        QCOMPARE(result.properties().value(Property::Comment).toString(), QStringLiteral("Built for the tests"));
    }

    // A file named as a served type that is not of it is warned about, not typed Archive.
    void testNoiseIsWarnedAbout_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mimeType");

        QTest::newRow("text as ZIP") << "noise.zip" << QStringLiteral("application/zip");
        QTest::newRow("text as gzip") << "noise.gz" << QStringLiteral("application/gzip");
        // This row and the next use intact archives of another kind: the helper has to keep to the
        // type it is told, even where it could read the content as something else.
        QTest::newRow("a tar is no 7z archive") << "sample.tar" << QStringLiteral("application/x-7z-compressed");
        QTest::newRow("a ZIP is no ISO image") << "sample.zip" << QStringLiteral("application/x-cd-image");
    }

    void testNoiseIsWarnedAbout()
    {
        QFETCH(QString, file);
        QFETCH(QString, mimeType);
        // Built by hand, because extract() would go by the file and find the true type of
        // sample.tar.
        SimpleExtractionResult result(fixture(file), mimeType, ExtractionResult::ExtractEverything);
        const QList<Extractor *> extractors = m_collection.fetchExtractors(mimeType);
        // With no extractor the loop would do nothing, and the check after it would say nothing
        // about the helper.
        QVERIFY(!extractors.isEmpty());
        for (Extractor *extractor : extractors) {
            // The extractors found all write into the one result, so the final check covers them
            // together.
            extractor->extract(&result);
        }
        QCOMPARE(checkUnreadable(result), QString());
    }

    // Office documents, EPUB and zipped FictionBook books are ZIP files too, and
    // compressed drawings and PostScript programs gzip streams: their own
    // extractors read them, and the archive helper does not list their parts.
    void testPackagesKeepTheirExtractors_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Type::Type>("type");

        // DATA_DIR must be a string literal, since it is joined to the path at compile time. These
        // files belong to other plug-ins' fixtures, so fixture() is not used for them.
        QTest::newRow("OpenDocument text") << QStringLiteral(DATA_DIR "/office/libreoffice.odt") << Type::Document;
        QTest::newRow("Office Open XML text") << QStringLiteral(DATA_DIR "/office/report.docx") << Type::Document;
        QTest::newRow("EPUB") << QStringLiteral(DATA_DIR "/epub/book.epub") << Type::Document;
        QTest::newRow("zipped FictionBook") << QStringLiteral(DATA_DIR "/fictionbook/book.fb2.zip") << Type::Document;
        QTest::newRow("compressed SVG") << QStringLiteral(DATA_DIR "/svg/drawing.svgz") << Type::Image;
        QTest::newRow("compressed PostScript") << QStringLiteral(DATA_DIR "/postscript/atend.ps.gz") << Type::Document;
        QTest::newRow("compressed EPS") << QStringLiteral(DATA_DIR "/postscript/binary.eps.gz") << Type::Document;
    }

    void testPackagesKeepTheirExtractors()
    {
        QFETCH(QString, file);
        QFETCH(Type::Type, type);
        const SimpleExtractionResult result = extract(file);
        QCOMPARE(checkWarnings(result, 0), QString());
        // contains() allows the extractor to report further types; Archive is ruled out
        // separately.
        QVERIFY(result.types().contains(type));
        QVERIFY(!result.types().contains(Type::Archive));
        // Names of parts found in EPUB, OpenDocument and Office Open XML packages. One of them in
        // the text would mean that the helper had added its listing to the document's own text.
        // The message is cut to 200 characters to stay readable.
        QVERIFY2(!result.text().contains(QLatin1String("META-INF"))
                     && !result.text().contains(QLatin1String("content.xml"))
                     && !result.text().contains(QLatin1String("[Content_Types].xml")),
                 qPrintable(result.text().left(200)));
    }
};

QTEST_GUILESS_MAIN(ArchiveExtractorTest)

#include "archiveextractortest.moc"
