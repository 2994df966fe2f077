/*
 * Checks how EmbeddedImageData reads and writes pictures through whatever extractor and writer
 * plug-ins serve a file's MIME type. A test that needs a file creates it in one shared temporary
 * directory, under a name that decides the type, and passes its path to EmbeddedImageData. The
 * plug-ins leave a log and records beside that file, and the test reads them back to learn who ran
 * and with what data. Logs are appended to, so each data row needs a file name of its own.
 */
#include <velmora/embeddedimagedata.h>
#include <velmora/writing.h>
#include <velmora/writestatus.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;

using ImageMap = QMap<EmbeddedImageData::ImageType, QByteArray>;
// Qt Test keeps column values as QVariant, so both types must be declared before addColumn() and
// QFETCH can use them.
Q_DECLARE_METATYPE(Velmora::EmbeddedImageData::ImageTypes)
Q_DECLARE_METATYPE(ImageMap)

namespace
{
// The roles each test extractor reports (see CMakeLists.txt); empty for none.
const QMap<QString, QList<EmbeddedImageData::ImageType>> extractorRoles = {
    {QStringLiteral("frontandback"), {EmbeddedImageData::FrontCover, EmbeddedImageData::BackCover}},
    {QStringLiteral("leadartist"), {EmbeddedImageData::LeadArtist}},
    {QStringLiteral("nopictures"), {}},
};

// A file that cannot be opened gives the same empty array as an empty file, which lets a missing
// log read as "nobody ran".
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList loggedNames(const QString &path)
{
    // Names come back in the order the plug-ins ran. Each entry ends in a newline, so
    // "csourcewriter\nsourcewriter\n" would split into three parts, the last one empty, if empty
    // parts were kept.
    return QString::fromUtf8(fileBytes(path + QStringLiteral(".log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What an extractor that received a request for images only reports for the file.
ImageMap picturesOf(const QString &extractor, const QString &mimeType)
{
    // An extractor missing from extractorRoles gets an empty list from value(), and so an empty
    // map.
    ImageMap images;
    for (EmbeddedImageData::ImageType role : extractorRoles.value(extractor)) {
        images.insert(role, extractor.toLatin1() + ':' + QByteArray::number(uint(role)) + ":4:" + mimeType.toLatin1());
    }
    return images;
}

// A missing or unreadable record gives an empty object, so the caller's comparison of "url" with
// the path fails.
QJsonObject recorded(const QString &path, const char *writer)
{
    return QJsonDocument::fromJson(fileBytes(path + QLatin1Char('.') + QLatin1String(writer) + QStringLiteral(".recorded"))).object();
}
}

class EmbeddedImageDataTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QMimeDatabase m_mimeDatabase;

    // A file with contents and a name that the MIME database reads as @p mimeType.
    QString makeFile(const QString &name, const QString &mimeType)
    {
        // Any failure below returns a null string, which callers must check before using the path.
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("int answer = 42;\n") < 0)
            return QString();
        // Closing flushes the buffered text, so the MIME database sees the finished file.
        file.close();
        // Plug-ins are picked by MIME type, so a database that names the type differently is
        // caught here instead of showing up later as a puzzling list of plug-ins.
        if (m_mimeDatabase.mimeTypeForFile(path).name() != mimeType)
            return QString();
        return path;
    }

private Q_SLOTS:
    void initTestCase();
    void mimeTypesAreWhereWritersStorePictures();
    void writersTellTheRolesTheyStore_data();
    void writersTellTheRolesTheyStore();
    void imageDataComesFromTheLastExtractorWithPictures_data();
    void imageDataComesFromTheLastExtractorWithPictures();
    void imageDataIsEmptyWithoutPictures_data();
    void imageDataIsEmptyWithoutPictures();
    void writeImageDataHandsOnlyTheImagesToEveryWriter_data();
    void writeImageDataHandsOnlyTheImagesToEveryWriter();
    void writeImageDataWithoutWriterDoesNothing();
    void writeStatusCombinesTheWriters_data();
    void writeStatusCombinesTheWriters();
};

void EmbeddedImageDataTest::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip all the test functions, so none runs without
    // a directory or the test plug-ins.
    QVERIFY(m_dir.isValid());
    QVERIFY2(qEnvironmentVariableIsSet("QT_PLUGIN_PATH"), "run through ctest, which points QT_PLUGIN_PATH at the test plug-ins");
}

// The picture writers of CMakeLists.txt name roles for Go and Rust sources (Go twice);
// one names none for Perl, and the recorders say nothing of pictures.
void EmbeddedImageDataTest::mimeTypesAreWhereWritersStorePictures()
{
    // Lists compare element by element, so this fixes the order as well and demands Go only once
    // although two writers name it.
    const QStringList expected = {QStringLiteral("text/x-go"), QStringLiteral("text/x-rust")};
    QCOMPARE(EmbeddedImageData().mimeTypes(), expected);
    // A copy, the same for every object.
    EmbeddedImageData first;
    QStringList changed = first.mimeTypes();
    changed.clear();
    QCOMPARE(EmbeddedImageData().mimeTypes(), expected);
}

void EmbeddedImageDataTest::writersTellTheRolesTheyStore_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<EmbeddedImageData::ImageTypes>("roles");

    QTest::newRow("two writers of Go sources, a role each")
        << QStringLiteral("text/x-go") << (EmbeddedImageData::FrontCover | EmbeddedImageData::BackCover);
    // A lone role is wrapped in ImageTypes because Qt Test requires a value of exactly the
    // column's type; joining two roles with | already yields that type.
    QTest::newRow("one writer of Rust sources")
        << QStringLiteral("text/x-rust") << EmbeddedImageData::ImageTypes(EmbeddedImageData::FrontCover);
    QTest::newRow("a writer that names no role") << QStringLiteral("text/x-perl") << EmbeddedImageData::ImageTypes();
    QTest::newRow("writers that say nothing of pictures")
        << QStringLiteral("text/x-csrc") << EmbeddedImageData::ImageTypes();
}

void EmbeddedImageDataTest::writersTellTheRolesTheyStore()
{
    QFETCH(QString, mimeType);
    QFETCH(EmbeddedImageData::ImageTypes, roles);

    const WriterCollection collection;
    const QList<Writer *> writers = collection.fetchWriters(mimeType);
    // Without this check, the rows that expect no roles would also pass if no writer had been
    // found at all.
    QVERIFY(!writers.isEmpty());
    EmbeddedImageData::ImageTypes found;
    for (const Writer *writer : writers) {
        // Roles are united over the writers, so for Go sources one role from each adds up to front
        // and back cover.
        found |= writer->writableImageTypes(mimeType);
        // Asked about a type it does not serve, a writer must name no role, whatever it stores for
        // its own types.
        QCOMPARE(writer->writableImageTypes(QStringLiteral("text/x-unserved")), EmbeddedImageData::ImageTypes());
    }
    QCOMPARE(found, roles);
}

void EmbeddedImageDataTest::imageDataComesFromTheLastExtractorWithPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<EmbeddedImageData::ImageTypes>("wanted");
    QTest::addColumn<QStringList>("extractors");

    // In alphabetical order, because the test sorts the logged names before comparing them.
    const QStringList three{QStringLiteral("frontandback"), QStringLiteral("leadartist"), QStringLiteral("nopictures")};
    // Sets the 21 lowest bits, one flag per role.
    const EmbeddedImageData::ImageTypes all(0x1fffff);
    QTest::newRow("three extractors of a C source, every role wanted")
        << QStringLiteral("all.c") << QStringLiteral("text/x-csrc") << all << three;
    // No entry of extractorRoles has this role, so the expected map is empty, yet all three
    // extractors must still have run.
    QTest::newRow("three extractors of a C source, only a role nobody reports wanted")
        << QStringLiteral("fish.c") << QStringLiteral("text/x-csrc")
        << EmbeddedImageData::ImageTypes(EmbeddedImageData::ColouredFish) << three;
    // The last extractor with pictures has none of the wanted role: an earlier one's count.
    QTest::newRow("three extractors of a C source, the back cover wanted")
        << QStringLiteral("back.c") << QStringLiteral("text/x-csrc")
        << EmbeddedImageData::ImageTypes(EmbeddedImageData::BackCover) << three;
    // The result holds one of the two pictures, not both: no single extractor reports both roles,
    // and maps are not merged.
    QTest::newRow("three extractors of a C source, back cover and lead artist wanted")
        << QStringLiteral("back-and-artist.c") << QStringLiteral("text/x-csrc")
        << (EmbeddedImageData::ImageTypes(EmbeddedImageData::BackCover) | EmbeddedImageData::LeadArtist) << three;
    // With no flag set every picture is filtered out, so the map must be empty while the log still
    // shows that the extractor ran.
    QTest::newRow("one extractor of a C header, no role wanted")
        << QStringLiteral("header.h") << QStringLiteral("text/x-chdr") << EmbeddedImageData::ImageTypes()
        << QStringList{QStringLiteral("frontandback")};
}

void EmbeddedImageDataTest::imageDataComesFromTheLastExtractorWithPictures()
{
    QFETCH(QString, name);
    QFETCH(QString, mimeType);
    QFETCH(EmbeddedImageData::ImageTypes, wanted);
    QFETCH(QStringList, extractors);

    const QString path = makeFile(name, mimeType);
    QVERIFY2(!path.isEmpty(), qPrintable(name));
    const ImageMap images = EmbeddedImageData().imageData(path, wanted);

    // Every extractor of the type ran once; the map is that of the last one with
    // pictures of the wanted roles, only those, and not merged with earlier ones.
    QStringList ran = loggedNames(path);
    // The expected map is worked out from the logged order, because the test does not fix which
    // extractor runs last. Say the order is frontandback, leadartist, nopictures. With every role
    // wanted, leadartist's map replaces the first one and nopictures changes nothing. With only
    // the back cover wanted, leadartist's map narrows to nothing and frontandback's back cover
    // stays.
    ImageMap expected;
    for (const QString &extractor : qAsConst(ran)) {
        ImageMap narrowed;
        const ImageMap all = picturesOf(extractor, mimeType);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (wanted.testFlag(it.key()))
                narrowed.insert(it.key(), it.value());
        }
        // Only a map that still has pictures after narrowing replaces the earlier one.
        if (!narrowed.isEmpty())
            expected = narrowed;
    }
    // Sorted only now, since the loop above depends on the order in which the extractors ran.
    std::sort(ran.begin(), ran.end());
    QCOMPARE(ran, extractors);
    QCOMPARE(images, expected);
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        QVERIFY2(wanted.testFlag(it.key()), "a role that was not asked for");
    }
}

void EmbeddedImageDataTest::imageDataIsEmptyWithoutPictures_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("a type no extractor serves") << QStringLiteral("plain.txt");
    QTest::newRow("a missing file whose name no extractor serves") << QStringLiteral("missing.txt");
}

void EmbeddedImageDataTest::imageDataIsEmptyWithoutPictures()
{
    QFETCH(QString, path);
    const QString full = m_dir.filePath(path);
    // The "missing" row deliberately creates no file, so the path has nothing but its name to go
    // by.
    if (!path.startsWith(QLatin1String("missing")))
        QVERIFY(!makeFile(path, QStringLiteral("text/plain")).isEmpty());
    QVERIFY(EmbeddedImageData().imageData(full, EmbeddedImageData::FrontCover).isEmpty());
    // An empty log shows that no extractor was run, not merely that none returned a picture.
    QVERIFY(loggedNames(full).isEmpty());
}

void EmbeddedImageDataTest::writeImageDataHandsOnlyTheImagesToEveryWriter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<ImageMap>("images");
    QTest::addColumn<QStringList>("writers");

    // The explicit length, 5 + 1 + 5 = 11, keeps the bytes after the NUL; without it the array
    // would end at "front". A picture with a NUL inside shows whether data is cut short on its way
    // to the writers.
    const ImageMap two = {{EmbeddedImageData::FrontCover, QByteArray("front\0bytes", 11)}, {EmbeddedImageData::Media, QByteArray("media")}};
    QTest::newRow("two pictures to both writers of a C source")
        << QStringLiteral("two.c") << QStringLiteral("text/x-csrc") << two
        << QStringList{QStringLiteral("csourcewriter"), QStringLiteral("sourcewriter")};
    // An empty map is still a write: both writers must log their names and record an empty images
    // object.
    QTest::newRow("no pictures still reach every writer")
        << QStringLiteral("none.c") << QStringLiteral("text/x-csrc") << ImageMap()
        << QStringList{QStringLiteral("csourcewriter"), QStringLiteral("sourcewriter")};
    QTest::newRow("one picture to the one writer of a C header")
        << QStringLiteral("one.h") << QStringLiteral("text/x-chdr") << ImageMap{{EmbeddedImageData::BandLogo, QByteArray("logo")}}
        << QStringList{QStringLiteral("sourcewriter")};
}

void EmbeddedImageDataTest::writeImageDataHandsOnlyTheImagesToEveryWriter()
{
    QFETCH(QString, name);
    QFETCH(QString, mimeType);
    QFETCH(ImageMap, images);
    QFETCH(QStringList, writers);

    const QString path = makeFile(name, mimeType);
    QVERIFY2(!path.isEmpty(), qPrintable(name));
    // Hands over a copy and compares it afterwards, so a call that changed the caller's map would
    // be noticed.
    ImageMap given = images;
    EmbeddedImageData().writeImageData(path, given);
    QCOMPARE(given, images);

    QStringList ran = loggedNames(path);
    // Sorted because this test cares which writers ran, not in which order.
    std::sort(ran.begin(), ran.end());
    QCOMPARE(ran, writers);
    // Built the way the recording writer does it: the role number in decimal as key and the bytes
    // in Base64, which carries NUL bytes through JSON unharmed.
    QJsonObject expectedImages;
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        expectedImages.insert(QString::number(it.key()), QString::fromLatin1(it.value().toBase64()));
    // Every writer must have received the full set of pictures, and no other properties along with
    // them.
    for (const QString &writer : qAsConst(writers)) {
        const QJsonObject record = recorded(path, qPrintable(writer));
        QCOMPARE(record.value(QStringLiteral("url")).toString(), path);
        QCOMPARE(record.value(QStringLiteral("mimetype")).toString(), mimeType);
        QCOMPARE(record.value(QStringLiteral("properties")).toArray(), QJsonArray());
        QCOMPARE(record.value(QStringLiteral("images")).toObject(), expectedImages);
    }
}

void EmbeddedImageDataTest::writeImageDataWithoutWriterDoesNothing()
{
    const QString path = makeFile(QStringLiteral("untouched.txt"), QStringLiteral("text/plain"));
    QVERIFY(!path.isEmpty());
    // Taken before the write, so that the comparison below shows the file was left as it was.
    const QByteArray before = fileBytes(path);
    ImageMap images{{EmbeddedImageData::FrontCover, QByteArray("front")}};
    EmbeddedImageData embedded;
    embedded.writeImageData(path, images);
    // With no writer for plain text the call must report that, rather than keep the ok status of a
    // fresh object.
    QCOMPARE(embedded.writeStatus().code(), WriteStatus::NotSupported);
    QCOMPARE(fileBytes(path), before);
    QVERIFY(loggedNames(path).isEmpty());
    // These are the recorders for C sources and headers; neither may have been handed a text file.
    QVERIFY(!QFile::exists(path + QStringLiteral(".csourcewriter.recorded")));
    QVERIFY(!QFile::exists(path + QStringLiteral(".sourcewriter.recorded")));
}

void EmbeddedImageDataTest::writeStatusCombinesTheWriters_data()
{
    // The code travels as an int, which needs no metatype declaration, unlike the types declared
    // at the top.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<int>("code");

    QTest::newRow("writers that tell nothing leave the outcome unknown") << "unknown.c" << "text/x-csrc" << int(WriteStatus::Unknown);
    // The expected code is the specific one, NoSpace, so the combined status has to keep the
    // reason for the failure.
    QTest::newRow("a failure outweighs a success") << "full.py" << "text/x-python" << int(WriteStatus::NoSpace);
    QTest::newRow("a success outweighs a writer that tells nothing") << "fine.java" << "text/x-java" << int(WriteStatus::Ok);
}

void EmbeddedImageDataTest::writeStatusCombinesTheWriters()
{
    QFETCH(QString, name);
    QFETCH(QString, mimeType);
    QFETCH(int, code);

    const QString path = makeFile(name, mimeType);
    QVERIFY2(!path.isEmpty(), qPrintable(name));
    EmbeddedImageData embedded;
    // A fresh object reports ok before any write, so the unknown and no-space codes expected below
    // can only come from the call.
    QVERIFY(embedded.writeStatus().isOk());
    ImageMap images{{EmbeddedImageData::FrontCover, QByteArray("front")}};
    embedded.writeImageData(path, images);
    QCOMPARE(int(embedded.writeStatus().code()), code);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(EmbeddedImageDataTest)

#include "embeddedimagedatatest.moc"
