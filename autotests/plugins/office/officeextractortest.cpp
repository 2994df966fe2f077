/*
 * Runs an office-document extractor plug-in against fixture files and against packages built in
 * memory, and checks what it reports: properties, document types and pieces of text. Qt Test pairs
 * a function ending in _data, which fills a table of rows, with the function of the same name
 * without that ending, which runs once per row. The plug-in is loaded once before the tests, which
 * then call it through one extract() wrapper that returns a recording of what was reported. The
 * first half pins down exact results for well-formed files; the second feeds in damaged, oversized
 * and hostile input, where bounds and a normal return matter more than content.
 */
#include "documentreport.h"
#include "plugintest.h"
#include "shared/zippackage/ziptestutils.h"

#include <QMimeDatabase>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Velmora;
using namespace PluginTest;

// QFETCH and addColumn carry column values in QVariant, which needs these types registered. The
// macro specialises a Qt template, so it has to stand at global scope and before the first use of
// the type as a column.
Q_DECLARE_METATYPE(Property::Property)
Q_DECLARE_METATYPE(Type::Type)
Q_DECLARE_METATYPE(ExtractionResult::Flags)
Q_DECLARE_METATYPE(PluginTest::ZipEntries)

namespace
{
// Handed to the plug-in as the claimed type of a file. Several rows below pass a type that does
// not fit the file on purpose, so a constant here says what is claimed, not what the file holds.
const QString Odt = QStringLiteral("application/vnd.oasis.opendocument.text");
const QString Ods = QStringLiteral("application/vnd.oasis.opendocument.spreadsheet");
const QString Odp = QStringLiteral("application/vnd.oasis.opendocument.presentation");
const QString Odg = QStringLiteral("application/vnd.oasis.opendocument.graphics");
const QString Fodt = QStringLiteral("application/vnd.oasis.opendocument.text-flat-xml");
const QString Docx = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document");
const QString Xlsx = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
const QString Pptx = QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation");

// Pasted into the root start tag of the ODF parts built below. A prefix used in a part but not
// declared here is a namespace error in XML, and a reader would stop there instead of at the point
// under test. There is no trailing space, so the closing bracket of the tag can follow directly.
const QByteArray OdfNamespaces = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                                 "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
                                 "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                 "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"";

// The mimetype entry goes first, as the ODF package format asks. Both arguments are stored byte
// for byte, so a test can pass XML that breaks off in the middle while the ZIP around it stays
// whole.
ZipEntries odtEntries(const QByteArray &meta, const QByteArray &content)
{
    return {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
            {QStringLiteral("meta.xml"), meta},
            {QStringLiteral("content.xml"), content}};
}

// content.xml with @p text in its body; @p prolog goes between the XML declaration and the root.
QByteArray odtContent(const QByteArray &text, const QByteArray &prolog = QByteArray())
{
    // An XML declaration is legal only at the very start and a document type only ahead of the
    // root, which leaves this one place for the prolog. The text is not escaped: callers pass
    // markup and entity references in it, and may even leave elements open.
    return "<?xml version=\"1.0\"?>" + prolog + "<office:document-content " + OdfNamespaces + "><office:body><office:text>" + text
        + "</office:text></office:body></office:document-content>";
}

// The smallest package in which the body can be found: the officeDocument relationship in
// _rels/.rels leads to word/document.xml. The body goes in unescaped, and the prolog sits between
// declaration and root for the same reason as in odtContent().
ZipEntries docxEntries(const QByteArray &body, const QByteArray &prolog = QByteArray())
{
    return {{QStringLiteral("[Content_Types].xml"), "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {QStringLiteral("_rels/.rels"),
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
             "</Relationships>"},
            {QStringLiteral("word/document.xml"),
             "<?xml version=\"1.0\"?>" + prolog + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                 + body + "</w:body></w:document>"}};
}

// A document type declaring one entity of 4000 characters: harmless in itself,
// but every reference to it costs 4000 characters for three bytes, and the
// character data between two tags is one token however long it grows.
QByteArray bigEntity(const QByteArray &root)
{
    // The root argument has to be the qualified name of the root element that follows, since a
    // document type names its root. With one million references, 3 MB of XML stand for
    // 4,000,000,000 characters.
    return "<!DOCTYPE " + root + " [<!ENTITY a \"" + QByteArray(4000, 'a') + "\">]>";
}
}

// QObject has to be the first base class, because moc takes the first one as the QObject parent.
// The private base supplies load(), loadError() and m_plugin, so the plug-in lives as long as the
// test object.
class OfficeExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    // Fixes the result type to the recording one and asks for metadata and text unless told
    // otherwise. This name hides the base class template, so the call inside has to be qualified;
    // unqualified, it would find this function, which is no template.
    RecordingResult extract(const QString &path, const QString &mimeType,
                            ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText)
    {
        return LoadedExtractor::extract<RecordingResult>(path, mimeType, flags);
    }

private Q_SLOTS:
    // Qt Test calls this slot by its name before all others, and a failure here skips the
    // remaining tests. They rely on that, as they use m_plugin without checking it.
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    // mimeTypeForName() gives an invalid type for a name the shared MIME database does not have. A
    // misspelt name in the plug-in's list would otherwise go unnoticed, as no file would ever be
    // given that type.
    void testMimeTypesAreKnown()
    {
        const QStringList served = m_plugin->mimetypes();
        const QMimeDatabase database;
        for (const QString &type : served) {
            QVERIFY2(database.mimeTypeForName(type).isValid(), qPrintable(type));
        }
    }

    // A row names a fixture, a property and the expected value. An invalid QVariant() means the
    // property must be absent, which differs from zero or an empty string; list() stands for
    // several values of one property.
    void testProperties_data()
    {
        addPropertyColumns(); // each file handed in with the type its name says

        // Built as local time so that the row holds in whatever time zone the tests run. The 123
        // milliseconds are part of the expected value, so the fraction of the second has to
        // survive the parsing.
        const QDateTime odtCreated(QDate(2023, 11, 15), QTime(10, 30, 0, 123), Qt::LocalTime);
        addPropertyRow("odt title", "text.odt", Property::Title,
                       QVariant(QStringLiteral("Notes on the Analytical Engine")));
        addPropertyRow("odt subject", "text.odt", Property::Subject, QVariant(QStringLiteral("Computing")));
        addPropertyRow("odt description", "text.odt", Property::Description,
                       QVariant(QStringLiteral("A short essay.")));
        addPropertyRow("odt keywords, one value each", "text.odt", Property::Keywords,
                       list({QStringLiteral("engine"), QStringLiteral("notes")}));
        addPropertyRow("odt author is the initial creator, not the last editor", "text.odt", Property::Author,
                       QVariant(QStringLiteral("Ada Lovelace")));
        addPropertyRow("odt generator", "text.odt", Property::Generator,
                       QVariant(QStringLiteral("LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2")));
        addPropertyRow("odt date without zone stays local clock time", "text.odt", Property::CreationDate,
                       QVariant(odtCreated));
        addPropertyRow("odt language", "text.odt", Property::Language, QVariant(QStringLiteral("en-GB")));
        addPropertyRow("odt page count is an int", "text.odt", Property::PageCount, QVariant(2));
        addPropertyRow("odt word count is an int", "text.odt", Property::WordCount, QVariant(17));
        addPropertyRow("odt has no publisher", "text.odt", Property::Publisher, QVariant());

        addPropertyRow("ods author falls back to the creator", "sheet.ods", Property::Author,
                       QVariant(QStringLiteral("Grace Hopper")));
        // The offset is in seconds: 2 * 3600 is +02:00, so 05:06:07 here is the same instant as
        // 03:06:07 UTC.
        addPropertyRow("ods date keeps its offset", "sheet.ods", Property::CreationDate,
                       QVariant(QDateTime(QDate(2022, 3, 4), QTime(5, 6, 7), Qt::OffsetFromUTC, 2 * 3600)));
        // Missing statistics must not turn into a count of 0, which would claim an empty document.
        addPropertyRow("ods statistics without pages give no page count", "sheet.ods", Property::PageCount, QVariant());
        addPropertyRow("ods statistics without words give no word count", "sheet.ods", Property::WordCount, QVariant());
        // One second before the end of a leap day. If the UTC mark were dropped or the time
        // shifted eastwards, the date would no longer be 29 February.
        addPropertyRow("odp date in UTC", "slides.odp", Property::CreationDate,
                       QVariant(QDateTime(QDate(2020, 2, 29), QTime(23, 59, 59), Qt::UTC)));
        // The fixture gives three pieces of text in testTypesAndText_data(), so an expected 2 can
        // come from counting pages but not from counting paragraphs.
        addPropertyRow("odp without page statistics counts its pages", "slides.odp", Property::PageCount, QVariant(2));
        addPropertyRow("odg title", "drawing.odg", Property::Title, QVariant(QStringLiteral("Floor Plan")));

        addPropertyRow("flat odt title", "text.fodt", Property::Title, QVariant(QStringLiteral("Flat Letter")));
        addPropertyRow("flat odt author", "text.fodt", Property::Author, QVariant(QStringLiteral("Mary Shelley")));
        addPropertyRow("flat odt language", "text.fodt", Property::Language, QVariant(QStringLiteral("fr")));
        addPropertyRow("flat odt word count", "text.fodt", Property::WordCount, QVariant(3));

        addPropertyRow("docx title", "report.docx", Property::Title, QVariant(QStringLiteral("Annual Report")));
        addPropertyRow("docx subject", "report.docx", Property::Subject, QVariant(QStringLiteral("Reports")));
        addPropertyRow("docx author", "report.docx", Property::Author, QVariant(QStringLiteral("Alice Example")));
        addPropertyRow("docx keywords split, as photos and PDFs give them", "report.docx", Property::Keywords,
                       list({QStringLiteral("alpha"), QStringLiteral("beta")}));
        addPropertyRow("docx line count", "report.docx", Property::LineCount, QVariant(7));
        addPropertyRow("pptx slide count is its page count", "deck.pptx", Property::PageCount, QVariant(2));
        addPropertyRow("docx description", "report.docx", Property::Description,
                       QVariant(QStringLiteral("Written for the tests.")));
        addPropertyRow("docx language", "report.docx", Property::Language, QVariant(QStringLiteral("de-DE")));
        addPropertyRow("docx date in UTC", "report.docx", Property::CreationDate,
                       QVariant(QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10), Qt::UTC)));
        addPropertyRow("docx generator", "report.docx", Property::Generator,
                       QVariant(QStringLiteral("Microsoft Office Word")));
        addPropertyRow("docx page count", "report.docx", Property::PageCount, QVariant(3));
        addPropertyRow("docx word count", "report.docx", Property::WordCount, QVariant(42));
        addPropertyRow("xlsx generator", "book.xlsx", Property::Generator, QVariant(QStringLiteral("Microsoft Excel")));
        addPropertyRow("xlsx without page statistics", "book.xlsx", Property::PageCount, QVariant());
        addPropertyRow("pptx title", "deck.pptx", Property::Title, QVariant(QStringLiteral("Launch Deck")));

        addPropertyRow("vsdx title", "drawing.vsdx", Property::Title, QVariant(QStringLiteral("Site Plan")));
        addPropertyRow("vsdx author", "drawing.vsdx", Property::Author, QVariant(QStringLiteral("Alice Example")));
        addPropertyRow("vsdx generator", "drawing.vsdx", Property::Generator,
                       QVariant(QStringLiteral("Microsoft Visio")));
        // The two tests treat the background page differently: it is not counted here, while
        // testTypesAndText_data() still expects its text as the last piece.
        addPropertyRow("vsdx page count leaves out the background page", "drawing.vsdx", Property::PageCount,
                       QVariant(2));
        addPropertyRow("xps title", "document.xps", Property::Title, QVariant(QStringLiteral("Printed Letter")));
        addPropertyRow("xps keywords", "document.xps", Property::Keywords,
                       list({QStringLiteral("alpha"), QStringLiteral("beta")}));
        addPropertyRow("xps page count from its fixed document", "document.xps", Property::PageCount, QVariant(2));
        addPropertyRow("oxps title", "document.oxps", Property::Title, QVariant(QStringLiteral("Printed Letter")));
        addPropertyRow("oxps page count", "document.oxps", Property::PageCount, QVariant(1));
        addPropertyRow("pages title, from the first metadata element only", "report.pages", Property::Title,
                       QVariant(QStringLiteral("Quarterly Review")));
        // A multi-valued property is compared in the order of the file, so swapping the two
        // authors would fail this row.
        addPropertyRow("pages authors in order", "report.pages", Property::Author,
                       list({QStringLiteral("Ann Author"), QStringLiteral("Ben Coauthor")}));
        addPropertyRow("pages keywords split", "report.pages", Property::Keywords,
                       list({QStringLiteral("sales"), QStringLiteral("review")}));
        addPropertyRow("pages comment is its description", "report.pages", Property::Description,
                       QVariant(QStringLiteral("Draft for the board.")));
        addPropertyRow("pages copyright", "report.pages", Property::Copyright,
                       QVariant(QStringLiteral("\u00a9 2024 Example Ltd")));
        addPropertyRow("keynote title", "talk.key", Property::Title, QVariant(QStringLiteral("Quarterly Review")));
        addPropertyRow("keynote copyright", "talk.key", Property::Copyright,
                       QVariant(QStringLiteral("\u00a9 2024 Example Ltd")));
        // Finding no title is the expected result, not a failure to read: testTypesAndText_data()
        // still wants this file reported as a spreadsheet.
        addPropertyRow("numbers since 2013 keeps no title", "budget.numbers", Property::Title, QVariant());

        const QVariant libreOffice(QStringLiteral("LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2"));
        addPropertyRow("LibreOffice odt title", "libreoffice.odt", Property::Title,
                       QVariant(QStringLiteral("Flat Letter")));
        addPropertyRow("LibreOffice odt author", "libreoffice.odt", Property::Author,
                       QVariant(QStringLiteral("Mary Shelley")));
        addPropertyRow("LibreOffice odt generator", "libreoffice.odt", Property::Generator, libreOffice);
        addPropertyRow("LibreOffice odt word count", "libreoffice.odt", Property::WordCount, QVariant(5));
        addPropertyRow("LibreOffice docx title", "libreoffice.docx", Property::Title,
                       QVariant(QStringLiteral("Notes on the Analytical Engine")));
        addPropertyRow("LibreOffice docx author", "libreoffice.docx", Property::Author,
                       QVariant(QStringLiteral("Ada Lovelace")));
        addPropertyRow("LibreOffice docx generator", "libreoffice.docx", Property::Generator, libreOffice);
        // The clock reading equals that of odtCreated, but this one is in UTC and has no
        // milliseconds, so the two rows cannot share a constant.
        addPropertyRow("LibreOffice docx date", "libreoffice.docx", Property::CreationDate,
                       QVariant(QDateTime(QDate(2023, 11, 15), QTime(10, 30), Qt::UTC)));
        addPropertyRow("LibreOffice docx pages", "libreoffice.docx", Property::PageCount, QVariant(2));
    }

    void testProperties()
    {
        QFETCH(QString, file);
        // MatchExtension looks at the name alone and opens nothing, so the bare file name is
        // enough here; the full path is needed only for the extraction itself.
        const QString mimeType = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
        verifyPropertyRow(extract(fixture(file), mimeType).properties());
    }

    // Unlike testProperties_data(), the MIME type is a column of its own, which lets rows hand in
    // a type that contradicts the file. An entry in the paragraphs list is one piece as the
    // extractor delivered it, and order and number both count.
    void testTypesAndText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<Type::Type>("type");
        QTest::addColumn<QStringList>("paragraphs");

        // The double space and the tab in the last entry have to come through unchanged;
        // whitespace that was collapsed along the way would fail the comparison.
        QTest::newRow("odt: a note on its own, no deleted change, comment or empty paragraph")
            << "text.odt" << Odt << Type::Document
            << QStringList{QStringLiteral("The Engine"), QStringLiteral("Like a loom."), QStringLiteral("It weaves algebraic patterns."),
                           QStringLiteral("Two  spaces\tand a tab.")};
        QTest::newRow("ods: one paragraph per cell") << "sheet.ods" << Ods << Type::Spreadsheet
                                                     << QStringList{QStringLiteral("Item"), QStringLiteral("Cost"), QStringLiteral("Paper"), QStringLiteral("12.5")};
        QTest::newRow("odp: pages in order") << "slides.odp" << Odp << Type::Presentation
                                             << QStringList{QStringLiteral("Welcome"), QStringLiteral("Results"), QStringLiteral("Outlook")};
        QTest::newRow("odg is a document") << "drawing.odg" << Odg << Type::Document << QStringList{QStringLiteral("Kitchen")};
        QTest::newRow("flat odt: no page header from the styles") << "text.fodt" << Fodt << Type::Document
                                                                  << QStringList{QStringLiteral("Dear reader,"), QStringLiteral("Goodbye.")};
        // A line break within a paragraph becomes a newline inside the piece and does not start a
        // new one, so "Left", "right" and "below" stay together in a single entry.
        QTest::newRow("docx: runs joined, no deleted text, text box read once")
            << "report.docx" << Docx << Type::Document
            << QStringList{QStringLiteral("First paragraph"), QStringLiteral("Boxed"), QStringLiteral("Left\tright\nbelow"), QStringLiteral("Last")};
        // Numbers are expected as text, and "3" appears twice: equal cells are reported
        // separately, not merged.
        QTest::newRow("xlsx: sheets in workbook order, text and number cells")
            << "book.xlsx" << Xlsx << Type::Spreadsheet
            << QStringList{QStringLiteral("Total"), QStringLiteral("Inline note"), QStringLiteral("3"), QStringLiteral("Apples"), QStringLiteral("3"),
                           QStringLiteral("Pears")};
        QTest::newRow("pptx: slides in presentation order") << "deck.pptx" << Pptx << Type::Presentation
                                                            << QStringList{QStringLiteral("Opening"), QStringLiteral("Agenda\ntoday"), QStringLiteral("Closing")};
        QTest::newRow("LibreOffice odt") << "libreoffice.odt" << Odt << Type::Document
                                         << QStringList{QStringLiteral("Dear reader,"), QStringLiteral("Goodbye.")};
        QTest::newRow("LibreOffice docx") << "libreoffice.docx" << Docx << Type::Document
                                          << QStringList{QStringLiteral("Deleted words"), QStringLiteral("The Engine"), QStringLiteral("It weaves algebraic patterns."),
                                                         QStringLiteral("Two  spaces\tand a tab.")};
        QTest::newRow("vsdx: pages in the page list's order, the background page too")
            << "drawing.vsdx" << QStringLiteral("application/vnd.ms-visio.drawing.main+xml") << Type::Document
            << QStringList{QStringLiteral("Front door"), QStringLiteral("Stairs"),
                           QStringLiteral("Drawn by the tests")};
        QTest::newRow("xps: one paragraph per glyph run, the brace escape dropped")
            << "document.xps" << QStringLiteral("application/vnd.ms-xpsdocument") << Type::Document
            << QStringList{QStringLiteral("Dear reader,"), QStringLiteral("{curly} braces"),
                           QStringLiteral("Goodbye.")};
        QTest::newRow("oxps") << "document.oxps" << QStringLiteral("application/oxps") << Type::Document
                              << QStringList{QStringLiteral("Open edition")};
        // An empty list still makes a demand: the type has to be reported and no text at all may
        // come with it.
        QTest::newRow("pages of 2009: a document, its text not read")
            << "report.pages" << QStringLiteral("application/vnd.apple.pages") << Type::Document << QStringList();
        QTest::newRow("keynote of 2009 told by its root, not by the MIME type given")
            << "talk.key" << QStringLiteral("application/vnd.apple.pages") << Type::Presentation << QStringList();
        QTest::newRow("numbers since 2013 told by its name, not by the MIME type its magic gives")
            << "budget.numbers" << QStringLiteral("application/vnd.apple.pages") << Type::Spreadsheet << QStringList();
        QTest::newRow("kind told by content, not by the MIME type given") << "report.docx" << Odt << Type::Document
                                                                          << QStringList{QStringLiteral("First paragraph"), QStringLiteral("Boxed"),
                                                                                         QStringLiteral("Left\tright\nbelow"), QStringLiteral("Last")};
    }

    void testTypesAndText()
    {
        QFETCH(QString, file);
        QFETCH(QString, mimeType);
        QFETCH(Type::Type, type);
        QFETCH(QStringList, paragraphs);
        const RecordingResult result = extract(fixture(file), mimeType);
        // Comparing against a list of one means the type is reported exactly once; a repeated or a
        // second, different type fails just like a missing one.
        QCOMPARE(result.types(), QList<Type::Type>{type});
        QCOMPARE(result.pieces, paragraphs);
    }

    // A flat document and its packaged twin, made from the same parts, give the same
    // record, whatever is asked: the two forms share one reader.
    void testFlatDocumentsMatchTheirPackages_data()
    {
        QTest::addColumn<QString>("packaged");
        QTest::addColumn<QString>("flat");
        QTest::addColumn<ExtractionResult::Flags>("flags");

        // The shift operator that fills a row wants exactly the type of the column. This variable
        // already is a Flags value, while a single enumerator has to be wrapped in Flags(...) as
        // done below.
        const ExtractionResult::Flags everything =
            ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText;
        const QList<QPair<QString, QString>> twins = {{QStringLiteral("text.odt"), QStringLiteral("engine.fodt")},
                                                      {QStringLiteral("sheet.ods"), QStringLiteral("sheet.fods")},
                                                      {QStringLiteral("slides.odp"), QStringLiteral("slides.fodp")},
                                                      {QStringLiteral("drawing.odg"), QStringLiteral("drawing.fodg")}};
        // Four pairs with two flag sets make eight rows. The metadata-only rows show that the flat
        // reader also leaves out the body, which sits in the same XML file as the metadata there,
        // when no text was asked for.
        for (const auto &twin : twins) {
            QTest::addRow("%s, metadata and text", qPrintable(twin.second)) << twin.first << twin.second << everything;
            QTest::addRow("%s, metadata only", qPrintable(twin.second))
                << twin.first << twin.second << ExtractionResult::Flags(ExtractionResult::ExtractMetaData);
        }
    }

    void testFlatDocumentsMatchTheirPackages()
    {
        QFETCH(QString, packaged);
        QFETCH(QString, flat);
        QFETCH(ExtractionResult::Flags, flags);
        const QMimeDatabase database;
        const QString flatType = database.mimeTypeForFile(flat, QMimeDatabase::MatchExtension).name();
        // Rests on the installed MIME database knowing the flat suffixes. Where it does not, the
        // row stops here with the name it got instead, rather than failing later in a less obvious
        // way.
        QVERIFY2(flatType.endsWith(QLatin1String("-flat-xml")), qPrintable(flatType));
        QVERIFY(m_plugin->mimetypes().contains(flatType));
        const RecordingResult expected =
            extract(fixture(packaged), database.mimeTypeForFile(packaged, QMimeDatabase::MatchExtension).name(), flags);
        const RecordingResult result = extract(fixture(flat), flatType, flags);
        // Without this the test could pass on nothing: with no expected properties the loop below
        // would not run once, and two empty records would be equal.
        QVERIFY(!expected.properties().isEmpty());
        // uniqueKeys() visits a property with several values once, so its values are compared
        // together as one list.
        for (const Property::Property property : expected.properties().uniqueKeys()) {
            QVariantList values = expected.properties().values(property);
            // values() returns the most recently inserted first. Keywords reported as engine,
            // notes come back as notes, engine, and reversing restores the order that checkValue()
            // is given elsewhere.
            std::reverse(values.begin(), values.end()); // as reported
            // An empty string from checkValue() means a match. Comparing it with QString(),
            // instead of testing isEmpty(), gets its message printed when the row fails.
            QCOMPARE(checkValue(result.properties(), property, QVariant(values)), QString());
        }
        // The loop looks only for what the package has. Equal sizes close the other direction, so
        // an extra property in the flat file fails too.
        QCOMPARE(result.properties().size(), expected.properties().size());
        QCOMPARE(result.types(), expected.types());
        QCOMPARE(result.pieces, expected.pieces);
    }

    void testFlagsHonoured_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<ExtractionResult::Flags>("flags");

        // A file listed here needs both metadata and text, since the test expects either one to be
        // there exactly when asked for. An iWork fixture, whose text is not read, would fail its
        // text row. Seven files with three flag sets give 21 rows.
        const QList<QPair<QString, QString>> files = {
            {QStringLiteral("text.odt"), Odt},
            {QStringLiteral("text.fodt"), Fodt},
            {QStringLiteral("report.docx"), Docx},
            {QStringLiteral("book.xlsx"), Xlsx},
            {QStringLiteral("deck.pptx"), Pptx},
            {QStringLiteral("drawing.vsdx"), QStringLiteral("application/vnd.ms-visio.drawing.main+xml")},
            {QStringLiteral("document.xps"), QStringLiteral("application/vnd.ms-xpsdocument")}};
        for (const auto &file : files) {
            QTest::addRow("%s, metadata only", qPrintable(file.first)) << file.first << file.second << ExtractionResult::Flags(ExtractionResult::ExtractMetaData);
            QTest::addRow("%s, text only", qPrintable(file.first)) << file.first << file.second << ExtractionResult::Flags(ExtractionResult::ExtractPlainText);
            QTest::addRow("%s, nothing", qPrintable(file.first)) << file.first << file.second << ExtractionResult::Flags(ExtractionResult::ExtractNothing);
        }
    }

    void testFlagsHonoured()
    {
        QFETCH(QString, file);
        QFETCH(QString, mimeType);
        QFETCH(ExtractionResult::Flags, flags);
        const RecordingResult result = extract(fixture(file), mimeType, flags);
        // Compares two truth values, so it fails in both directions: when requested metadata is
        // missing and when metadata turns up unrequested. The next line does the same for text.
        QCOMPARE(!result.properties().isEmpty(), bool(flags & ExtractionResult::ExtractMetaData));
        QCOMPARE(!result.pieces.isEmpty(), bool(flags & ExtractionResult::ExtractPlainText));
        // The type does not depend on the flags; even ExtractNothing has to give exactly one.
        QCOMPARE(result.types().size(), 1);
    }

    // Damaged and foreign input: nothing is reported, and nothing crashes or hangs.
    void testUnreadableInput_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray odt = readFile(fixture(QStringLiteral("text.odt")));
        const QByteArray docx = readFile(fixture(QStringLiteral("report.docx")));
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("garbage") << garbage(4096, 1);
        // A ZIP archive keeps its directory at the end. Half a file has lost it altogether, and
        // the next row removes a single byte from the record that closes it, so neither can be
        // opened as an archive although earlier entries are intact.
        QTest::newRow("odt cut in half") << odt.left(odt.size() / 2);
        QTest::newRow("docx without its last byte") << docx.left(docx.size() - 1);
        QTest::newRow("plain XML that is no document") << QByteArray("<?xml version=\"1.0\"?><html><body><p>Hi</p></body></html>");
        // The input ends inside an attribute value, so the start tag of the root is never
        // complete. That sets it apart from testPartCutShortKeepsWhatWasRead(), where complete
        // elements come before the cut.
        QTest::newRow("flat document root cut short") << QByteArray("<?xml version=\"1.0\"?><office:document xmlns:office=\"urn:oasis:names:tc:opendocument");
    }

    void testUnreadableInput()
    {
        QFETCH(QByteArray, data);
        // The name has no extension, so nothing in it hints at a format; the rows are all passed
        // off as ODT below, even those holding HTML or a flat document.
        const ScratchFile scratch(QStringLiteral("input"), data);
        // If writing failed, the extractor would find no file and report nothing, and the test
        // would pass for the wrong reason.
        QVERIFY(scratch.isValid());
        const QString path = scratch.path();
        const RecordingResult result = extract(path, Odt);
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.pieces.isEmpty());
        QVERIFY(result.types().isEmpty());
    }

    void testMissingFileAndDirectory()
    {
        QTemporaryDir dir;
        // The temporary directory is new, so the first path cannot exist. The second is the
        // directory itself, which exists but is no regular file.
        for (const QString &path : {dir.filePath(QStringLiteral("missing.odt")), dir.path()}) {
            const RecordingResult result = extract(path, Odt);
            QVERIFY(result.properties().isEmpty() && result.pieces.isEmpty() && result.types().isEmpty());
        }
    }

    // What precedes the damage in a part is still reported.
    void testPartCutShortKeepsWhatWasRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.odt"));
        // Ends within the name of the next start tag, right after a complete title, so the title
        // is the one value that can be expected.
        const QByteArray meta = "<?xml version=\"1.0\"?><office:document-meta " + OdfNamespaces + "><office:meta><dc:title>Kept</dc:title><dc:subj";
        // The second paragraph has text but no end tag. It is not expected below: a paragraph
        // counts once it is closed, so "Whole" is kept and "Cut off" is not.
        const QByteArray content = "<?xml version=\"1.0\"?><office:document-content " + OdfNamespaces
            + "><office:body><office:text><text:p>Whole</text:p><text:p>Cut off";
        QVERIFY(writeZip(path, odtEntries(meta, content)));
        const RecordingResult result = extract(path, Odt);
        QCOMPARE(checkValue(result.properties(), Property::Title, QStringLiteral("Kept")), QString());
        QCOMPARE(result.pieces, QStringList{QStringLiteral("Whole")});
    }

    // A few mutated copies of every fixture: whatever comes out, the plug-in returns.
    void testMutatedFixtures()
    {
        QTemporaryDir dir;
        const QStringList files =
            QDir(QStringLiteral(VELMORA_TEST_FIXTURE_DIR))
                .entryList({QStringLiteral("*.od?"), QStringLiteral("*.fod?"), QStringLiteral("*.???x"),
                            QStringLiteral("*.xps"), QStringLiteral("*.oxps"), QStringLiteral("*.pages"),
                            QStringLiteral("*.key"), QStringLiteral("*.numbers")});
        // A wrong fixture directory gives an empty list, and the loop would then pass without
        // testing anything.
        QVERIFY(files.size() >= 8);
        for (const QString &file : files) {
            const QString path = dir.filePath(QStringLiteral("mutated"));
            for (const QByteArray &copy : mutatedCopies(readFile(fixture(file)), 40)) {
                QVERIFY(writeFile(path, copy));
                // The result is dropped on purpose: a mutated copy may still be readable, so no
                // particular outcome can be demanded. All copies go through the same path, one
                // overwriting the other.
                extract(path, Odt);
            }
        }
    }

    // Parts far larger than any real metadata or text: read up to a bound, then stopped.
    void testZipBombIsBounded()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bomb.odt"));
        // This is 100,663,296 bytes for the body; the metadata gets a quarter of it, 24 MiB. Both
        // are passed as sizes to bombEntry(), and such repetitive XML packs into a small archive.
        const int size = 96 * 1024 * 1024;
        // The title stands in front of the filler and the subject behind it. The checks below want
        // the first and not the second, which shows that reading began normally and stopped before
        // the end of the part.
        const QByteArray meta = bombEntry("<?xml version=\"1.0\"?><office:document-meta " + OdfNamespaces + "><office:meta><dc:title>Bomb</dc:title>",
                                          "<meta:template/>", "<dc:subject>Never reached</dc:subject></office:meta></office:document-meta>", size / 4);
        const QByteArray content = bombEntry("<?xml version=\"1.0\"?><office:document-content " + OdfNamespaces + "><office:body><office:text>",
                                             "<text:p>All work and no play</text:p>", "</office:text></office:body></office:document-content>", size);
        QVERIFY(writeZip(path, odtEntries(meta, content)));
        const RecordingResult result = extract(path, Odt);
        QCOMPARE(checkValue(result.properties(), Property::Title, QStringLiteral("Bomb")), QString());
        QCOMPARE(checkValue(result.properties(), Property::Subject, QVariant()), QString());
        QCOMPARE(checkBombText(result, content.size()), QString());
    }
    // Packages made to cost gigabytes or to defeat the per-paragraph limit: each is
    // read in a child limited to 1 GiB, finishes without a signal, and gives what
    // its harmless parts hold and no more text than the limit.
    void testHostilePackagesStayBounded_data()
    {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<ZipEntries>("entries");
        // Only the beginning of the text is compared with this column. An empty list makes no
        // demand on the text, and such a row checks just the limits and that the child process
        // ends properly.
        QTest::addColumn<QStringList>("firstPieces");

        const QByteArray meta = "<?xml version=\"1.0\"?><office:document-meta " + OdfNamespaces + "><office:meta><dc:title>Plain</dc:title></office:meta></office:document-meta>";
        // One million references to 4000 characters would make a title of 4,000,000,000
        // characters. The metadata and the body are separate parts, so refusing this one must not
        // cost the text of the other.
        const QByteArray laughingMeta = "<?xml version=\"1.0\"?>" + bigEntity("office:document-meta") + "<office:document-meta " + OdfNamespaces
            + "><office:meta><dc:title>" + repeated("&a;", 1000000) + "</dc:title></office:meta></office:document-meta>";
        QTest::newRow("entities declared in the metadata: refused, the body still read")
            << Odt << odtEntries(laughingMeta, odtContent("<text:p>Body</text:p>")) << QStringList{QStringLiteral("Body")};
        QTest::newRow("entities declared in the body: refused")
            << Odt << odtEntries(meta, odtContent("<text:p>" + repeated("&a;", 1000000) + "</text:p>", bigEntity("office:document-content")))
            << QStringList();
        // The paragraphs are opened one inside the other and closed at the very end, so all 300
        // are unfinished at once. At 3000 references each would hold 12,000,000 characters, and
        // together they would hold 3,600,000,000.
        QTest::newRow("docx of nested paragraphs full of entities")
            << Docx << docxEntries(repeated("<w:p><w:r><w:t>" + repeated("&a;", 3000) + "</w:t></w:r>", 300) + repeated("</w:p>", 300),
                                   bigEntity("w:document"))
            << QStringList();
        // The text:c attribute says how many spaces an element stands for, so 23 bytes of XML
        // yield 1000 characters and the paragraph would reach 400,000,000. No entity is involved,
        // which means refusing a document type does not help here.
        QTest::newRow("a paragraph of 400,000 runs of 1000 spaces")
            << Odt << odtEntries(meta, odtContent("<text:p>Start" + repeated("<text:s text:c=\"1000\"/>", 400000) + "end</text:p>"))
            << QStringList();
        // One paragraph comes to 3000 * 1000 = 3,000,000 spaces, but the 300 of them are open
        // together: 900,000,000 characters, or 1.8 GB at two bytes each, above what the child may
        // use. A limit applied to each paragraph separately would not be enough.
        QTest::newRow("300 nested paragraphs of 3,000,000 spaces each")
            << Odt << odtEntries(meta, odtContent(repeated("<text:p>x" + repeated("<text:s text:c=\"1000\"/>", 3000), 300) + repeated("</text:p>", 300)))
            << QStringList();
        // Here the text grows by one character per element, so the cost is spread over a million
        // small steps instead of a few large ones.
        QTest::newRow("docx paragraph of a million tabs")
            << Docx << docxEntries("<w:p><w:r><w:t>Tabs</w:t>" + repeated("<w:tab/>", 1000000) + "</w:r></w:p>") << QStringList();
        QTest::newRow("metadata element of 100,000 attributes: refused, the body still read")
            << Odt << odtEntries("<?xml version=\"1.0\"?><office:document-meta " + OdfNamespaces + "><office:meta><meta:user-defined"
                                     + [] {
                                           QByteArray attributes;
                                           for (int i = 0; i < 100000; ++i) {
                                               // The number keeps the names apart, from a0 to
                                               // a99999. An element with the same attribute twice
                                               // is not well-formed, and the part would then be
                                               // rejected for that and not for the amount.
                                               attributes += " a" + QByteArray::number(i) + "=\"1\"";
                                           }
                                           return attributes;
                                       }()
                                     + "/></office:meta></office:document-meta>",
                                 odtContent("<text:p>Body</text:p>"))
            << QStringList{QStringLiteral("Body")};
        const QByteArray xpsNs = "xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
        // The parts form a chain: the relationship leads to s.fdseq, that to d.fdoc, and its one
        // million entries all name p.fpage. At 31 bytes an entry the list alone is 31 MB, while
        // the whole document has a single page part with a single glyph run.
        QTest::newRow("xps document listing one page a million times: read once")
            << QStringLiteral("application/vnd.ms-xpsdocument")
            << ZipEntries{{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                          {QStringLiteral("_rels/.rels"),
                           "<Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                           "Id=\"r\" "
                           "Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\" "
                           "Target=\"s.fdseq\"/></Relationships>"},
                          {QStringLiteral("s.fdseq"),
                           "<FixedDocumentSequence " + xpsNs
                               + "><DocumentReference Source=\"d.fdoc\"/></FixedDocumentSequence>"},
                          {QStringLiteral("d.fdoc"),
                           "<FixedDocument " + xpsNs + ">" + repeated("<PageContent Source=\"p.fpage\"/>", 1000000)
                               + "</FixedDocument>"},
                          {QStringLiteral("p.fpage"),
                           "<FixedPage " + xpsNs + "><Glyphs UnicodeString=\"Once\"/></FixedPage>"}}
            << QStringList{QStringLiteral("Once")};
        // The spans and the second paragraph are never closed, so the end tags added by
        // odtContent() do not match and the XML is malformed there. The first paragraph is
        // complete by then and has to survive.
        QTest::newRow("200,000 nested spans after a paragraph: the paragraph kept")
            << Odt << odtEntries(meta, odtContent("<text:p>Before</text:p><text:p>" + repeated("<text:span>", 200000) + "deep"))
            << QStringList{QStringLiteral("Before")};
    }

    void testHostilePackagesStayBounded()
    {
        QFETCH(QString, mimeType);
        QFETCH(ZipEntries, entries);
        QFETCH(QStringList, firstPieces);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hostile"));
        QVERIFY(writeZip(path, entries));
        // The function passed in runs in the child process, so it reports problems as a returned
        // string. QVERIFY and QCOMPARE would not work inside it: they leave the function with a
        // plain return, which does not fit one that returns QString.
        const QString failure = runBounded([&]() -> QString {
            const RecordingResult result = extract(path, mimeType);
            // mid() shortens its range to what is there, so too few pieces give a shorter list,
            // which is unequal and fails as well.
            if (result.pieces.mid(0, firstPieces.size()) != firstPieces) {
                // Shows one piece more than expected, to tell what followed, and cuts the message
                // to 200 characters, since a piece may be enormous in these tests.
                return QStringLiteral("first pieces: ") + result.pieces.mid(0, firstPieces.size() + 1).join(QLatin1Char('|')).left(200);
            }
            // One extra character per piece is allowed on top of the limit, which leaves room for
            // a separator between pieces in the joined text.
            if (result.text().size() > DocumentReport::TextLimit + result.pieces.size()) {
                return QStringLiteral("%1 characters of text").arg(result.text().size());
            }
            const PropertyValueMap properties = result.properties(MultiMap);
            for (const QVariant &value : properties) {
                if (value.toString().size() > DocumentReport::ValueLimit) {
                    return QStringLiteral("a value of %1 characters").arg(value.toString().size());
                }
            }
            return QString();
        });
        // Empty means that the checks in the child passed; otherwise the text says what went
        // wrong.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The committed hostile fixtures (hostile/generate.sh), which seed the fuzz target too.
    void testHostileFixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("an entity referenced a thousand times: refused") << "hostile/entity.fodt" << QStringList();
        QTest::newRow("paragraphs nested past the depth limit: what came before kept")
            << "hostile/nested.fodt" << QStringList{QStringLiteral("Outside")};
        // One piece of 5 + 300,000 + 3 = 300,008 characters is expected in full. It is the
        // counterpart to the 400,000 runs above: large runs of spaces as such are legitimate and
        // must not be cut or refused too early.
        QTest::newRow("300 runs of 1000 spaces")
            << "hostile/spaces.fodt" << QStringList{QStringLiteral("Start") + QString(300000, QLatin1Char(' ')) + QStringLiteral("end")};
    }

    void testHostileFixtures()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, pieces);
        const RecordingResult result = extract(fixture(file), Fodt);
        QCOMPARE(result.pieces, pieces);
        // In a flat document the metadata and the body share one XML file and one document type,
        // so a refusal takes both. That differs from the packaged rows above, where the body is
        // read although the metadata part was refused.
        if (pieces.isEmpty()) {
            QVERIFY(result.properties().isEmpty());
        }
    }

    // Every value is cut to a bounded length, and only so many values are kept.
    void testMetaDataValuesAreCapped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("values.odt"));
        // Both inputs have to exceed their limits for the exact comparisons below to hold: a title
        // of 1,000,000 characters and 5000 keywords. The title comes first, so it is among the
        // values that are kept.
        const QByteArray meta = "<?xml version=\"1.0\"?><office:document-meta " + OdfNamespaces + "><office:meta><dc:title>"
            + QByteArray(1000000, 'x') + "</dc:title>" + repeated("<meta:keyword>k</meta:keyword>", 5000) + "</office:meta></office:document-meta>";
        QVERIFY(writeZip(path, odtEntries(meta, odtContent("<text:p>Body</text:p>"))));
        const RecordingResult result = extract(path, Odt);
        // Equality shows that the long title is cut to the limit and not dropped. The count on the
        // next line covers title and keywords together, and the body has to be read even though
        // the metadata hit its limits.
        QCOMPARE(result.properties().value(Property::Title).toString().size(), DocumentReport::ValueLimit);
        QCOMPARE(result.properties(MultiMap).size(), DocumentReport::ValueCountLimit);
        QCOMPARE(result.pieces, QStringList{QStringLiteral("Body")});
    }

    // A FIFO named like a document is not opened: opening it would wait for a writer forever.
    void testFifoIsNotOpened()
    {
        QTemporaryDir dir;
        // Two names, because a package and a flat document are claimed as different types and both
        // have to check the file before opening it.
        for (const QString &name : {QStringLiteral("pipe.odt"), QStringLiteral("pipe.fodt")}) {
            const QString path = dir.filePath(name);
            QVERIFY(makeFifo(path));
            // The dot matters: both names end in "odt", but only the first ends in ".odt". The
            // extraction runs in this process without a bound, so opening the FIFO would show as a
            // test that hangs, not as a failed check.
            const RecordingResult result = extract(path, name.endsWith(QLatin1String(".odt")) ? Odt : Fodt);
            QVERIFY(result.properties().isEmpty() && result.pieces.isEmpty() && result.types().isEmpty());
        }
    }

    // A slide the presentation lists twice is read once, and a workbook's relationships
    // serve its shared strings and its sheets alike although each part is read once.
    void testEachPartReadOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("twice.pptx"));
        // Two different ids lead to the same target, so it is not enough to remember ids; the part
        // itself has to be recognised. Targets are relative to the presentation's folder, which
        // makes this ppt/slides/one.xml.
        const QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"s1\" Type=\"slide\" Target=\"slides/one.xml\"/>"
                                "<Relationship Id=\"s2\" Type=\"slide\" Target=\"slides/one.xml\"/></Relationships>";
        // Two references repeated 5000 times make a list of 10,000 slides, all resolving to one
        // part.
        const QByteArray list = "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><p:sldIdLst>"
            + repeated("<p:sldId r:id=\"s1\"/><p:sldId r:id=\"s2\"/>", 5000) + "</p:sldIdLst></p:presentation>";
        const ZipEntries entries = {
            {QStringLiteral("[Content_Types].xml"), "<Types/>"},
            {QStringLiteral("_rels/.rels"),
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"ppt/presentation.xml\"/>"
             "</Relationships>"},
            {QStringLiteral("ppt/presentation.xml"), list},
            {QStringLiteral("ppt/_rels/presentation.xml.rels"), rels},
            {QStringLiteral("ppt/slides/one.xml"),
             "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
             "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:p><a:t>Only once</a:t></a:p></p:sld>"}};
        QVERIFY(writeZip(path, entries));
        // The whole list is compared, so a second reading of the slide would add a second piece
        // and fail.
        QCOMPARE(extract(path, Pptx).pieces, QStringList{QStringLiteral("Only once")});
        QCOMPARE(extract(fixture(QStringLiteral("book.xlsx")), Xlsx).pieces.first(), QStringLiteral("Total"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source file and not in a header, which is why the moc output has to be included
// after it.
QTEST_GUILESS_MAIN(OfficeExtractorTest)
#include "officeextractortest.moc"
