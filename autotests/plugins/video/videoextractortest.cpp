// The video extractor helper, driven the way the library drives an external
// extractor: the request JSON on standard input, the answer JSON on standard output.

#include "plugintest.h"

#include <velmora/vocabulary.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "shared/helpersandbox/unconfinableprocess.h"

#include "extraction/longlivedhelper_p.h"

#include <cerrno>
#include <cmath>
#include <map>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// Filled before main() runs, so fixtureFiles() cannot count on an application object. Tests that
// loop over all fixtures share this list.
const QStringList Fixtures = fixtureFiles();

QString fileMimeType(const QString &path)
{
    return QMimeDatabase().mimeTypeForFile(path).name();
}

// The MIME type comes from the path, so this also works for files that do not exist: the lookup
// then goes by the name alone. testRefusedRequests_data() depends on that.
QByteArray requestFor(const QString &path)
{
    return helperRequest(path, fileMimeType(path));
}

// The helper whose manifest serves the type of @p path; empty when none does.
QString helperFor(const QString &path)
{
    // The first match wins. The order of pluginFiles() makes no difference as long as no two
    // helpers serve one type, which testHelpersServeDistinctTypes() checks.
    const QString mimeType = fileMimeType(path);
    for (const QString &helper : pluginFiles()) {
        if (helperManifest(helper).value(QStringLiteral("mimetypes")).toArray().contains(mimeType)) {
            return helper;
        }
    }
    return QString();
}

// Runs the helper serving @p servedAs (a damaged copy's content may no longer
// tell the type of the file it was made from) for @p path.
HelperRun runHelper(const QString &path, const QString &servedAs)
{
    QProcess process;
    // The overloads in this namespace hide the one in PluginTest, so the qualified name is needed.
    // The request carries the type found for path, while servedAs only picks the program.
    return PluginTest::runHelper(process, helperFor(servedAs), requestFor(path));
}

HelperRun runHelper(const QString &path)
{
    return runHelper(path, path);
}

// A column naming each helper program, for rows every helper must pass.
void addHelperColumn()
{
    QTest::addColumn<QString>("helper");
}

QString helperName(const QString &helper)
{
    return QFileInfo(helper).fileName();
}

// Every key the library would take, with a JSON value fit for the declared type.
QString typeMismatch(const QJsonObject &properties)
{
    // Returns at the first key that does not fit, with a message for the test to print; a null
    // string means that all keys fit, also when there are none.
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        // typeInfo is in the same object but does not go through PropertyInfo, so it is checked
        // against the two allowed names.
        if (it.key() == QLatin1String("typeInfo")) {
            if (it.value().toString() != QLatin1String("Video") && it.value().toString() != QLatin1String("Audio")) {
                return QStringLiteral("typeInfo is neither Video nor Audio");
            }
            continue;
        }
        const PropertyInfo info = PropertyInfo::fromName(it.key());
        // The name has to survive the way there and back: a key that fromName() does not match to
        // a property of exactly the same spelling fails.
        if (info.name() != it.key()) {
            return QStringLiteral("%1 is not a property name").arg(it.key());
        }
        const QJsonValue value = it.value();
        bool ok = false;
        switch (info.valueType()) {
        case QMetaType::Int:
            // JSON has one number type, read as double, so an int must be a double without a
            // fraction: 44872 passes, 25.5 fails.
            ok = value.isDouble() && value.toDouble() == std::floor(value.toDouble());
            break;
        case QMetaType::Double:
            ok = value.isDouble();
            break;
        case QMetaType::QDateTime: {
            const QDateTime dateTime = QDateTime::fromString(value.toString(), Qt::ISODate);
            // Only a time marked as UTC passes. 2021-03-04T05:06:07Z does; without the Z it is
            // parsed as local time, and with an offset such as +01:00 it gets another time spec.
            ok = dateTime.isValid() && dateTime.timeSpec() == Qt::UTC;
            break;
        }
        default:
            // Everything else travels as text. An empty string fails, because a property without a
            // value must be left out of the answer.
            ok = value.isString() && !value.toString().isEmpty();
            break;
        }
        if (!ok) {
            return QStringLiteral("%1 has the wrong kind of value").arg(it.key());
        }
    }
    return QString();
}
}

class VideoExtractorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testProperties_data();
    void testProperties();
    void testManifestServesFixture_data();
    void testManifestServesFixture();
    void testHelpersServeDistinctTypes();
    void testColonInFileName_data();
    void testColonInFileName();
    void testRefusedRequests_data();
    void testRefusedRequests();
    void testHostileFile_data();
    void testHostileFile();
    void testSandboxFailure_data();
    void testSandboxFailure();
    void testLongLivedAnswersAsOneShot_data();
    void testLongLivedAnswersAsOneShot();
    void testExhaustingFileAnswersError_data();
    void testExhaustingFileAnswersError();

private:
    // One long-lived helper of each program for every row, as the library runs them.
    std::map<QString, std::unique_ptr<Velmora::LongLivedHelperPool>> m_helpers;
    Velmora::LongLivedHelperPool &pool(const QString &helper)
    {
        // operator[] adds an empty pointer on first use, which is the sign to create the pool.
        // Later calls for the same helper, from other rows and other tests, return that pool, and
        // references to it stay valid until the test object is destroyed.
        auto &pool = m_helpers[helper];
        if (!pool) {
            pool = std::make_unique<Velmora::LongLivedHelperPool>(helper, true);
        }
        return *pool;
    }
};

// testProperties() compares the full set of keys, so each row has to name every property the
// helper reports for its file, not just the interesting ones. Only typeInfo may be missing, which
// means Video.
void VideoExtractorTest::testProperties_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QVariantMap>("expected");

    // The type of each literal selects the comparison in testProperties(): int and string exactly,
    // double with a tolerance. Hence 25.0 and not 25, and 4.0 / 3.0, which as integers would be 1.
    const QVariantMap picture {{QStringLiteral("width"), 64}, {QStringLiteral("height"), 48},
                               {QStringLiteral("frameRate"), 25.0},
                               {QStringLiteral("aspectRatio"), 4.0 / 3.0},
                               {QStringLiteral("duration"), 1}};
    const QVariantMap allTags {{QStringLiteral("title"), QStringLiteral("Test Pattern")},
                               {QStringLiteral("artist"), QStringLiteral("Velmora Tests")},
                               {QStringLiteral("album"), QStringLiteral("Fixtures")},
                               {QStringLiteral("genre"), QStringLiteral("Documentary")},
                               {QStringLiteral("releaseYear"), 2019},
                               {QStringLiteral("comment"), QStringLiteral("A comment")},
                               {QStringLiteral("copyright"), QStringLiteral("Copyleft 2019")},
                               {QStringLiteral("description"), QStringLiteral("A short description")}};
    auto merged = [](QVariantMap map, const QVariantMap &more) {
        for (auto it = more.begin(); it != more.end(); ++it) {
            // A key in both maps takes the value from more. sample.mov relies on this to replace
            // the aspectRatio of picture.
            map.insert(it.key(), it.value());
        }
        return map;
    };

    QTest::newRow("MP4 with every tag and a creation time")
        << QStringLiteral("sample.mp4")
        << merged(merged(picture, allTags), {{QStringLiteral("bitRate"), 44872},
                                             {QStringLiteral("creationDate"), QStringLiteral("2021-03-04T05:06:07Z")}});
    // Only the year of the release date is expected, as a number, although the file holds a full
    // date.
    QTest::newRow("MP4 with a cover picture and a full release date")
        << QStringLiteral("sample-cover.mp4")
        << merged(picture, {{QStringLiteral("bitRate"), 44208},
                            {QStringLiteral("title"), QStringLiteral("Covered Pattern")},
                            {QStringLiteral("releaseYear"), 2017}});
    // 64 pixels of double width over 48 lines give 128 / 48, or 8 / 3, while width stays the
    // stored 64.
    QTest::newRow("QuickTime with pixels twice as wide as high")
        << QStringLiteral("sample.mov")
        << merged(picture, {{QStringLiteral("aspectRatio"), 8.0 / 3.0},
                            {QStringLiteral("bitRate"), 43072},
                            {QStringLiteral("title"), QStringLiteral("QuickTime Pattern")},
                            {QStringLiteral("creationDate"), QStringLiteral("2020-12-31T23:59:58Z")}});
    // The audio track adds channels and sampleRate, but width, height and frameRate have to come
    // from the video stream, which is not the first one here.
    QTest::newRow("Matroska whose first stream is audio")
        << QStringLiteral("sample.mkv")
        << merged(merged(picture, allTags), {{QStringLiteral("bitRate"), 99534},
                                             {QStringLiteral("creationDate"), QStringLiteral("2018-07-08T09:10:11Z")},
                                             {QStringLiteral("channels"), 1},
                                             {QStringLiteral("sampleRate"), 8000},
                                             {QStringLiteral("generator"), QStringLiteral("Lavf")}});
    QTest::newRow("WebM with two tags")
        << QStringLiteral("sample.webm")
        << merged(picture, {{QStringLiteral("bitRate"), 29760},
                            {QStringLiteral("generator"), QStringLiteral("Lavf")},
                            {QStringLiteral("title"), QStringLiteral("WebM Pattern")},
                            {QStringLiteral("artist"), QStringLiteral("Velmora Tests")}});
    // RIFF INFO has no album, and ffmpeg writes the description nowhere.
    QVariantMap aviTags = allTags;
    aviTags.remove(QStringLiteral("album"));
    aviTags.remove(QStringLiteral("description"));
    QTest::newRow("AVI with its INFO tags")
        << QStringLiteral("sample.avi") << merged(merged(picture, aviTags), {{QStringLiteral("bitRate"), 119824}});
    QTest::newRow("MPEG-TS whose picture size is only in the coded stream")
        << QStringLiteral("sample.ts") << merged(picture, {{QStringLiteral("bitRate"), 87232}});
    // Ogg and ASF keep the description as their one comment.
    QVariantMap commentIsDescription = allTags;
    commentIsDescription.remove(QStringLiteral("description"));
    // insert() replaces the "A comment" from allTags, so the rows using this map expect the
    // description's text under comment and no description key.
    commentIsDescription.insert(QStringLiteral("comment"), QStringLiteral("A short description"));
    QTest::newRow("Ogg Theora with its tags on the video stream")
        << QStringLiteral("sample.ogv")
        << merged(merged(picture, commentIsDescription),
                  {{QStringLiteral("bitRate"), 58752}, {QStringLiteral("generator"), QStringLiteral("Lavc libtheora")}});
    QTest::newRow("FLV whose picture size is only in the coded stream")
        << QStringLiteral("sample.flv")
        << merged(picture, {{QStringLiteral("bitRate"), 41616},
                            {QStringLiteral("title"), QStringLiteral("Flash Pattern")}});
    QTest::newRow("Windows Media with its ASF tags")
        << QStringLiteral("sample.wmv")
        << merged(merged(picture, commentIsDescription), {{QStringLiteral("bitRate"), 85720}});
    QTest::newRow("Windows Media with an audio track, album artist, composer, publisher and creation date")
        << QStringLiteral("tagged.wmv")
        << merged(picture,
                  {{QStringLiteral("bitRate"), 134248},
                   {QStringLiteral("creationDate"), QStringLiteral("2020-06-07T08:09:10Z")},
                   {QStringLiteral("channels"), 2},
                   {QStringLiteral("sampleRate"), 22050},
                   {QStringLiteral("title"), QStringLiteral("Windows Pattern")},
                   {QStringLiteral("artist"), QStringLiteral("Velmora Tests")},
                   {QStringLiteral("albumArtist"), QStringLiteral("Velmora Ensemble")},
                   {QStringLiteral("album"), QStringLiteral("Fixtures")},
                   {QStringLiteral("composer"), QStringLiteral("A. Composer")},
                   {QStringLiteral("publisher"), QStringLiteral("Velmora Press")},
                   {QStringLiteral("genre"), QStringLiteral("Documentary")},
                   {QStringLiteral("copyright"), QStringLiteral("Copyleft 2020")},
                   {QStringLiteral("comment"), QStringLiteral("An ASF description")},
                   {QStringLiteral("releaseYear"), 2020}});
    QTest::newRow("MP4 with a stereo audio track and the muxer's name")
        << QStringLiteral("tracks.mp4")
        << merged(picture, {{QStringLiteral("bitRate"), 75440},
                            {QStringLiteral("channels"), 2},
                            {QStringLiteral("sampleRate"), 22050},
                            {QStringLiteral("generator"), QStringLiteral("Lavf59.27.100")}});
    QTest::newRow("MPEG program stream")
        << QStringLiteral("sample.mpg")
        << merged(picture, {{QStringLiteral("bitRate"), 178086},
                            {QStringLiteral("channels"), 2},
                            {QStringLiteral("sampleRate"), 32000}});
    QTest::newRow("Matroska whose writing application is not its muxer")
        << QStringLiteral("muxed.mkv")
        << merged(picture, {{QStringLiteral("bitRate"), 72992},
                            {QStringLiteral("title"), QStringLiteral("Cut Pattern")},
                            {QStringLiteral("generator"), QStringLiteral("Velmora Cutter 1.0")}});
    // Built without picture: since keys are compared as a set, a width or frameRate reported for
    // these files fails the row.
    const QVariantMap music {{QStringLiteral("typeInfo"), QStringLiteral("Audio")},
                             {QStringLiteral("duration"), 1},
                             {QStringLiteral("channels"), 1},
                             {QStringLiteral("generator"), QStringLiteral("Lavf")}};
    QTest::newRow("WebM with only an Opus track is audio")
        << QStringLiteral("music.webm")
        << merged(music, {{QStringLiteral("bitRate"), 13230},
                          {QStringLiteral("sampleRate"), 48000},
                          {QStringLiteral("title"), QStringLiteral("Only a Tone")}});
    QTest::newRow("Matroska audio with a Vorbis track is audio")
        << QStringLiteral("music.mka")
        << merged(music, {{QStringLiteral("bitRate"), 29821},
                          {QStringLiteral("sampleRate"), 8000},
                          {QStringLiteral("title"), QStringLiteral("Matroska Tone")}});
}

void VideoExtractorTest::testProperties()
{
    QFETCH(QString, file);
    QFETCH(QVariantMap, expected);
    // Rows may leave typeInfo out to mean Video. It is checked by itself and removed on both
    // sides, or the key lists below would differ.
    const QString type = expected.value(QStringLiteral("typeInfo"), QStringLiteral("Video")).toString();
    expected.remove(QStringLiteral("typeInfo"));

    const HelperRun run = runHelper(fixture(file));
    // A helper that crashed is reported as such, before its missing answer confuses the checks
    // below.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    const QJsonObject answer = run.answer();
    QCOMPARE(answer.value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
    const QJsonObject properties = answer.value(QStringLiteral("properties")).toObject();
    const QString mismatch = typeMismatch(properties);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(properties.value(QStringLiteral("typeInfo")).toString(), type);

    QStringList reported = properties.keys();
    reported.removeOne(QStringLiteral("typeInfo"));
    // Both lists come sorted by key, so they can be compared directly. This catches missing and
    // unexpected properties; the loop after it only has to look at values.
    QCOMPARE(reported, expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QJsonValue value = properties.value(it.key());
        if (it.value().userType() == QMetaType::Double) {
            // A ratio is calculated and may differ in the last digits. qFuzzyCompare() is relative
            // and does not work against zero, so no row may expect 0.0.
            QVERIFY2(qFuzzyCompare(value.toDouble(), it.value().toDouble()), qPrintable(it.key()));
        } else if (it.value().userType() == QMetaType::Int) {
            QCOMPARE(value.toDouble(), it.value().toDouble());
        } else {
            QCOMPARE(value.toString(), it.value().toString());
        }
    }
}

void VideoExtractorTest::testManifestServesFixture_data()
{
    addFixtureRows(Fixtures);
}

void VideoExtractorTest::testManifestServesFixture()
{
    QFETCH(QString, file);

    const QString helper = helperFor(fixture(file));
    QVERIFY2(!helper.isEmpty(), qPrintable(fileMimeType(fixture(file)) + QStringLiteral(" is not served")));
    const QJsonObject manifest = helperManifest(helper);
    // main is resolved against the helper's own directory. QFileInfo compares the files that both
    // sides lead to, so the manifest must name the very program it was found for.
    QCOMPARE(QFileInfo(QFileInfo(helper).dir(), manifest.value(QStringLiteral("main")).toString()), QFileInfo(helper));
}

// A type served by two helpers would be read twice, by both.
void VideoExtractorTest::testHelpersServeDistinctTypes()
{
    QMap<QString, QString> servedBy;
    for (const QString &helper : pluginFiles()) {
        for (const QJsonValue &type : helperManifest(helper).value(QStringLiteral("mimetypes")).toArray()) {
            // Checked before the insert, which would overwrite the first helper's name. A type
            // listed twice in one manifest fails too, with the same helper named twice.
            QVERIFY2(!servedBy.contains(type.toString()),
                     qPrintable(type.toString() + QStringLiteral(" is served by ") + servedBy.value(type.toString())
                                + QStringLiteral(" and ") + helperName(helper)));
            servedBy.insert(type.toString(), helperName(helper));
        }
    }
}

void VideoExtractorTest::testColonInFileName_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("MP4") << QStringLiteral("sample.mp4");
    QTest::newRow("AVI") << QStringLiteral("sample.avi");
}

void VideoExtractorTest::testColonInFileName()
{
    QFETCH(QString, file);
    // A colon must not make the reader (FFmpeg) take the name for a protocol.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // concat is an FFmpeg protocol, so the name is one that could be misread. The original suffix
    // stays at the end for the MIME lookup in runHelper().
    const QString path = dir.filePath(QStringLiteral("concat:") + file);
    QVERIFY(QFile::copy(fixture(file), path));

    const QJsonObject answer = runHelper(path).answer();
    QCOMPARE(answer.value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
    // The width shows that the copy itself was read; a missing property would give 0.
    QCOMPARE(answer.value(QStringLiteral("properties")).toObject().value(QStringLiteral("width")).toInt(), 64);
}

void VideoExtractorTest::testRefusedRequests_data()
{
    addHelperColumn();
    QTest::addColumn<QByteArray>("request");

    // Six requests, each sent to every helper, including those with a type that the helper does
    // not serve. The last has no bytes at all.
    const struct {
        const char *name;
        QByteArray request;
    } requests[] = {
        {"a file that does not exist", requestFor(QStringLiteral("/nonexistent/clip.mp4"))},
        {"a network address", requestFor(QStringLiteral("http://127.0.0.1:9/clip.mp4"))},
        {"another protocol", requestFor(QStringLiteral("pipe:0"))},
        {"a request without a path", QByteArray("{\"mimetype\": \"video/mp4\"}")},
        {"a request that is not JSON", QByteArray("path=/tmp/clip.mp4")},
        {"no request at all", QByteArray()},
    };
    for (const QString &helper : pluginFiles()) {
        for (const auto &request : requests) {
            QTest::addRow("%s: %s", qPrintable(helperName(helper)), request.name) << helper << request.request;
        }
    }
}

void VideoExtractorTest::testRefusedRequests()
{
    QFETCH(QString, helper);
    QFETCH(QByteArray, request);

    QProcess process;
    const HelperRun run = PluginTest::runHelper(process, helper, request);
    // Refusing is a regular answer: the helper ends normally and gives a reason. Properties must
    // be absent, so a partial result next to an error fails.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    const QJsonObject answer = run.answer();
    QCOMPARE(answer.value(QStringLiteral("status")).toString(), QStringLiteral("Error"));
    QVERIFY(!answer.value(QStringLiteral("error")).toString().isEmpty());
    QVERIFY(!answer.contains(QStringLiteral("properties")));
}

void VideoExtractorTest::testHostileFile_data()
{
    // A row's file consists of the first kept bytes of source and then garbage random bytes.
    // mustFail also says that source is only a name, with no fixture behind it.
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("garbage");
    QTest::addColumn<bool>("mustFail");

    // Named after a type of each helper.
    for (const char *name : {"hostile.mp4", "hostile.avi"}) {
        QTest::addRow("an empty %s", name) << QString::fromLatin1(name) << 0 << 0 << true;
        QTest::addRow("random bytes as %s", name) << QString::fromLatin1(name) << 0 << 65536 << true;
    }
    for (const QString &file : Fixtures) {
        const int size = int(QFileInfo(fixture(file)).size());
        // mustFail is false for damaged fixtures, because enough may be left to read something;
        // testHostileFile() takes either an error or well-formed properties for them.
        QTest::addRow("%s cut after 200 bytes", qPrintable(file)) << file << 200 << 0 << false;
        QTest::addRow("%s cut in half", qPrintable(file)) << file << size / 2 << 0 << false;
        // The first 1024 bytes stay genuine and are followed by as many random bytes as the whole
        // fixture has, so a fixture of 50000 bytes gives 51024. Offsets in the genuine part can
        // then point into garbage.
        QTest::addRow("%s with random bytes after its first kilobyte", qPrintable(file))
            << file << 1024 << size << false;
    }
}

void VideoExtractorTest::testHostileFile()
{
    QFETCH(QString, source);
    QFETCH(int, kept);
    QFETCH(int, garbage);
    QFETCH(bool, mustFail);

    QByteArray content;
    if (!mustFail) {
        QFile original(fixture(source));
        QVERIFY(original.open(QIODevice::ReadOnly));
        content = original.read(kept);
    }
    // The local variable hides the function of the same name, hence PluginTest::. The second
    // argument depends only on the row, so it is the same in each run.
    content += PluginTest::garbage(garbage, quint32(kept + garbage));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(source);
    QFile copy(path);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(content);
    // Closing writes out the buffered bytes; the helper is another process and would otherwise see
    // a short file.
    copy.close();

    const HelperRun run = runHelper(path, mustFail ? path : fixture(source));
    // The point of the test: whatever the content, the helper ends by itself and prints a JSON
    // object. Its error output is shown if it did not end normally.
    QVERIFY2(run.exitStatus == QProcess::NormalExit, run.standardError.constData());
    QVERIFY(run.output.isObject());
    const QJsonObject answer = run.answer();
    if (answer.value(QStringLiteral("status")).toString() == QLatin1String("OK")) {
        // Success is acceptable only for a damaged fixture, and even then each property must have
        // a name and a kind of value the library takes.
        QVERIFY(!mustFail);
        const QString mismatch = typeMismatch(answer.value(QStringLiteral("properties")).toObject());
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    } else {
        QVERIFY(!answer.value(QStringLiteral("error")).toString().isEmpty());
    }
}

void VideoExtractorTest::testSandboxFailure_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("MP4") << QStringLiteral("sample.mp4");
    QTest::newRow("AVI") << QStringLiteral("sample.avi");
}

void VideoExtractorTest::testSandboxFailure()
{
    QFETCH(QString, file);
    // Without its confinement the helper must not read the file at all.
    UnconfinableProcess process;
    const HelperRun run = PluginTest::runHelper(process, helperFor(fixture(file)), requestFor(fixture(file)));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    const QJsonObject answer = run.answer();
    QCOMPARE(answer.value(QStringLiteral("status")).toString(), QStringLiteral("Error"));
    // The reason has to name the sandbox. Otherwise the test would also pass when the helper
    // failed for something else, such as a fixture that is not found.
    QVERIFY(answer.value(QStringLiteral("error")).toString().contains(QLatin1String("sandbox")));
    QVERIFY(!answer.contains(QStringLiteral("properties")));
    QVERIFY2(run.standardError.contains("cannot set up the sandbox"), run.standardError.constData());
}

void VideoExtractorTest::testLongLivedAnswersAsOneShot_data()
{
    addFixtureRows(Fixtures);
}

// Each fixture, after a damaged copy of it in the same helper, gets the answer a
// helper run for it alone gives: nothing of the hostile file carries over.
void VideoExtractorTest::testLongLivedAnswersAsOneShot()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString hostile = dir.filePath(file);
    QFile original(fixture(file));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QFile copy(hostile);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    // The genuine start can take the reader past recognising the format before it meets the
    // garbage.
    copy.write(original.read(1024) + garbage(int(original.size()), 7));
    copy.close();

    // Both requests go to the same pool, which also outlives this row, so state left by other
    // fixtures of the same helper would show up as well.
    auto &helpers = pool(helperFor(fixture(file)));
    auto request = [&helpers](const QString &path) {
        // Compact output has no line breaks, so the request is a single line.
        const QJsonObject line{{QStringLiteral("path"), path}, {QStringLiteral("mimetype"), fileMimeType(path)}};
        return helpers.request(QJsonDocument(line).toJson(QJsonDocument::Compact), path);
    };
    // Only an answer is required for the damaged file, an error or properties alike. The casts let
    // QCOMPARE print the outcome as a number.
    QCOMPARE(int(request(hostile).outcome), int(LongLivedHelperReply::Outcome::Answered));
    const LongLivedHelperReply reply = request(fixture(file));
    QCOMPARE(int(reply.outcome), int(LongLivedHelperReply::Outcome::Answered));
    const QJsonObject answer = QJsonDocument::fromJson(reply.answer).object();
    QCOMPARE(answer.value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
    // The whole objects are compared, so an extra property or a changed value left from the
    // damaged file fails.
    QCOMPARE(answer, runHelper(fixture(file)).answer());
}

void VideoExtractorTest::testExhaustingFileAnswersError_data()
{
    QTest::addColumn<QString>("file");
    // error is a part of the message that the answer must contain.
    QTest::addColumn<QString>("error");
    QTest::newRow("a sample table the reader loops over")
        << QStringLiteral("hostile/looping-sample-table.mp4") << QStringLiteral("CPU time");
    // Gigabytes asked for, slowly: at the memory limit, or the CPU limit first.
    QTest::newRow("an edit list the reader allocates gigabytes for")
        << QStringLiteral("hostile/huge-edit-list.mp4") << QString();
}

// A file that exhausts the reader's CPU time or memory gets an error answer, not a
// killed helper, and the next file the right answer (from a fresh helper when that
// one exited).
void VideoExtractorTest::testExhaustingFileAnswersError()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    const QString sane = fixture(QStringLiteral("tracks.mp4"));
    // The pool is chosen by the sane file and serves both requests, so the second one meets
    // whatever state the exhausted helper left behind.
    auto &helpers = pool(helperFor(sane));
    // The helper's CPU and memory limits end these files, not the host's wait: on a
    // loaded machine its seconds of CPU time take far longer on the clock.
    LongLivedHelperTimeouts patient;
    // 180000 ms is three minutes. With a shorter wait the host could give up first, and the
    // outcome could then differ from Answered.
    patient.requestMilliseconds = 180000;
    auto request = [&helpers, &patient](const QString &path) {
        const QJsonObject line{{QStringLiteral("path"), path}, {QStringLiteral("mimetype"), fileMimeType(path)}};
        return helpers.request(QJsonDocument(line).toJson(QJsonDocument::Compact), path, patient);
    };
    const LongLivedHelperReply failed = request(fixture(file));
    QCOMPARE(int(failed.outcome), int(LongLivedHelperReply::Outcome::Answered));
    const QJsonObject failure = QJsonDocument::fromJson(failed.answer).object();
    QCOMPARE(failure.value(QStringLiteral("status")).toString(), QStringLiteral("Error"));
    QVERIFY2(failure.value(QStringLiteral("error")).toString().contains(error), failed.answer.constData());

    const LongLivedHelperReply reply = request(sane);
    QCOMPARE(int(reply.outcome), int(LongLivedHelperReply::Outcome::Answered));
    // The reference is a one-shot run on the same file, so the test needs no list of expected
    // properties.
    QCOMPARE(QJsonDocument::fromJson(reply.answer).object(), runHelper(sane).answer());
}

// The .moc include below is needed because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(VideoExtractorTest)

#include "videoextractortest.moc"
