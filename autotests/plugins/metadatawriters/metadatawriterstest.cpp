// The photo, document and PDF writers through the real collections, as an
// application uses them: every property each one stores is read back by the
// extractors (and by ExifTool or pdfinfo where installed), and a write that
// cannot succeed leaves the file byte for byte as it was.

#include "imagemetadata_p.h"
#include "imagewriting_p.h"

#include <velmora/extraction.h>
#include <velmora/writing.h>

#include "messagecapture.h"
#include "plugintest.h"
#include "withoutfilesystemprivileges.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Velmora;
using namespace PluginTest;

// Both types are columns of the data tables below, and addColumn and QFETCH pass values through
// the meta type system, which has to know the type first.
Q_DECLARE_METATYPE(Velmora::Property::Property)
Q_DECLARE_METATYPE(Velmora::WriteStatus::Code)

namespace
{
// Gives the value of an extended attribute, or an empty array when getxattr fails. A missing
// attribute and an empty one therefore look the same, and so does a value longer than the buffer,
// which fails with ERANGE.
QByteArray attribute(const QString &path, const char *name)
{
    // The size is the upper limit of what can be read here. getxattr returns the true length, and
    // the array is cut to it, so that no padding zeros take part in a comparison.
    QByteArray value(4096, '\0');
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray() : value.left(int(size));
}

// The strings are literals, so nothing owns them. The name labels the test rows. The path serves
// to find the file, and its first directory also decides the property that sampleProperty picks.
struct Fixture {
    const char *name;
    const char *path; // below the data directory
};

// The order counts: the first entry stands for the photo writer in oneOfEach and carries the row
// with the rating out of range.
const QList<Fixture> photos = {
    {"JPEG", "image/photo.jpg"}, {"PNG", "image/photo.png"},  {"TIFF", "image/photo.tif"},
    {"WebP", "image/photo.webp"}, {"DNG", "image/photo.dng"},
};
// oneOfEach takes entries 0 and 2, an OpenDocument file and an Office Open XML one, so inserting
// or reordering entries changes what the shared tests cover.
const QList<Fixture> documents = {
    {"OpenDocument text", "office/text.odt"},    {"OpenDocument spreadsheet", "office/sheet.ods"},
    {"Word document", "office/report.docx"},     {"PowerPoint presentation", "office/deck.pptx"},
};
const Fixture book = {"EPUB", "epub/book.epub"};
// Like the lists above it has to be defined before oneOfEach, which copies it: objects at
// namespace scope in one source file are initialized in the order they are defined.
const Fixture pdf = {"PDF", "pdf/doc.pdf"};

// One fixture of each writer, for the behaviours they all share.
const QList<Fixture> oneOfEach = {photos.first(), documents.first(), documents.at(2), book, pdf};

// 14:30:15 at two hours ahead of UTC, that is 12:30:15 UTC. The ExifTool test spells out the local
// time and the offset as literals, so a change here needs one there.
QDateTime zonedDateTime()
{
    return QDateTime(QDate(2021, 6, 5), QTime(14, 30, 15), Qt::OffsetFromUTC, 2 * 3600);
}

// Some property each writer stores, for the failure cases.
Property::Property sampleProperty(const QString &fixture)
{
    // Expects the path relative to the data directory: "pdf/doc.pdf" gives Subject,
    // "image/photo.jpg" gives Title. The path of a copy does not start with "pdf", so callers pass
    // the fixture and not the copy.
    return fixture.startsWith(QLatin1String("pdf")) ? Property::Subject : Property::Title;
}
}

// Each test works on its own copies: copyOf puts a fixture into the temporary directory, write
// sends a map of properties through the one writer of the file's type and returns its status, and
// read collects what the extractors of that type find. valuesOf brings the answer into a form that
// can be compared. The fixtures themselves stay untouched, and the collections are made once and
// shared by all tests.
class MetadataWritersTest : public QObject
{
    Q_OBJECT

private:
    // Holds the copies of all tests and is deleted with its contents when the test object is
    // destroyed. Because it is shared, a file left by one test is still there for the next.
    QTemporaryDir m_dir;
    QMimeDatabase m_mimeDatabase;
    // Empty until initTestCase fills them. read and write dereference them without a check, so
    // neither can be used earlier.
    std::unique_ptr<ExtractorCollection> m_extractors;
    std::unique_ptr<WriterCollection> m_writers;
    // Raised before each copy and put in front of the file name, so that two copies of one
    // fixture, "1-photo.jpg" and "2-photo.jpg", never overwrite each other.
    int m_copies = 0;

    // Returns the path of a fresh writable copy, or an empty string if copying failed. The file
    // name keeps its suffix, and with it a file whose content has been replaced by garbage is
    // still recognized as its format and reaches its writer.
    QString copyOf(const QString &fixture)
    {
        const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_copies).arg(QFileInfo(fixture).fileName()));
        return copyWritable(PluginTest::fixture(fixture), path) ? path : QString();
    }

    QString mimeTypeOf(const QString &path) const
    {
        // Asked anew for each read and write, so the type is that of the file as it stands at that
        // moment.
        return m_mimeDatabase.mimeTypeForFile(path).name();
    }

    WriteStatus write(const QString &path, const PropertyValueMap &properties)
    {
        // The type is worked out here and handed over with the path, and the writer is then looked
        // up by the same type.
        WriteData data(path, mimeTypeOf(path));
        // The map keeps several values of one property newest first, so walking it backwards adds
        // them in the order they were inserted: "a" then "b" is stored as b, a and added as a, b.
        // An empty map skips the loop, as the iterator is moved only inside it.
        for (auto it = properties.cend(); it != properties.cbegin();) {
            --it;
            data.add(it.key(), it.value());
        }
        const QList<Writer *> writers = m_writers->fetchWriters(data.inputMimetype());
        // Exactly one writer has to answer for a type. None or several end here as NotSupported,
        // with the number in the message, which tells this case from a refusal by the writer
        // itself.
        if (writers.size() != 1)
            return WriteStatus(WriteStatus::NotSupported, QStringLiteral("%1 writers").arg(writers.size()));
        // The outcome is kept in the writer and not returned by the call, so it is fetched from
        // the same writer before anything else uses it.
        writers.first()->write(data);
        return writers.first()->status();
    }

    // All extractors of the type add to one result, so a value that any of them still finds shows
    // up. Only metadata is requested, not the text of the document.
    PropertyValueMap read(const QString &path)
    {
        const QString mimeType = mimeTypeOf(path);
        SimpleExtractionResult result(path, mimeType, ExtractionResult::ExtractMetaData);
        for (Extractor *extractor : m_extractors->fetchExtractors(mimeType))
            extractor->extract(&result);
        return result.properties();
    }

    // Oldest first; a helper's answer gives a list as one value holding it.
    static QVariantList valuesOf(const PropertyValueMap &map, Property::Property property)
    {
        // Walks the values from the oldest to the newest and opens a value that is itself a list.
        // Two separate values sea and ports and one value holding both give the same two entries,
        // so a test need not know how an extractor delivered them.
        QVariantList values;
        const QVariantList newestFirst = map.values(property);
        for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it)
            values += it->userType() == QMetaType::QVariantList ? it->toList() : QVariantList{*it};
        return values;
    }

private Q_SLOTS:
    // Qt Test runs this once before the other tests and runs none of them if a check in here
    // fails, so a temporary directory that could not be made stops everything at once.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_extractors = std::make_unique<ExtractorCollection>();
        m_writers = std::make_unique<WriterCollection>();
    }

    // A writer found through an ancestor of the type counts only where it stores
    // something in the type itself; else a file of it would list nothing to write.
    void writersStoreSomethingInTheirType_data()
    {
        // The second column is the number of writers expected. The rows with 0 are types derived
        // from a type that has a writer: the lookup must not hand out the parent's writer for
        // them.
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<int>("writers");
        QTest::newRow("TIFF") << QStringLiteral("image/tiff") << 1;
        QTest::newRow("an OpenDocument text") << QStringLiteral("application/vnd.oasis.opendocument.text") << 1;
        QTest::newRow("a camera raw type built on TIFF") << QStringLiteral("image/x-canon-cr2") << 0;
        QTest::newRow("a macro-enabled Word template built on the template")
            << QStringLiteral("application/vnd.ms-word.template.macroEnabled.12") << 0;
        QTest::newRow("Motion JPEG video built on JPEG") << QStringLiteral("video/x-mjpeg") << 0;
        QTest::newRow("a PDF kind built on PDF") << QStringLiteral("application/x-wwf") << 0;
    }

    void writersStoreSomethingInTheirType()
    {
        QFETCH(QString, mimetype);
        QFETCH(int, writers);
        const QList<Writer *> found = m_writers->fetchWriters(mimetype);
        QCOMPARE(found.size(), writers);
        // With an expected count of 0 the comparison above is the whole test and this loop has
        // nothing to visit.
        for (const Writer *writer : found) {
            QVERIFY(!writer->writableProperties(mimetype).isEmpty());
        }
    }

    // The value written and the values expected are separate columns because a list goes in as one
    // value and is compared as several.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<Property::Property>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariantList>("expected");

        // Mixes umlauts, an en dash and Japanese characters. No single-byte encoding holds them
        // all, so a field written or read in such an encoding cannot return the text intact.
        const QString text = QStringLiteral("Nächtliche Straße – 東京");
        for (const Fixture &photo : photos) {
            // Builds the row name from the fixture and the property, such as "JPEG title", so that
            // a failure names both.
            const auto row = [&](const char *what, Property::Property property, const QVariant &value,
                                 const QVariantList &expected) {
                QTest::addRow("%s %s", photo.name, what) << photo.path << property << value << expected;
            };
            row("title", Property::Title, text, {text});
            row("description", Property::Description, QStringLiteral("A street at night"), {QStringLiteral("A street at night")});
            row("author", Property::Author, QStringLiteral("Ana Ruiz"), {QStringLiteral("Ana Ruiz")});
            row("copyright", Property::Copyright, QStringLiteral("© 2021 Ana Ruiz"), {QStringLiteral("© 2021 Ana Ruiz")});
            // The comma inside the second keyword shows whether keywords stay separate entries:
            // joined with commas and split again, the two would come back as three.
            row("keywords", Property::Keywords, QStringList{QStringLiteral("night"), QStringLiteral("street, wet")},
                {QStringLiteral("night"), QStringLiteral("street, wet")});
            // Ratings run up to 10 here while the file holds half of that, as 8 is read by
            // ExifTool as 4. An odd value such as 7 needs 3.5, so rounding to whole stars would
            // come back as 6 or 8.
            row("rating", Property::EmbeddedRating, 7, {7});
            row("zoned date", Property::PhotoDateTimeOriginal, zonedDateTime(), {zonedDateTime()});
            // South and west are negative here, while EXIF stores a positive number with a letter
            // beside it. A lost letter would come back as 33.856784.
            row("latitude south", Property::PhotoGpsLatitude, -33.856784, {-33.856784});
            row("longitude east", Property::PhotoGpsLongitude, 151.215297, {151.215297});
            // EXIF keeps the sign of the altitude apart from the number too, so a value below sea
            // level tests that both are written and joined again.
            row("altitude below sea", Property::PhotoGpsAltitude, -12.5, {-12.5});
        }
        for (const Fixture &document : documents) {
            const auto row = [&](const char *what, Property::Property property, const QVariant &value,
                                 const QVariantList &expected) {
                QTest::addRow("%s %s", document.name, what) << document.path << property << value << expected;
            };
            row("title", Property::Title, text, {text});
            // The angle brackets and the ampersand have a meaning in XML and must be escaped on
            // writing and restored on reading.
            row("subject", Property::Subject, QStringLiteral("Budget <2022> & more"), {QStringLiteral("Budget <2022> & more")});
            row("description", Property::Description, QStringLiteral("Line one"), {QStringLiteral("Line one")});
            row("author", Property::Author, QStringLiteral("Ana Ruiz"), {QStringLiteral("Ana Ruiz")});
            row("language", Property::Language, QStringLiteral("de-DE"), {QStringLiteral("de-DE")});
            // Keywords may be given as one string or as a list; this row and the next cover both
            // forms.
            row("keyword", Property::Keywords, QStringLiteral("budget"), {QStringLiteral("budget")});
            row("keywords", Property::Keywords, QStringList{QStringLiteral("budget"), QStringLiteral("2022")},
                {QStringLiteral("budget"), QStringLiteral("2022")});
        }
        const auto bookRow = [&](const char *what, Property::Property property, const QVariant &value,
                                 const QVariantList &expected) {
            QTest::addRow("%s %s", book.name, what) << book.path << property << value << expected;
        };
        bookRow("title", Property::Title, text, {text});
        bookRow("author", Property::Author, QStringLiteral("Ana Ruiz"), {QStringLiteral("Ana Ruiz")});
        bookRow("description", Property::Description, QStringLiteral("A novel"), {QStringLiteral("A novel")});
        bookRow("language", Property::Language, QStringLiteral("fr"), {QStringLiteral("fr")});
        bookRow("publisher", Property::Publisher, QStringLiteral("Éditions du Port"), {QStringLiteral("Éditions du Port")});
        bookRow("rights", Property::Copyright, QStringLiteral("CC BY 4.0"), {QStringLiteral("CC BY 4.0")});
        bookRow("subjects", Property::Keywords, QStringList{QStringLiteral("sea"), QStringLiteral("ports")},
                {QStringLiteral("sea"), QStringLiteral("ports")});
        const auto pdfRow = [&](const char *what, Property::Property property, const QVariant &value,
                                const QVariantList &expected) {
            QTest::addRow("%s %s", pdf.name, what) << pdf.path << property << value << expected;
        };
        pdfRow("title", Property::Title, text, {text});
        pdfRow("subject", Property::Subject, QStringLiteral("Quarterly report"), {QStringLiteral("Quarterly report")});
        pdfRow("author", Property::Author, QStringLiteral("Ana Ruiz"), {QStringLiteral("Ana Ruiz")});
        // The PDF information holds the keywords as one text, "ports, trade" as pdfinfo shows it,
        // yet two values are expected back.
        pdfRow("keywords", Property::Keywords, QStringList{QStringLiteral("ports"), QStringLiteral("trade")},
               {QStringLiteral("ports"), QStringLiteral("trade")});
        pdfRow("language", Property::Language, QStringLiteral("fr-CA"), {QStringLiteral("fr-CA")});
    }

    // Written, then read back by the extractor of the type as written.
    void roundTrip()
    {
        QFETCH(QString, fixture);
        QFETCH(Property::Property, property);
        QFETCH(QVariant, value);
        QFETCH(QVariantList, expected);

        const QString path = copyOf(fixture);
        PropertyValueMap properties;
        properties.insert(property, value);
        const WriteStatus status = write(path, properties);
        // Checked before reading back, so that a refused write is reported with the writer's own
        // message and not as a missing value.
        QVERIFY2(status.isOk(), qPrintable(status.errorString()));
        const QVariantList found = valuesOf(read(path), property);
        // Comparing the sizes first reports missing or surplus values and keeps the index in the
        // loop within both lists.
        QCOMPARE(found.size(), expected.size());
        for (int i = 0; i < found.size(); ++i) {
            // Coordinates and altitudes may be rounded by the form they are stored in, so they are
            // compared with a tolerance. In latitude 1e-7 degrees is about one centimetre. The
            // rating is expected as an integer and so takes the exact comparison.
            if (expected.at(i).userType() == QMetaType::Double)
                QVERIFY2(qAbs(found.at(i).toDouble() - expected.at(i).toDouble()) < 1e-7,
                         qPrintable(found.at(i).toString()));
            else
                QCOMPARE(found.at(i), expected.at(i));
        }
    }

    // A photo holding an old value in every key the extractor reads for the property
    // (XMP, IPTC and EXIF alike): the new value replaces all of them, an empty one
    // removes all of them, so that no old copy is read back instead.
    void photoValueReplacesEveryKey_data()
    {
        QTest::addColumn<Property::Property>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariantList>("expected");
        const QString text = QStringLiteral("Nouvelle valeur");
        for (Property::Property property :
             {Property::Title, Property::Description, Property::Copyright, Property::Author}) {
            // Kept in a variable because addRow takes a plain pointer, which has to stay valid
            // through both calls.
            const QByteArray name = PropertyInfo(property).name().toUtf8();
            QTest::addRow("%s replaced", name.constData()) << property << QVariant(text) << QVariantList{text};
            // A null string inside a valid QVariant is the request to remove. Nothing may be read
            // back afterwards, hence the empty list.
            QTest::addRow("%s removed", name.constData()) << property << QVariant(QString()) << QVariantList();
        }
        QTest::newRow("keywords replaced") << Property::Keywords << QVariant(QStringList{text}) << QVariantList{text};
        QTest::newRow("keywords removed") << Property::Keywords << QVariant(QString()) << QVariantList();
        QTest::newRow("rating replaced") << Property::EmbeddedRating << QVariant(3) << QVariantList{3};
        // Removal is asked for with an empty string here as well, although the property is a
        // number; 0 is not used for it.
        QTest::newRow("rating removed") << Property::EmbeddedRating << QVariant(QString()) << QVariantList();
        QTest::newRow("original date replaced")
            << Property::PhotoDateTimeOriginal << QVariant(zonedDateTime()) << QVariantList{zonedDateTime()};
    }

    void photoValueReplacesEveryKey()
    {
        QFETCH(Property::Property, property);
        QFETCH(QVariant, value);
        QFETCH(QVariantList, expected);
        const QString path = copyOf(QStringLiteral("image/stale.jpg"));
        // Makes sure the fixture really holds an old value. Without one the rows for removal would
        // pass even if the writer did nothing.
        QVERIFY(!read(path).values(property).isEmpty());
        PropertyValueMap properties;
        properties.insert(property, value);
        const WriteStatus status = write(path, properties);
        QVERIFY2(status.isOk(), qPrintable(status.errorString()));
        // Compares the complete list, so an old value that survived in any key the extractor reads
        // shows up either in place of the new one or beside it.
        QCOMPARE(valuesOf(read(path), property), expected);
    }

    // An empty text removes what the file held, from every place the extractor looks.
    void emptyValueRemoves_data()
    {
        // keepsWhatTheFileCarries and killedMidway take their rows from this function as well, so
        // a change to the column or the rows affects three tests.
        QTest::addColumn<QString>("fixture");
        for (const Fixture &fixture : oneOfEach)
            QTest::newRow(fixture.name) << QString::fromLatin1(fixture.path);
    }

    void emptyValueRemoves()
    {
        QFETCH(QString, fixture);
        const QString path = copyOf(fixture);
        const Property::Property property = sampleProperty(fixture);
        PropertyValueMap properties;
        // Puts a known value in first, so that the removal has something to remove whatever the
        // fixture holds.
        properties.insert(property, QStringLiteral("Something"));
        QVERIFY(write(path, properties).isOk());
        QVERIFY(read(path).contains(property));
        // The map can hold several values for one property, so without this the empty text would
        // be added beside "Something" and not replace it.
        properties.clear();
        properties.insert(property, QString());
        const WriteStatus status = write(path, properties);
        QVERIFY2(status.isOk(), qPrintable(status.errorString()));
        QVERIFY(!read(path).contains(property));
    }

    // Everything a photo tool shows, read back by ExifTool as written.
    void photoReadByExifTool_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const Fixture &photo : photos)
            QTest::newRow(photo.name) << QString::fromLatin1(photo.path);
    }

    void photoReadByExifTool()
    {
        QFETCH(QString, fixture);
        const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        // Skips the rows of this test only; the round trips through the extractors do not depend
        // on the tool.
        if (exiftool.isEmpty())
            QSKIP("exiftool is not installed");
        const QString path = copyOf(fixture);
        PropertyValueMap properties;
        properties.insert(Property::Title, QStringLiteral("Harbour"));
        properties.insert(Property::Author, QStringLiteral("Ana Ruiz"));
        properties.insert(Property::Keywords, QStringList{QStringLiteral("sea"), QStringLiteral("boats")});
        properties.insert(Property::EmbeddedRating, 8);
        properties.insert(Property::PhotoDateTimeOriginal, zonedDateTime());
        properties.insert(Property::PhotoGpsLatitude, 48.8583);
        // West of Greenwich. The file must hold the positive number 2.2945 and the letter W, which
        // are checked apart from each other below.
        properties.insert(Property::PhotoGpsLongitude, -2.2945);
        properties.insert(Property::PhotoGpsAltitude, 35.0);
        QVERIFY(write(path, properties).isOk());

        QProcess process;
        // The options ask for JSON, for raw values without conversion for display, and for the
        // exact group in each key. The keys below, such as "XMP-dc:Title" and "IFD0:Artist", and
        // the decimal coordinates depend on them.
        process.start(exiftool, {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"), path});
        QVERIFY(process.waitForFinished(60000));
        // ExifTool prints an array with one object for each file; only one file was passed.
        const QJsonObject tags = QJsonDocument::fromJson(process.readAllStandardOutput()).array().first().toObject();
        QCOMPARE(tags.value(QStringLiteral("XMP-dc:Title")).toString(), QStringLiteral("Harbour"));
        QCOMPARE(tags.value(QStringLiteral("IFD0:Artist")).toString(), QStringLiteral("Ana Ruiz"));
        QCOMPARE(tags.value(QStringLiteral("XMP-dc:Subject")).toArray(),
                 QJsonArray({QStringLiteral("sea"), QStringLiteral("boats")}));
        // The rating of 8 out of 10 becomes 4 of the five stars that XMP uses.
        QCOMPARE(tags.value(QStringLiteral("XMP-xmp:Rating")).toDouble(), 4.0);
        // EXIF has the local time without a zone and keeps the offset in a tag of its own, so the
        // time must appear as given and not converted to 12:30:15 UTC.
        QCOMPARE(tags.value(QStringLiteral("ExifIFD:DateTimeOriginal")).toString(), QStringLiteral("2021:06:05 14:30:15"));
        QCOMPARE(tags.value(QStringLiteral("ExifIFD:OffsetTimeOriginal")).toString(), QStringLiteral("+02:00"));
        QVERIFY(qAbs(tags.value(QStringLiteral("GPS:GPSLatitude")).toDouble() - 48.8583) < 1e-7);
        QVERIFY(qAbs(tags.value(QStringLiteral("GPS:GPSLongitude")).toDouble() - 2.2945) < 1e-7);
        QCOMPARE(tags.value(QStringLiteral("GPS:GPSLongitudeRef")).toString(), QStringLiteral("W"));
        QCOMPARE(tags.value(QStringLiteral("GPS:GPSAltitude")).toDouble(), 35.0);
    }

    // The Info dictionary as another PDF reader sees it, and the XMP stream saying the same.
    void pdfReadByPdfinfo()
    {
        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        if (pdfinfo.isEmpty())
            QSKIP("pdfinfo is not installed");
        const QString path = copyOf(QString::fromLatin1(pdf.path));
        const QByteArray before = readFile(path);
        PropertyValueMap properties;
        properties.insert(Property::Title, QStringLiteral("Rapport annuel"));
        properties.insert(Property::Author, QStringLiteral("Ana Ruiz"));
        properties.insert(Property::Keywords, QStringList{QStringLiteral("ports"), QStringLiteral("trade")});
        QVERIFY(write(path, properties).isOk());
        QProcess process;
        // Asks for UTF-8 explicitly, since the output is decoded as UTF-8 below.
        process.start(pdfinfo, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path});
        QVERIFY(process.waitForFinished(60000));
        const QString info = QString::fromUtf8(process.readAllStandardOutput());
        // The multiline option lets the anchors match at each line of the output, and the repeated
        // space takes up the padding of the columns. Anchoring both ends means that extra text
        // before or after the value fails.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Title: +Rapport annuel$"), QRegularExpression::MultilineOption)), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Author: +Ana Ruiz$"), QRegularExpression::MultilineOption)), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Keywords: +ports, trade$"), QRegularExpression::MultilineOption)), qPrintable(info));
        QCOMPARE(info.contains(QStringLiteral("Pages:")), true);
        QVERIFY(readFile(path) != before);
    }

    // Failures of every kind leave the file as it was and say why.
    void failureLeavesFileUnchanged_data()
    {
        // The damage is a plain word by which the test chooses its branch. A word without a branch
        // of its own, such as "bad rating", ends in the ordinary write.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<WriteStatus::Code>("code");
        for (const Fixture &fixture : oneOfEach) {
            QTest::addRow("%s read-only", fixture.name) << fixture.path << "read-only" << WriteStatus::PermissionDenied;
            QTest::addRow("%s cut short", fixture.name) << fixture.path << "cut short" << WriteStatus::InvalidFile;
            QTest::addRow("%s garbage", fixture.name) << fixture.path << "garbage" << WriteStatus::InvalidFile;
            // Putting a new file in place of one name would leave the other name with the old
            // content, so a file with two names is expected to be refused.
            QTest::addRow("%s two hard links", fixture.name) << fixture.path << "hard link" << WriteStatus::NotSupported;
            QTest::addRow("%s file size limit", fixture.name) << fixture.path << "size limit" << WriteStatus::NoSpace;
        }
        // Only the rating is out of range; the title written along with it would be acceptable.
        // The file must still not change, so a write takes effect as a whole or not at all.
        QTest::newRow("photo with a rating beyond 10") << photos.first().path << "bad rating" << WriteStatus::NotSupported;
    }

    void failureLeavesFileUnchanged()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, damage);
        QFETCH(WriteStatus::Code, code);

        const QString path = copyOf(fixture);
        if (damage == QLatin1String("cut short") || damage == QLatin1String("garbage")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The first third is read before the file is emptied: of 9000 bytes, 3000 go back in
            // for "cut short". Shrinking the file also moves the position back to its start, so
            // the new content begins there without a gap.
            const QByteArray head = file.read(file.size() / 3);
            QVERIFY(file.resize(0));
            file.write(damage == QLatin1String("garbage") ? QByteArray(4000, '\x5a') : head);
        }
        // Taken after the damage, as the damaged file is what the writer is given and must leave
        // alone. The block above has closed the file by then, so its buffered bytes are on disk.
        const QByteArray before = readFile(path);
        PropertyValueMap properties;
        properties.insert(sampleProperty(fixture), QStringLiteral("Changed"));
        if (damage == QLatin1String("bad rating"))
            properties.insert(Property::EmbeddedRating, 11);

        WriteStatus status;
        if (damage == QLatin1String("read-only")) {
            // Permission bits do not stop a process running as root. The object below is therefore
            // made after they are set and lives to the end of this branch, so it covers the write
            // but not the checks that follow.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            WithoutFileSystemPrivileges unprivileged;
            status = write(path, properties);
        } else if (damage == QLatin1String("hard link")) {
            // Raises the link count to 2. The second name lies in the same directory but does not
            // match the pattern of leftovers searched for at the end.
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + QStringLiteral(".link")).constData()) == 0);
            status = write(path, properties);
        } else if (damage == QLatin1String("size limit")) {
            // A full disk, as the file size limit gives it: writing stops halfway through.
            struct rlimit old;
            ::getrlimit(RLIMIT_FSIZE, &old);
            // Only the soft limit is lowered. The hard limit stays as it was, so the process may
            // raise the soft one again afterwards.
            struct rlimit limited = old;
            // For a file of 10000 bytes no file can grow beyond 5000, so a complete new version
            // cannot be written.
            limited.rlim_cur = rlim_t(before.size() / 2);
            // Crossing the limit raises SIGXFSZ, which ends the process by default. With the
            // signal ignored, the write call fails with an error that the writer can report.
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limited);
            // The limit applies to every file this process writes, the test log included, so it is
            // in force for this call alone and lifted before the signal gets its old handling
            // back.
            status = write(path, properties);
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, previous);
        } else {
            status = write(path, properties);
        }
        // Shows the code and the message received, as a wrong code alone would not tell which step
        // refused.
        QVERIFY2(status.code() == code, qPrintable(QStringLiteral("%1: %2").arg(status.code()).arg(status.errorString())));
        QVERIFY(!status.errorString().isEmpty());
        QCOMPARE(readFile(path), before);
        // The names start with a dot, so they are listed only with the Hidden filter. The
        // directory is shared, so this also finds what an earlier test left behind.
        const QStringList leftovers = QDir(m_dir.path()).entryList({QStringLiteral(".velmora-*")}, QDir::Files | QDir::Hidden);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
    }

    // What a writer cannot write without damage it refuses, the file left as it was:
    // a package document in another encoding than UTF-8 or UTF-16 would be damaged
    // where it is not edited.
    // Whatever else a rewrite would lose, reading the new version back shows.
    void refusesWhatItCannotKeep_data()
    {
        // The reason is a piece of text looked for in the debug messages, not in the error string
        // of the status.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<WriteStatus::Code>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("an EPUB package document in ISO-8859-1")
            << "epub/latin1.epub" << WriteStatus::NotSupported << "iso-8859-1";
        // Its author survives in the XMP packet, its subject only in the information.
        QTest::newRow("a PDF whose information qpdf cannot parse, read back without its subject")
            << "pdf/deep-info.pdf" << WriteStatus::Failed << "subject";
    }

    void refusesWhatItCannotKeep()
    {
        QFETCH(QString, fixture);
        QFETCH(WriteStatus::Code, code);
        QFETCH(QString, reason);
        const QString path = copyOf(fixture);
        const QByteArray before = readFile(path);
        PropertyValueMap properties;
        properties.insert(Property::Title, QStringLiteral("Retitled"));
        // Has to exist before the write, since the messages of interest are issued during it.
        MessageCapture capture;
        const WriteStatus status = write(path, properties);
        QCOMPARE(status.code(), code);
        const QString debug = capture.velmora(QtDebugMsg).join(QLatin1Char('\n'));
        // Ties the refusal to its cause. In the PDF row the title is what changes, yet the message
        // must name the subject, the value that would be lost.
        QVERIFY2(debug.contains(reason), qPrintable(debug));
        QCOMPARE(readFile(path), before);
    }

    // A signature covers the bytes of the file it signed: a signed PDF keeps them
    // all where they were, the change appended as an update section, as signing
    // tools add their revisions.
    void signedPdfGetsAnUpdateSection()
    {
        const QString path = copyOf(QStringLiteral("pdf/signed.pdf"));
        const QByteArray before = readFile(path);
        // Kept for the author, which this write does not touch and which must read the same
        // afterwards.
        const PropertyValueMap readBefore = read(path);
        PropertyValueMap properties;
        properties.insert(Property::Title, QStringLiteral("Retitled – signé"));
        properties.insert(Property::Language, QStringLiteral("fr"));
        const WriteStatus status = write(path, properties);
        QVERIFY2(status.isOk(), qPrintable(status.errorString()));
        const QByteArray after = readFile(path);
        QVERIFY(after.size() > before.size());
        // The old content must be an unchanged prefix of the new file. A rewrite that keeps the
        // meaning but moves a single byte would already break the signature.
        QCOMPARE(after.left(before.size()), before);
        PropertyValueMap readAfter = read(path);
        QCOMPARE(readAfter.value(Property::Title), QVariant(QStringLiteral("Retitled – signé")));
        QCOMPARE(readAfter.value(Property::Language), QVariant(QStringLiteral("fr")));
        QCOMPARE(readAfter.value(Property::Author), readBefore.value(Property::Author));
        const QString pdfsig = QStandardPaths::findExecutable(QStringLiteral("pdfsig"));
        // An extra check where the tool is installed; without it the test still rests on the
        // comparison of bytes above.
        if (!pdfsig.isEmpty()) {
            QProcess check;
            check.start(pdfsig, {path});
            QVERIFY(check.waitForFinished(30000));
            const QByteArray report = check.readAllStandardOutput();
            // The two ranges are offsets in this very fixture, with the signature value itself in
            // the gap between them. A fixture made anew needs new numbers here.
            QVERIFY2(report.contains("Signed Ranges: [0 - 4267], [8365 - 8620]"), report.constData());
        }
    }

    // A package document in UTF-16 is written back in UTF-16: what the write
    // leaves alone reads as before.
    void keepsUtf16PackageDocument()
    {
        const QString path = copyOf(QStringLiteral("epub/utf16.epub"));
        const PropertyValueMap before = read(path);
        // Confirms that the fixture is decoded correctly to begin with; otherwise two equally
        // wrong readings could agree below.
        QCOMPARE(before.value(Property::Publisher), QVariant(QStringLiteral("Éditions du Port")));
        PropertyValueMap properties;
        properties.insert(Property::Title, QStringLiteral("Nächte"));
        const WriteStatus status = write(path, properties);
        QVERIFY2(status.isOk(), qPrintable(status.errorString()));
        PropertyValueMap after = read(path);
        QCOMPARE(after.value(Property::Title), QVariant(QStringLiteral("Nächte")));
        // The title is the one property meant to differ. Taken out of both maps, it leaves the
        // rest to be compared as a whole, so a property lost, altered or added fails the test.
        after.remove(Property::Title);
        PropertyValueMap unchanged = before;
        unchanged.remove(Property::Title);
        QCOMPARE(after, unchanged);
    }

    // User metadata, permissions and the rest of the file survive a write.
    void keepsWhatTheFileCarries_data()
    {
        emptyValueRemoves_data();
    }

    void keepsWhatTheFileCarries()
    {
        QFETCH(QString, fixture);
        const QString path = copyOf(fixture);
        const QByteArray encoded = QFile::encodeName(path);
        // The length is that of "red,blue" without the terminating zero: three letters, a comma
        // and four letters make 8. The file system of the temporary directory has to support user
        // attributes.
        QVERIFY(::setxattr(encoded.constData(), "user.xdg.tags", "red,blue", 8, 0) == 0);
        // Differs from the common 0644 and from the 0600 typical of temporary files, so the mode
        // cannot match afterwards by chance.
        QVERIFY(::chmod(encoded.constData(), 0640) == 0);
        const PropertyValueMap before = read(path);
        PropertyValueMap properties;
        const Property::Property property = sampleProperty(fixture);
        properties.insert(property, QStringLiteral("Changed"));
        QVERIFY(write(path, properties).isOk());

        QCOMPARE(attribute(path, "user.xdg.tags"), QByteArray("red,blue"));
        struct stat info = {};
        QVERIFY(::stat(encoded.constData(), &info) == 0);
        // The mask drops the file type from the mode: 0100640 for a regular file becomes 0640. The
        // set-user, set-group and sticky bits stay in the comparison.
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        PropertyValueMap after = read(path);
        PropertyValueMap expected = before;
        expected.remove(property);
        after.remove(property);
        QCOMPARE(after, expected);
    }

    // exiv2 writes into the buffer it opened (a TIFF in place, first found by fuzzing):
    // the bytes the writer was handed stay as they were.
    void editingLeavesItsInputAlone()
    {
        // This test calls the writing function directly and not through a writer, so it sets up
        // the library itself.
        ImageMetadataReading::initializeExiv2();
        // Read straight from the data directory, as nothing is written back to the file.
        const QByteArray bytes = readFile(PluginTest::fixture(QStringLiteral("image/fuzz/rewritten-in-place.tif")));
        QVERIFY(!bytes.isEmpty());
        // Assigning the array would only share its buffer. An edit in place would then change
        // both, and the comparison at the end would find them equal.
        const QByteArray copy(bytes.constData(), bytes.size()); // not shared with bytes
        PropertyValueMap properties;
        properties.insert(Property::Title, QStringLiteral("A title"));
        properties.insert(Property::PhotoGpsLatitude, 10.0);
        QByteArray edited;
        // Neither the result nor the edited bytes are examined, since the input must be unchanged
        // whether or not the edit succeeds.
        ImageMetadataWriting::writeMetadata(bytes, properties, &edited);
        QCOMPARE(bytes, copy);
    }

    // Killed at any moment, a write leaves either the original or the whole new version.
    void killedMidway_data()
    {
        emptyValueRemoves_data();
    }

    void killedMidway()
    {
        QFETCH(QString, fixture);
        const Property::Property property = sampleProperty(fixture);
        PropertyValueMap properties;
        properties.insert(property, QStringLiteral("Written"));
        // One undisturbed write on a separate copy supplies both the content to expect and the
        // time a write takes.
        const QString reference = copyOf(fixture);
        const QByteArray original = readFile(reference);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(write(reference, properties).isOk());
        // Takes at least one millisecond, so that a very quick write still leaves a range from
        // which to draw the delays.
        const qint64 nanoseconds = qMax<qint64>(timer.nsecsElapsed(), 1000000);
        const QByteArray written = readFile(reference);

        const QString path = copyOf(fixture);
        int completed = 0;
        for (int round = 0; round < 40; ++round) {
            // Each round begins with the original bytes again, and closing flushes them before the
            // fork, so the child finds the file complete.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(original);
            file.close();
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            // The child must leave through _exit. A normal exit would run the destructors, and
            // that of the temporary directory would delete the files the parent still needs.
            if (child == 0) {
                write(path, properties);
                ::_exit(0);
            }
            // Drawn from zero to one and a half times the measured duration: for 20 ms up to 30
            // ms. About two thirds of the kills thus fall within that duration and the rest after
            // it.
            const double delay = QRandomGenerator::global()->bounded(double(nanoseconds) * 1.5);
            // Converts nanoseconds to the microseconds that usleep takes.
            QThread::usleep(unsigned(delay / 1000));
            ::kill(child, SIGKILL);
            // Waiting makes sure the child is gone before the file is read. A child that had
            // already finished keeps its process number until then, so the kill cannot hit another
            // process.
            int status = 0;
            ::waitpid(child, &status, 0);
            // A rebuilt package dates its new entry, so a complete write may differ in its time stamp.
            const QByteArray now = readFile(path);
            // Equal bytes settle it. Otherwise the size must match and the new value must be
            // readable, which lets through a different time stamp but not a file that was cut off.
            const bool complete = now == written
                || (now.size() == written.size() && read(path).value(property) == QStringLiteral("Written"));
            // Anything that is neither the old content nor a complete new version fails, with the
            // round and the size to show how far the write got.
            QVERIFY2(now == original || complete, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
            completed += complete;
        }
        // For information only: how many kills came too late depends on the speed of the machine,
        // and no number of them fails the test.
        qDebug() << completed << "of 40 writes completed before the kill";
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(MetadataWritersTest)

#include "metadatawriterstest.moc"
