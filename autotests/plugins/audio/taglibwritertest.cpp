/*
 * Checks an audio tag writer plugin against the extractor that reads the same files: a test copies
 * a fixture, writes properties or pictures to the copy, and compares what is then read back with
 * what should be there. Where whole maps are compared, a value lost or changed by the way shows as
 * well as one not written. initTestCase has to run first, since it loads both plugins, ignores
 * SIGXFSZ and sets the permissions of the temporary directory. That directory and a running number
 * are shared, but copies get names of their own, so rows do not build on each other. The failure
 * tests look at the raw bytes and the directory instead.
 */
#include <velmora/embeddedimagedata.h>
#include <velmora/extraction.h>
#include <velmora/writing.h>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tpropertymap.h>

#include "plugintest.h"
#include "withoutfilesystemprivileges.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Velmora;
using namespace PluginTest;

using ImageMap = QMap<EmbeddedImageData::ImageType, QByteArray>;
using PropertyList = QList<Property::Property>;
// QTest::addColumn and QFETCH carry these types in a QVariant, which needs them declared. ImageMap
// has to be an alias here, as the comma in the QMap type would split the macro argument.
Q_DECLARE_METATYPE(Velmora::Property::Property)
Q_DECLARE_METATYPE(ImageMap)
Q_DECLARE_METATYPE(PropertyList)
Q_DECLARE_METATYPE(Velmora::PropertyValueMap)
Q_DECLARE_METATYPE(Velmora::WriteStatus::Code)

namespace
{
// The values of one property in the order they were added or found.
QVariantList valuesOf(const PropertyValueMap &map, Property::Property property)
{
    // The map returns the values of one key newest first. With Nina Newman inserted before Otto
    // Other, values() starts with Otto, and the reversal puts Nina first again.
    QVariantList values = map.values(property);
    std::reverse(values.begin(), values.end());
    return values;
}

// Every property that any of the maps holds.
PropertyList propertiesOf(std::initializer_list<PropertyValueMap> maps)
{
    // Keys appear in the order they are first met, and once each even if several maps hold them.
    PropertyList keys;
    for (const PropertyValueMap &map : maps) {
        for (Property::Property key : map.uniqueKeys()) {
            if (!keys.contains(key))
                keys.append(key);
        }
    }
    return keys;
}

// The type name is part of the text because roundTrip also fails on a wrong type, where the values
// alone would look the same in the message.
QString describe(Property::Property property, const QVariantList &values)
{
    QStringList texts;
    for (const QVariant &value : values)
        texts.append(QStringLiteral("%1 (%2)").arg(value.toString(), QLatin1String(value.typeName())));
    return PropertyInfo(property).name() + QStringLiteral(": ") + texts.join(QStringLiteral(", "));
}

// A picture large enough that writing it moves most of the file: JPEG bytes, then noise.
QByteArray largeCover()
{
    QByteArray bytes = readFile(PluginTest::fixture(QStringLiteral("cover-back.jpg")));
    // The fixed seed gives the same noise on every call, so a failure can be repeated.
    QRandomGenerator random(13);
    QByteArray noise(32 * 1024, '\0');
    // The array is filled as 32-bit words: 32768 bytes make 8192 of them. The size has to stay a
    // multiple of 4, or the last bytes would remain zero.
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    return bytes + noise;
}

// Names in @p dir other than @p expected: a copy left behind by a failed write shows here.
QStringList leftovers(const QString &dir, const QStringList &expected)
{
    // Hidden and System are needed to see names that start with a dot, and pipes or broken links,
    // which entryList otherwise leaves out.
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : expected)
        names.removeAll(name);
    return names;
}

// Every fixture, by the name of its format.
const QList<QPair<const char *, const char *>> fixtures = {
    {"MP3 with ID3v2.4", "tagged.mp3"}, {"MP3 without tag", "untagged.mp3"}, {"FLAC", "tagged.flac"},
    {"Ogg Vorbis", "tagged.ogg"},       {"Ogg Opus", "tagged.opus"},        {"Ogg Speex", "tagged.spx"},
    {"MP4", "tagged.m4a"},              {"WAV", "tagged.wav"},              {"AIFF", "tagged.aiff"},
    {"WavPack", "tagged.wv"},           {"Musepack", "tagged.mpc"},         {"WMA", "tagged.wma"},
};
}

// Qt Test runs the private slots as tests, in the order they are declared, each with the rows of
// its _data slot if it has one. The helpers therefore stay in the plain private section. The
// extractor side comes from the base, the writer side from the members below.
class TagLibWriterTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    // Null until initTestCase has loaded the plugin.
    WriterPlugin *m_writer = nullptr;
    // The same object as m_writer, reached through the interface that reports how a write went.
    WriterStatusInterface *m_status = nullptr;
    // Removes itself and its contents on destruction, so a test that takes away permissions or
    // mounts something inside has to undo that.
    QTemporaryDir m_dir;
    QMimeDatabase m_mimeDatabase;
    // Raised for each new path. Tests that build their own file or directory names must raise it
    // too, or two rows could meet in one place.
    int m_copies = 0;

    // A writable copy of a fixture, under a name of its own.
    QString copyOf(const QString &fixture)
    {
        // The number goes in front, as in "3-tagged.flac", so that the suffix survives for
        // detecting the type. An empty result means the copy failed. Callers check for it, because
        // QVERIFY returns without a value and cannot be used in here.
        const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_copies).arg(fixture));
        return copyWritable(PluginTest::fixture(fixture), path) ? path : QString();
    }

    QString mimeTypeOf(const QString &path) const
    {
        // The default match mode looks at the name and the content, so the type depends on the
        // suffix the copy has kept.
        return m_mimeDatabase.mimeTypeForFile(path).name();
    }

    PropertyValueMap readProperties(const QString &path) const
    {
        return extract(path, mimeTypeOf(path)).properties();
    }

    // Pictures have to be requested explicitly, which is why they are read apart from the
    // properties.
    ImageMap readImages(const QString &path) const
    {
        return extract(path, mimeTypeOf(path), ExtractionResult::RequestImages).imageData();
    }

    // An empty mimeType means the type is detected from the file. Tests that pass content under a
    // wrong type, or a path that is no regular file, name the type themselves.
    WriteStatus write(const QString &path, const PropertyValueMap &values, const ImageMap &images = ImageMap(), QString mimeType = QString())
    {
        WriteData data(path, mimeType.isEmpty() ? mimeTypeOf(path) : mimeType);
        // Added oldest first, as a caller fills write data.
        for (auto it = values.cend(); it != values.cbegin();) {
            // cend() lies past the last entry, so the step back comes before the access. Equal
            // keys are stored newest first, so walking backwards hands over Nina Newman before
            // Otto Other. An empty map skips the loop.
            --it;
            data.add(it.key(), it.value());
        }
        // Without pictures this passes an empty map, and roundTrip then expects the pictures in
        // the file to stay.
        data.addImageData(images);
        return m_status->writeWithStatus(data);
    }

    // A copy of @p fixture in a directory of its own (so that leftovers show), as "song".
    QString copyAlone(const QString &fixture, const QString &dir)
    {
        // Only the suffix of the fixture is kept: "tagged.flac" becomes "song.flac".
        const QString path = dir + QStringLiteral("/song.") + QFileInfo(fixture).suffix();
        // QFile::copy never overwrites, so the directory must not hold a "song" with this suffix
        // yet. As in copyOf, an empty string reports failure.
        if (!QDir().mkpath(dir) || !QFile::copy(PluginTest::fixture(fixture), path))
            return QString();
        // QFile::copy takes over the permissions of the source, so a read-only fixture would give
        // a copy that cannot be written. This sets mode 0640.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        return path;
    }

private Q_SLOTS:
    void initTestCase();
    void servesWhatTheExtractorReads();
    void roundTrip_data();
    void roundTrip();
    void listedPropertiesAreStored_data();
    void listedPropertiesAreStored();
    void emptyValueClearsTheProperty_data();
    void emptyValueClearsTheProperty();
    void ratingScale_data();
    void ratingScale();
    void numberKeepsItsTotal_data();
    void numberKeepsItsTotal();
    void mp3KeepsItsKindsOfTag();
    void picturesReplaceTheirRole_data();
    void picturesReplaceTheirRole();
    void unwritableFilesStayUnchanged_data();
    void unwritableFilesStayUnchanged();
    void failureAtAnyOffsetLeavesTheOriginal_data();
    void failureAtAnyOffsetLeavesTheOriginal();
    void fullFileSystem_data();
    void fullFileSystem();
    void replacementKeepsAttributesOrRefuses_data();
    void replacementKeepsAttributesOrRefuses();
    void otherThanRegularFilesAreLeftAlone_data();
    void otherThanRegularFilesAreLeftAlone();
    void embeddedImageDataRoundTrip_data();
    void embeddedImageDataRoundTrip();
};

// If a check in here fails, Qt Test skips the test functions, so these may rely on the plugins and
// the directory being ready.
void TagLibWriterTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    QString error;
    m_writer = loadPlugin<WriterPlugin>(writerFile(), &error);
    QVERIFY2(m_writer, qPrintable(error));
    // A writer plugin need not implement the status interface, so the cast is checked on its own.
    m_status = qobject_cast<WriterStatusInterface *>(m_writer);
    QVERIFY(m_status);
    // A size limit then fails the write with EFBIG instead of killing the test.
    std::signal(SIGXFSZ, SIG_IGN);
    // Nobody must reach the copies for the unprivileged rows.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ExeOther));
}

void TagLibWriterTest::servesWhatTheExtractorReads()
{
    const QStringList fromJson = metaDataMimeTypes(writerFile());
    QStringList fromPlugin = m_writer->mimetypes();
    QStringList extracted = m_plugin->mimetypes();
    fromPlugin.sort();
    extracted.sort();
    // Only the plugin's list is sorted above, so the list from the metadata has to arrive in
    // sorted order for the two to match.
    QCOMPARE(fromJson, fromPlugin);
    // Everything read is written, but the formats only read.
    const QStringList readOnly = {QStringLiteral("audio/tta"), QStringLiteral("audio/x-it"), QStringLiteral("audio/x-mod"),
                                  QStringLiteral("audio/x-s3m"), QStringLiteral("audio/x-tta"), QStringLiteral("audio/x-xm")};
    // removeOne also fails for a type the extractor does not report, so an entry that no longer
    // applies shows up here.
    for (const QString &type : readOnly)
        QVERIFY2(extracted.removeOne(type), qPrintable(type));
    // Taking entries out keeps the sorted order, so the lists can be compared directly.
    QCOMPARE(fromPlugin, extracted);
    // The only writer found here that stores pictures: what EmbeddedImageData offers.
    QCOMPARE(EmbeddedImageData().mimeTypes(), fromPlugin);
}

void TagLibWriterTest::roundTrip_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<PropertyValueMap>("written");
    QTest::addColumn<PropertyList>("notHeld");

    using namespace Property;
    PropertyValueMap everything;
    const QList<QPair<Property::Property, QVariant>> values = {
        {Title, QStringLiteral("Written Title")},
        {Artist, QStringLiteral("Nina Newman")},
        {Artist, QStringLiteral("Otto Other")},
        {Album, QStringLiteral("Written Album")},
        {AlbumArtist, QStringLiteral("Wanda Albumartist")},
        {Composer, QStringLiteral("Cleo Composer")},
        {Lyricist, QStringLiteral("Lara Lyricist")},
        {Genre, QStringLiteral("Jazz")},
        {ReleaseYear, 1999},
        {TrackNumber, 9},
        {DiscNumber, 4},
        {Comment, QStringLiteral("A written comment")},
        {Performer, QStringLiteral("Pete Performer")},
        {Conductor, QStringLiteral("Cyd Conductor")},
        {Publisher, QStringLiteral("Written Publishing")},
        {Copyright, QStringLiteral("1999 Written Records")},
        {Lyrics, QStringLiteral("Do re mi")},
        {EmbeddedRating, 6},
    };
    // Inserting does not replace an earlier value of the same key, so both artists stay in the
    // map.
    for (const auto &value : values)
        everything.insert(value.first, value.second);
    const PropertyValueMap titleOnly{{Title, QStringLiteral("Only The Title")}};

    // What each format has no field for (TagLib drops it), so the old value stays.
    const QMap<QString, PropertyList> notHeld = {
        {QStringLiteral("tagged.wma"), {Publisher, Performer, EmbeddedRating}},
    };
    for (const auto &fixture : fixtures) {
        const QString name = QLatin1String(fixture.second);
        // value() gives an empty list for a fixture without an entry in notHeld, and then
        // everything written must be read back.
        QTest::addRow("%s, every text and number", fixture.first) << name << everything << notHeld.value(name);
        // This row shows that a write with a single property leaves the others as they were.
        QTest::addRow("%s, the title alone", fixture.first) << name << titleOnly << PropertyList();
    }
}

void TagLibWriterTest::roundTrip()
{
    QFETCH(QString, fixture);
    QFETCH(PropertyValueMap, written);
    QFETCH(PropertyList, notHeld);

    const QString path = copyOf(fixture);
    QVERIFY(!path.isEmpty());
    // Both snapshots have to be taken before the write, as they are what properties and pictures
    // not written are measured against.
    const PropertyValueMap before = readProperties(path);
    const ImageMap imagesBefore = readImages(path);
    // The status is not looked at, since the comparison below decides.
    write(path, written);
    const PropertyValueMap after = readProperties(path);

    QStringList wrong;
    // Each map adds keys the others may lack: before shows properties that got lost, after those
    // that appeared unasked, and written those that were dropped.
    const PropertyList keys = propertiesOf({before, after, written});
    for (Property::Property property : keys) {
        // A property that was not written, or that the format cannot hold, must still have its old
        // values. For the WMA file that means Publisher reads as before although a new one was
        // given.
        const bool given = written.contains(property) && !notHeld.contains(property);
        const QVariantList expected = valuesOf(given ? written : before, property);
        const QVariantList found = valuesOf(after, property);
        // QVariant can treat different types as equal, such as an int and a double of 1999, so the
        // type is compared too. The second half is reached only if the lists are equal, so
        // expected has a first element whenever found has one.
        if (found != expected || (!found.isEmpty() && found.first().userType() != expected.first().userType()))
            wrong.append(describe(property, found) + QStringLiteral(" instead of ") + describe(property, expected));
    }
    // Differences are collected first, so one run names all the properties that are wrong and not
    // just the first.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    QCOMPARE(readImages(path), imagesBefore);
}

void TagLibWriterTest::listedPropertiesAreStored_data()
{
    QTest::addColumn<QString>("fixture");
    for (const auto &fixture : fixtures)
        QTest::newRow(fixture.first) << QString::fromLatin1(fixture.second);
}

// What the writer says it can write, an application offers for editing: each must stick.
void TagLibWriterTest::listedPropertiesAreStored()
{
    QFETCH(QString, fixture);
    const QString path = copyOf(fixture);
    QVERIFY(!path.isEmpty());
    // The list of writable properties is an optional interface of the plugin, reached by a cast of
    // the same object.
    auto *capabilities = qobject_cast<WritablePropertiesInterface *>(m_writer);
    QVERIFY(capabilities);
    const QList<Property::Property> listed = capabilities->writableProperties(mimeTypeOf(path));
    QVERIFY(listed.contains(Property::Title));
    // A duration follows from the audio itself and is nothing a tag editor could set.
    QVERIFY(!listed.contains(Property::Duration));
    PropertyValueMap values;
    for (Property::Property property : listed) {
        const bool number = int(PropertyInfo(property).valueType()) == QMetaType::Int;
        // The figure 6 also works as a rating: it is three whole stars, whereas an odd number
        // would come back rounded up from ID3v2, as ratingScale_data shows.
        const int figure = property == Property::ReleaseYear ? 2001 : 6;
        // A compilation is a flag (MP4 keeps it as one).
        const QString text = property == Property::Compilation ? QStringLiteral("1") : QStringLiteral("Listed %1").arg(PropertyInfo(property).name());
        // Most texts contain the name of their property, so two properties stored in the same
        // field would show as a mismatch and not overwrite each other unseen.
        values.insert(property, number ? QVariant(figure) : QVariant(text));
    }
    write(path, values);
    const PropertyValueMap after = readProperties(path);
    QStringList lost;
    for (Property::Property property : listed) {
        if (after.value(property) != values.value(property))
            lost.append(describe(property, after.values(property)));
    }
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QStringLiteral("; "))));
    // A type the writer does not serve must not offer anything for editing.
    QVERIFY(capabilities->writableProperties(QStringLiteral("text/plain")).isEmpty());
}

void TagLibWriterTest::emptyValueClearsTheProperty_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<Property::Property>("property");

    // The rows cover different ways of storing a value, because removal works on another structure
    // in each: frames, credits within a frame, repeated fields, atoms and items.
    QTest::newRow("ID3v2 title frame") << QStringLiteral("tagged.mp3") << Property::Title;
    QTest::newRow("ID3v2 musician credit") << QStringLiteral("tagged.mp3") << Property::Performer;
    QTest::newRow("two Vorbis comment fields") << QStringLiteral("tagged.flac") << Property::Artist;
    QTest::newRow("MP4 lyrics atom") << QStringLiteral("tagged.m4a") << Property::Lyrics;
    QTest::newRow("APEv2 year item") << QStringLiteral("tagged.wv") << Property::ReleaseYear;
}

void TagLibWriterTest::emptyValueClearsTheProperty()
{
    QFETCH(QString, fixture);
    QFETCH(Property::Property, property);

    const QString path = copyOf(fixture);
    QVERIFY(!path.isEmpty());
    PropertyValueMap expected = readProperties(path);
    // Without a value to begin with, the comparison at the end would hold even if nothing was
    // cleared.
    QVERIFY(expected.contains(property));
    // An empty string is used for the year as well, although that property is a number. A single
    // empty value has to clear a property that holds several.
    write(path, {{property, QString()}});
    // remove() drops all values of the key, so both artist fields of the FLAC row have to be gone,
    // while everything else must match.
    expected.remove(property);
    QCOMPARE(readProperties(path), expected);
}

void TagLibWriterTest::ratingScale_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("rating");
    QTest::addColumn<QVariant>("readBack"); // invalid: no rating reported

    // ID3v2 keeps stars in its popularimeter: a half star becomes the next whole one.
    QTest::newRow("MP3 popularimeter, half a star") << QStringLiteral("tagged.mp3") << 1 << QVariant(2);
    QTest::newRow("MP3 popularimeter, one star") << QStringLiteral("tagged.mp3") << 2 << QVariant(2);
    // Two points make a star: 5 is two and a half stars, becomes three, and reads back as 6.
    QTest::newRow("MP3 popularimeter, two and a half stars") << QStringLiteral("tagged.mp3") << 5 << QVariant(6);
    QTest::newRow("MP3 popularimeter, four stars") << QStringLiteral("tagged.mp3") << 8 << QVariant(8);
    QTest::newRow("MP3 popularimeter, five stars") << QStringLiteral("tagged.mp3") << 10 << QVariant(10);
    // Values past the end of the scale are cut to five stars, so 12 reads back as 10.
    QTest::newRow("MP3 popularimeter, beyond five stars") << QStringLiteral("tagged.mp3") << 12 << QVariant(10);
    // A rating of 0 means none: it must not come back as a stored zero, so nothing is expected.
    QTest::newRow("MP3 popularimeter, no rating clears it") << QStringLiteral("tagged.mp3") << 0 << QVariant();
    QTest::newRow("MP3 without tag gets a popularimeter") << QStringLiteral("untagged.mp3") << 6 << QVariant(6);
    QTest::newRow("AIFF popularimeter") << QStringLiteral("tagged.aiff") << 4 << QVariant(4);
    // The other formats keep a percentage, which holds every step.
    QTest::newRow("FLAC percentage, odd step") << QStringLiteral("tagged.flac") << 3 << QVariant(3);
    QTest::newRow("FLAC percentage, no rating clears it") << QStringLiteral("tagged.flac") << 0 << QVariant();
    QTest::newRow("Ogg Vorbis percentage") << QStringLiteral("tagged.ogg") << 7 << QVariant(7);
    QTest::newRow("MP4 freeform percentage") << QStringLiteral("tagged.m4a") << 9 << QVariant(9);
    QTest::newRow("WavPack percentage") << QStringLiteral("tagged.wv") << 10 << QVariant(10);
}

void TagLibWriterTest::ratingScale()
{
    QFETCH(QString, fixture);
    QFETCH(int, rating);
    QFETCH(QVariant, readBack);

    const QString path = copyOf(fixture);
    QVERIFY(!path.isEmpty());
    write(path, {{Property::EmbeddedRating, rating}});
    const QVariantList found = valuesOf(readProperties(path), Property::EmbeddedRating);
    // Lists are compared instead of single values, so a second rating left beside the new one
    // fails too. An invalid readBack stands for an empty list.
    QCOMPARE(found, readBack.isValid() ? QVariantList{readBack} : QVariantList());
}

void TagLibWriterTest::numberKeepsItsTotal_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("trackField");
    QTest::addColumn<QString>("discField");

    // Writing 5 and 2 must change just the part before the slash, so the totals expected here are
    // those the fixture already has.
    QTest::newRow("ID3v2 frames of a total") << QStringLiteral("tagged.mp3") << QStringLiteral("5/12") << QStringLiteral("2/2");
    QTest::newRow("MP4 number pairs") << QStringLiteral("tagged.m4a") << QStringLiteral("5/9") << QStringLiteral("2/3");
    // Here the number has a field to itself, so it is expected without a slash.
    QTest::newRow("Vorbis comments with the total apart") << QStringLiteral("tagged.flac") << QStringLiteral("5") << QStringLiteral("2");
}

void TagLibWriterTest::numberKeepsItsTotal()
{
    QFETCH(QString, fixture);
    QFETCH(QString, trackField);
    QFETCH(QString, discField);

    const QString path = copyOf(fixture);
    QVERIFY(!path.isEmpty());
    write(path, {{Property::TrackNumber, 5}, {Property::DiscNumber, 2}});
    // The total is not part of the number that was written, so the test opens the file with TagLib
    // and looks at the field as stored.
    const TagLib::FileRef file(QFile::encodeName(path).constData());
    QVERIFY(!file.isNull());
    const TagLib::PropertyMap fields = file.file()->properties();
    QCOMPARE(QString::fromStdString(fields["TRACKNUMBER"].toString().to8Bit(true)), trackField);
    QCOMPARE(QString::fromStdString(fields["DISCNUMBER"].toString().to8Bit(true)), discField);
}

void TagLibWriterTest::mp3KeepsItsKindsOfTag()
{
    // ID3v2.4 stays 2.4, no ID3v1 tag appears, and the popularimeter keeps its owner.
    const QString tagged = copyOf(QStringLiteral("tagged.mp3"));
    const QString untagged = copyOf(QStringLiteral("untagged.mp3"));
    QVERIFY(!tagged.isEmpty() && !untagged.isEmpty());
    // Both files get the same write, so the one without a tag has to end up with the same
    // structure as the tagged one.
    for (const QString &path : {tagged, untagged})
        write(path, {{Property::Title, QStringLiteral("Kinds")}, {Property::EmbeddedRating, 4}});
    for (const QString &path : {tagged, untagged}) {
        // Opened as an MPEG file and not through FileRef, because the questions about single kinds
        // of tag exist only on this class.
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        QVERIFY(file.isValid());
        QVERIFY(file.hasID3v2Tag());
        QCOMPARE(int(file.ID3v2Tag()->header()->majorVersion()), 4);
        QVERIFY(!file.hasID3v1Tag());
        QVERIFY(!file.hasAPETag());
        const TagLib::ID3v2::FrameList frames = file.ID3v2Tag()->frameList("POPM");
        // Exactly one frame: the rating has to go into the existing popularimeter and not into a
        // second one beside it.
        QCOMPARE(int(frames.size()), 1);
        auto *popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame *>(frames.front());
        QVERIFY(popm);
        // A rating of 4 is two stars, which is kept as 64 in the frame's range of 0 to 255.
        QCOMPARE(popm->rating(), 64);
        // The file without a tag had no owner to keep, so the address is checked for the tagged
        // one alone.
        if (path == tagged)
            QCOMPARE(QString::fromStdString(popm->email().to8Bit(true)), QStringLiteral("fixture@example.org"));
    }
}

void TagLibWriterTest::picturesReplaceTheirRole_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("rolesHeld");

    for (const auto &fixture : fixtures) {
        // MP4 cover art has no roles: only the front cover is written, as the first cover.
        const bool rolesHeld = qstrcmp(fixture.second, "tagged.m4a") != 0;
        QTest::newRow(fixture.first) << QString::fromLatin1(fixture.second) << rolesHeld;
    }
}

void TagLibWriterTest::picturesReplaceTheirRole()
{
    QFETCH(QString, fixture);
    QFETCH(bool, rolesHeld);

    const QString path = copyOf(fixture);
    QVERIFY(!path.isEmpty());
    const PropertyValueMap propertiesBefore = readProperties(path);
    // Starting from the pictures already in the file means that roles not written must survive the
    // write unchanged.
    ImageMap expected = readImages(path);
    const ImageMap written = {
        {EmbeddedImageData::FrontCover, readFile(PluginTest::fixture(QStringLiteral("cover-back.jpg")))},
        {EmbeddedImageData::Artist, readFile(PluginTest::fixture(QStringLiteral("cover-front.png")))},
    };
    auto *roles = qobject_cast<WritableImagesInterface *>(m_writer);
    QVERIFY(roles);
    // What the writer says it stores is what sticks.
    const EmbeddedImageData::ImageTypes named = roles->writableImageTypes(mimeTypeOf(path));
    QVERIFY(named.testFlag(EmbeddedImageData::FrontCover));
    // For MP4 the writer must not claim the artist role, so the claim is checked in both
    // directions.
    QCOMPARE(named.testFlag(EmbeddedImageData::Artist), rolesHeld);
    write(path, {}, written);

    // insert() replaces the picture of a role that is already there, just as the write is expected
    // to.
    expected.insert(EmbeddedImageData::FrontCover, written.value(EmbeddedImageData::FrontCover));
    // Without roles the artist picture was still handed over, and it must leave no trace in the
    // file.
    if (rolesHeld)
        expected.insert(EmbeddedImageData::Artist, written.value(EmbeddedImageData::Artist));
    QCOMPARE(readImages(path), expected);
    QCOMPARE(readProperties(path), propertiesBefore);
}

void TagLibWriterTest::unwritableFilesStayUnchanged_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<WriteStatus::Code>("code");

    const auto invalid = WriteStatus::InvalidFile;
    QTest::newRow("a read-only MP3") << QStringLiteral("read-only") << QStringLiteral("audio/mpeg") << WriteStatus::PermissionDenied;
    QTest::newRow("a missing file") << QStringLiteral("missing") << QStringLiteral("audio/mpeg") << WriteStatus::FileNotFound;
    QTest::newRow("an empty file") << QStringLiteral("empty") << QStringLiteral("audio/mpeg") << invalid;
    QTest::newRow("FLAC content under the MP3 type") << QStringLiteral("tagged.flac") << QStringLiteral("audio/mpeg") << invalid;
    QTest::newRow("MP3 content under the FLAC type") << QStringLiteral("tagged.mp3") << QStringLiteral("audio/flac") << invalid;
    QTest::newRow("WAV content under the MP4 type") << QStringLiteral("tagged.wav") << QStringLiteral("audio/mp4") << invalid;
    QTest::newRow("Musepack content under the MP3 type") << QStringLiteral("tagged.mpc") << QStringLiteral("audio/mpeg") << invalid;
    // TagLib's Musepack reader takes nearly anything for a stream of its own.
    for (const auto &fixture : fixtures) {
        // The Musepack fixture is left out, as its content matches the type and the write would
        // succeed.
        if (qstrcmp(fixture.second, "tagged.mpc") != 0)
            QTest::addRow("%s content under the Musepack type", fixture.first)
                << QString::fromLatin1(fixture.second) << QStringLiteral("audio/x-musepack") << invalid;
    }
    QTest::newRow("an MP3 under a type the writer does not serve")
        << QStringLiteral("tagged.mp3") << QStringLiteral("text/plain") << WriteStatus::NotSupported;
    // Listing the data tags on the command line calls this function without initTestCase, so
    // m_writer can still be null here.
    const QStringList served = m_writer ? m_writer->mimetypes() : QStringList();
    // The types come from the plugin, so one it starts to serve gets its garbage row without a
    // change here.
    for (const QString &type : served)
        QTest::addRow("garbage as %s", qPrintable(type)) << QStringLiteral("garbage") << type << invalid;
}

void TagLibWriterTest::unwritableFilesStayUnchanged()
{
    QFETCH(QString, kind);
    QFETCH(QString, mimeType);
    QFETCH(WriteStatus::Code, code);

    QString path = m_dir.filePath(QStringLiteral("%1-unwritable").arg(++m_copies));
    // A kind is either the name of a fixture to copy or one of the special words handled below.
    // For "missing" no branch applies, and the path stays unused.
    if (kind.startsWith(QLatin1String("tagged."))) {
        path = copyOf(kind);
    } else if (kind != QLatin1String("missing")) {
        QFile file(path);
        // Opening for writing creates the file, which is all that the "empty" row needs.
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("garbage")) {
            // The same bytes on every run, different for every row.
            QRandomGenerator random(qHash(QByteArray(QTest::currentDataTag())));
            // 8192 bytes are 2048 words of 32 bits, so the whole array is filled.
            QByteArray bytes(8192, '\0');
            random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            file.write(bytes);
        } else if (kind == QLatin1String("read-only")) {
            file.write(readFile(PluginTest::fixture(QStringLiteral("tagged.mp3"))));
            // Permissions are checked when a file is opened, so this handle can still finish its
            // writing after they are taken away.
            file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
    // Kept apart from the content, since a missing file and an empty one newly created in its
    // place could not be told apart by their bytes.
    const bool existed = QFile::exists(path);
    const QByteArray before = readFile(path);

    const PropertyValueMap values{{Property::Title, QStringLiteral("Never Written")}, {Property::EmbeddedRating, 10}};
    const ImageMap images{
        {EmbeddedImageData::FrontCover, readFile(PluginTest::fixture(QStringLiteral("cover-front.png")))}};
    WriteStatus status;
    if (kind == QLatin1String("read-only")) {
        // Root may write to a read-only file, so the refusal can be seen only without that
        // privilege. The object lives just for the write, and the checks below run after it is
        // gone.
        const WithoutFileSystemPrivileges unprivileged;
        status = write(path, values, images, mimeType);
    } else {
        status = write(path, values, images, mimeType);
    }
    // The code is compared by hand so that a mismatch prints the writer's own error text.
    QVERIFY2(status.code() == code, qPrintable(QStringLiteral("%1: %2").arg(status.code()).arg(status.errorString())));
    QCOMPARE(QFile::exists(path), existed);
    // The title and the picture were both valid input, so unchanged bytes show that the refusal
    // came before any part was stored.
    QCOMPARE(readFile(path), before);
}

void TagLibWriterTest::failureAtAnyOffsetLeavesTheOriginal_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("MP3") << QStringLiteral("tagged.mp3");
    QTest::newRow("FLAC") << QStringLiteral("tagged.flac");
    QTest::newRow("MP4") << QStringLiteral("tagged.m4a");
    QTest::newRow("Ogg Vorbis") << QStringLiteral("tagged.ogg");
}

// A file size limit makes the copy or TagLib's save fail at another offset each time:
// the file is then either as it was, or (once the limit allows it) completely written.
void TagLibWriterTest::failureAtAnyOffsetLeavesTheOriginal()
{
    QFETCH(QString, fixture);
    const PropertyValueMap values{{Property::Title, QStringLiteral("Limited")}};
    const ImageMap images{{EmbeddedImageData::FrontCover, largeCover()}};
    const QString reference = copyOf(fixture);
    // An unlimited write supplies the bytes a successful one must produce, so the same input on
    // the same fixture has to give identical output.
    QVERIFY(write(reference, values, images).isOk());
    const QByteArray written = readFile(reference);
    const QByteArray original = readFile(PluginTest::fixture(fixture));
    QVERIFY(written.size() > original.size());

    rlimit saved = {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const QString dir = m_dir.filePath(QStringLiteral("limits-%1").arg(++m_copies));
    // The copy is made while no limit applies, as the limit would stop this step too.
    const QString path = copyAlone(fixture, dir);
    QVERIFY(!path.isEmpty());
    int failures = 0;
    // The cover alone brings the file above 32 KiB, so the step cannot be zero and the loop
    // advances.
    const rlim_t step = rlim_t(written.size() / 50);
    // The extra step covers the remainder of the division: with 50049 bytes the step is 1000, the
    // limit 50000 is still too small, and 51000 is the first that is enough.
    for (rlim_t limit = 0; limit <= rlim_t(written.size()) + step; limit += step) {
        rlimit limited = saved;
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without privileges.
        limited.rlim_cur = limit;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        // The same file is tried again on each pass, which works because a failed write must have
        // left it as it was.
        const WriteStatus status = write(path, values, images);
        // Restored before anything is checked, since the limit applies to the whole process,
        // including a test log written to a file.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        const QByteArray now = readFile(path);
        if (status.isOk()) {
            QCOMPARE(now, written);
            break;
        }
        ++failures;
        // The system reports a passed limit as EFBIG, and the writer is expected to present that
        // as missing space.
        QVERIFY2(status.code() == WriteStatus::NoSpace, qPrintable(QStringLiteral("limit %1: %2").arg(limit).arg(status.errorString())));
        QVERIFY2(now == original, qPrintable(QStringLiteral("limit %1 changed the file").arg(limit)));
        QCOMPARE(leftovers(dir, {QFileInfo(path).fileName()}), QStringList());
    }
    // About 50 limits lie below the full size. Far fewer failures would mean the limit did not
    // take hold and the checks in the loop had hardly run.
    QVERIFY(failures > 40);
    // If no limit led to success, the file still holds the original here, and this comparison
    // fails.
    QCOMPARE(readFile(path), written);
}

void TagLibWriterTest::fullFileSystem_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("MP3") << QStringLiteral("tagged.mp3");
    QTest::newRow("FLAC") << QStringLiteral("tagged.flac");
    QTest::newRow("MP4") << QStringLiteral("tagged.m4a");
}

void TagLibWriterTest::fullFileSystem()
{
    QFETCH(QString, fixture);
    const QString mountPoint = m_dir.filePath(QStringLiteral("tmpfs-%1").arg(++m_copies));
    QVERIFY(QDir().mkpath(mountPoint));
    // Room for the file and its copy, not for the cover.
    if (mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=32k") != 0)
        QSKIP("cannot mount a small tmpfs here (needs root); the file size limit rows cover the same paths");
    // The guard also runs when a failing check leaves the function early, so the mount does not
    // outlive the row. It is set up only after mounting succeeded. MNT_DETACH takes the mount away
    // even if something still has it open.
    const auto unmount = qScopeGuard([&mountPoint] {
        umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    });
    const QString path = copyAlone(fixture, mountPoint);
    QVERIFY(!path.isEmpty());
    const QByteArray before = readFile(path);
    // The noise in the cover is 32 KiB by itself, as much as the whole file system, so this cannot
    // fit beside the original.
    const WriteStatus status = write(path, {{Property::Title, QStringLiteral("Full")}}, {{EmbeddedImageData::FrontCover, largeCover()}});
    QVERIFY2(status.code() == WriteStatus::NoSpace, qPrintable(status.errorString()));
    QCOMPARE(readFile(path), before);
    // A partial copy would also keep the space occupied that the next write needs.
    QCOMPARE(leftovers(mountPoint, {QFileInfo(path).fileName()}), QStringList());
    // With room again the same write goes through.
    QVERIFY(write(path, {{Property::Title, QStringLiteral("Fits")}}).isOk());
    QCOMPARE(valuesOf(readProperties(path), Property::Title), QVariantList{QStringLiteral("Fits")});
}

void TagLibWriterTest::replacementKeepsAttributesOrRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<WriteStatus::Code>("code");
    QTest::newRow("user attributes and permissions come along") << "attributes" << WriteStatus::Ok;
    QTest::newRow("a file with user attributes and two hard links is refused") << "hard links" << WriteStatus::NotSupported;
    QTest::newRow("a writable file in a read-only directory is refused") << "read-only directory" << WriteStatus::PermissionDenied;
}

void TagLibWriterTest::replacementKeepsAttributesOrRefuses()
{
    QFETCH(QString, kind);
    QFETCH(WriteStatus::Code, code);
    const QString dir = m_dir.filePath(QStringLiteral("replace-%1").arg(++m_copies));
    const QString path = copyAlone(QStringLiteral("tagged.flac"), dir);
    QVERIFY(!path.isEmpty());
    const QByteArray encoded = QFile::encodeName(path);
    // The 9 is the length of the value without a terminating zero. Flags of 0 create the attribute
    // or replace it.
    QCOMPARE(setxattr(encoded.constData(), "user.xdg.tags", "kept,here", 9, 0), 0);
    // Others may write to the file, so in the read-only directory row it is the directory alone
    // that stands in the way. It is also an unusual mode, which a newly created file would hardly
    // have by default.
    QCOMPARE(chmod(encoded.constData(), 0646), 0);
    QStringList names{QFileInfo(path).fileName()};
    // Putting a new file in place of one name would leave the other name with the old content, so
    // this case has to be refused.
    if (kind == QLatin1String("hard links")) {
        QCOMPARE(link(encoded.constData(), QFile::encodeName(dir + QStringLiteral("/other name.flac")).constData()), 0);
        names.append(QStringLiteral("other name.flac"));
    }
    const QByteArray before = readFile(path);
    WriteStatus status;
    if (kind == QLatin1String("read-only directory")) {
        // Mode 0555 forbids creating or renaming entries, so no replacement can be put beside the
        // file.
        QCOMPARE(chmod(QFile::encodeName(dir).constData(), 0555), 0);
        const WithoutFileSystemPrivileges unprivileged;
        status = write(path, {{Property::Title, QStringLiteral("Replaced")}});
    } else {
        status = write(path, {{Property::Title, QStringLiteral("Replaced")}});
    }
    // Reset before the checks, which may leave the function, so that the temporary directory can
    // be removed at the end. For the other kinds this does no harm.
    chmod(QFile::encodeName(dir).constData(), 0755);
    QVERIFY2(status.code() == code, qPrintable(status.errorString()));
    // The content has to differ exactly when the write reports success, and a refused write must
    // leave each byte.
    QCOMPARE(readFile(path) == before, code != WriteStatus::Ok);
    // Zeros throughout, so the 9 bytes read stay terminated when they are turned into a
    // QByteArray.
    char tags[64] = {};
    QCOMPARE(getxattr(encoded.constData(), "user.xdg.tags", tags, sizeof(tags)), ssize_t(9));
    QCOMPARE(QByteArray(tags), QByteArray("kept,here"));
    struct stat info = {};
    QCOMPARE(stat(encoded.constData(), &info), 0);
    // The mask removes the file type and leaves the permission bits together with setuid, setgid
    // and sticky.
    QCOMPARE(info.st_mode & 07777, mode_t(0646));
    // One link, or two in the hard link row, where a count of one would mean the names had been
    // separated.
    QCOMPARE(info.st_nlink, nlink_t(names.size()));
    QCOMPARE(leftovers(dir, names), QStringList());
}

void TagLibWriterTest::otherThanRegularFilesAreLeftAlone_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("a named pipe") << QStringLiteral("fifo");
    QTest::newRow("a directory") << QStringLiteral("directory");
}

void TagLibWriterTest::otherThanRegularFilesAreLeftAlone()
{
    QFETCH(QString, kind);

    // Opening a pipe would block until someone writes to it: the test would hang.
    const QString path = m_dir.filePath(QStringLiteral("%1-special.mp3").arg(++m_copies));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(path));
    // The type is given because detection would report a pipe or directory as such, and the writer
    // could refuse that type without looking at the path.
    write(path, {{Property::Title, QStringLiteral("Never Written")}}, {}, QStringLiteral("audio/mpeg"));
    struct stat info;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &info), 0);
    // The path must still be what it was, and not a regular file put in its place.
    QVERIFY(kind == QLatin1String("fifo") ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode));
}

void TagLibWriterTest::embeddedImageDataRoundTrip_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<ImageMap>("written");

    const QByteArray png = readFile(PluginTest::fixture(QStringLiteral("cover-front.png")));
    const QByteArray jpeg = readFile(PluginTest::fixture(QStringLiteral("cover-back.jpg")));
    // Two roles share the JPEG, so a store that mixes up roles or merges equal pictures would be
    // noticed.
    const ImageMap roles = {
        {EmbeddedImageData::FrontCover, jpeg},
        {EmbeddedImageData::BackCover, png},
        {EmbeddedImageData::BandLogo, jpeg},
    };
    QTest::newRow("MP3") << QStringLiteral("tagged.mp3") << roles;
    QTest::newRow("MP3 without tag") << QStringLiteral("untagged.mp3") << roles;
    QTest::newRow("FLAC") << QStringLiteral("tagged.flac") << roles;
    QTest::newRow("Ogg Opus") << QStringLiteral("tagged.opus") << roles;
    QTest::newRow("Ogg Vorbis") << QStringLiteral("tagged.ogg") << roles;
    QTest::newRow("MP4, front cover only") << QStringLiteral("tagged.m4a") << ImageMap{{EmbeddedImageData::FrontCover, jpeg}};
    QTest::newRow("WavPack") << QStringLiteral("tagged.wv") << roles;
    QTest::newRow("WMA") << QStringLiteral("tagged.wma") << roles;
}

void TagLibWriterTest::embeddedImageDataRoundTrip()
{
    QFETCH(QString, fixture);
    QFETCH(ImageMap, written);

    const QString path = copyOf(fixture);
    QVERIFY(!path.isEmpty());
    const PropertyValueMap propertiesBefore = readProperties(path);
    // As in picturesReplaceTheirRole, pictures in roles not written are expected to remain.
    ImageMap expected = readImages(path);
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        expected.insert(it.key(), it.value());

    // This goes through the library's own class and not through m_writer, so finding the plugins
    // for reading and writing is part of the test.
    EmbeddedImageData images;
    ImageMap given = written;
    images.writeImageData(path, given);
    // The map handed over must come back as it was.
    QCOMPARE(given, written);
    // The mask sets the lowest 21 bits and so asks for more than the roles written, which lets
    // pictures the fixture already had be compared as well.
    const ImageMap found = images.imageData(path, EmbeddedImageData::ImageTypes(0x1FFFFF));
    // The written roles are checked one by one first, so a failure names the number of the role,
    // which comparing whole maps would not do.
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        QVERIFY2(found.value(it.key()) == it.value(), qPrintable(QString::number(it.key())));
    QCOMPARE(found, expected);
    QCOMPARE(readProperties(path), propertiesBefore);
}

// Runs with a core application, so no display is needed. The class is declared in a source file,
// which is why its moc output has to be included after it.
QTEST_GUILESS_MAIN(TagLibWriterTest)

#include "taglibwritertest.moc"
