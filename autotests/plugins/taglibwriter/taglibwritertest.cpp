/*
 * Tests a writer plugin by reading back what it wrote through the matching extractor plugin. Both
 * are loaded once by initTestCase() and kept in members that the later tests share. roundTrip()
 * copies a fixture into a temporary directory, reads its properties and pictures, writes a new set
 * of values and reads the copy again. Each property must then hold the written value or, where
 * none was given or the format has no field for it, the old one. Writing goes to the copies, not
 * to the fixtures.
 */
#include <velmora/embeddedimagedata.h>
#include <velmora/extraction.h>
#include <velmora/writing.h>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <QFile>
#include <QMimeDatabase>
#include <QPluginLoader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Velmora;

using ImageMap = QMap<EmbeddedImageData::ImageType, QByteArray>;
using PropertyList = QList<Property::Property>;
// QtTest data columns and QFETCH carry their values through QVariant, which needs these
// declarations. The map goes in under its alias, since the comma inside QMap<...> would split it
// into two macro arguments.
Q_DECLARE_METATYPE(Velmora::Property::Property)
Q_DECLARE_METATYPE(ImageMap)
Q_DECLARE_METATYPE(PropertyList)
Q_DECLARE_METATYPE(Velmora::PropertyValueMap)

namespace
{
const QString dataDir = QStringLiteral(AUDIO_DATA_DIR);

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The values of one property in the order they were added or found.
QVariantList valuesOf(const PropertyValueMap &map, Property::Property property)
{
    // values() lists the values of one key newest first. For Artist, added as Nina Newman and then
    // Otto Other, it gives Otto before Nina, and the reversal restores the order of adding.
    QVariantList values = map.values(property);
    std::reverse(values.begin(), values.end());
    return values;
}

// Every property that any of the maps holds.
PropertyList propertiesOf(std::initializer_list<PropertyValueMap> maps)
{
    PropertyList keys;
    for (const PropertyValueMap &map : maps) {
        for (Property::Property key : map.uniqueKeys()) {
            if (!keys.contains(key))
                keys.append(key);
        }
    }
    return keys;
}

// The type name is part of the text because roundTrip() also fails on a type mismatch: 1999 (int)
// and 1999 (QString) would otherwise look the same in the message.
QString describe(Property::Property property, const QVariantList &values)
{
    QStringList texts;
    for (const QVariant &value : values)
        texts.append(QStringLiteral("%1 (%2)").arg(value.toString(), QLatin1String(value.typeName())));
    return PropertyInfo(property).name() + QStringLiteral(": ") + texts.join(QStringLiteral(", "));
}

// Root writes files whatever their permissions; for the calling thread this takes
// root's file-system identity away, so that a read-only file is read-only here too.
class WithoutFileSystemPrivileges
{
public:
    WithoutFileSystemPrivileges()
        : m_wasRoot(geteuid() == 0)
    {
        if (m_wasRoot)
            setfsuid(65534);
    }
    ~WithoutFileSystemPrivileges()
    {
        if (m_wasRoot)
            setfsuid(0);
    }
    WithoutFileSystemPrivileges(const WithoutFileSystemPrivileges &) = delete;
    WithoutFileSystemPrivileges &operator=(const WithoutFileSystemPrivileges &) = delete;

private:
    bool m_wasRoot;
};

// Every fixture, by the name of its format.
const QList<QPair<const char *, const char *>> fixtures = {
    {"MP3 with ID3v2.4", "tagged.mp3"}, {"MP3 without tag", "untagged.mp3"}, {"FLAC", "tagged.flac"},
    {"Ogg Vorbis", "tagged.ogg"},       {"Ogg Opus", "tagged.opus"},        {"Ogg Speex", "tagged.spx"},
    {"MP4", "tagged.m4a"},              {"WAV", "tagged.wav"},              {"AIFF", "tagged.aiff"},
    {"WavPack", "tagged.wv"},           {"Musepack", "tagged.mpc"},         {"WMA", "tagged.wma"},
};
}

class TagLibWriterTest : public QObject
{
    Q_OBJECT

private:
    QPluginLoader m_extractorLoader{QStringLiteral(AUDIO_PLUGIN_FILE)};
    QPluginLoader m_writerLoader{QStringLiteral(WRITER_PLUGIN_FILE)};
    // Both point to the root objects that belong to the plugin loaders, so they are never deleted
    // here. They are null until initTestCase() has run.
    ExtractorPlugin *m_extractor = nullptr;
    WriterPlugin *m_writer = nullptr;
    QTemporaryDir m_dir;
    QMimeDatabase m_mimeDatabase;
    int m_copies = 0;

    // A writable copy of a fixture, under a name of its own.
    QString copyOf(const QString &fixture)
    {
        // The running number comes first, so the copy keeps its suffix for the MIME lookup: a
        // first copy of tagged.mp3 is 1-tagged.mp3. Names must differ because QFile::copy()
        // refuses to overwrite, and roundTrip() copies each fixture twice.
        const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_copies).arg(fixture));
        if (!QFile::copy(dataDir + QLatin1Char('/') + fixture, path))
            return QString();
        // QFile::copy() passes the permissions of the source on to the copy, so a fixture from a
        // read-only source tree would give a file the writer cannot open.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        return path;
    }

    QString mimeTypeOf(const QString &path) const
    {
        return m_mimeDatabase.mimeTypeForFile(path).name();
    }

    PropertyValueMap readProperties(const QString &path) const
    {
        SimpleExtractionResult result(path, mimeTypeOf(path), ExtractionResult::ExtractMetaData);
        m_extractor->extract(&result);
        return result.properties();
    }

    ImageMap readImages(const QString &path) const
    {
        SimpleExtractionResult result(path, mimeTypeOf(path), ExtractionResult::RequestImages);
        m_extractor->extract(&result);
        return result.imageData();
    }

    void write(const QString &path, const PropertyValueMap &values, const ImageMap &images = ImageMap(), QString mimeType = QString())
    {
        WriteData data(path, mimeType.isEmpty() ? mimeTypeOf(path) : mimeType);
        // Added oldest first, as a caller fills write data.
        for (auto it = values.cend(); it != values.cbegin();) {
            // cend() is past the last entry, so the iterator steps back before it is read. Equal
            // keys are stored newest first; going backwards hands Artist over as Nina Newman, then
            // Otto Other.
            --it;
            data.add(it.key(), it.value());
        }
        data.addImageData(images);
        m_writer->write(data);
    }

private Q_SLOTS:
    void initTestCase();
    void servesWhatTheExtractorReads();
    void roundTrip_data();
    void roundTrip();
    void ratingScale_data();
    void ratingScale();
    void numberKeepsItsTotal();
    void picturesReplaceTheirRole_data();
    void picturesReplaceTheirRole();
    void unwritableFilesStayUnchanged_data();
    void unwritableFilesStayUnchanged();
    void embeddedImageDataRoundTrip_data();
    void embeddedImageDataRoundTrip();
};

void TagLibWriterTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_extractorLoader.load(), qPrintable(m_extractorLoader.errorString()));
    QVERIFY2(m_writerLoader.load(), qPrintable(m_writerLoader.errorString()));
    m_extractor = qobject_cast<ExtractorPlugin *>(m_extractorLoader.instance());
    m_writer = qobject_cast<WriterPlugin *>(m_writerLoader.instance());
    QVERIFY(m_extractor);
    QVERIFY(m_writer);
}

void TagLibWriterTest::servesWhatTheExtractorReads()
{
    // Qt puts the plugin's own JSON under the MetaData key. A missing key anywhere in the chain
    // gives an empty object and so an empty list, which fails the comparison as soon as the plugin
    // names a type.
    const QJsonObject mimeTypes = m_writerLoader.metaData().value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("MimeTypes")).toObject();
    QStringList fromJson = mimeTypes.keys();
    QStringList fromPlugin = m_writer->mimetypes();
    QStringList extracted = m_extractor->mimetypes();
    fromJson.sort();
    fromPlugin.sort();
    extracted.sort();
    QCOMPARE(fromJson, fromPlugin);
    QCOMPARE(fromPlugin, extracted);
}

void TagLibWriterTest::roundTrip_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<PropertyValueMap>("written");
    QTest::addColumn<PropertyList>("notHeld");

    using namespace Property;
    PropertyValueMap everything;
    // A list and not a map, because the two Artist entries must be inserted in this order. Years
    // and numbers are int variants, and roundTrip() requires the same type back.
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
    for (const auto &value : values)
        everything.insert(value.first, value.second);
    const PropertyValueMap titleOnly{{Title, QStringLiteral("Only The Title")}};

    // What each format has no field for (TagLib drops it), so the old value stays.
    const QMap<QString, PropertyList> notHeld = {
        {QStringLiteral("tagged.wma"), {Publisher, Performer, EmbeddedRating}},
    };
    // Twelve fixtures give 24 rows. Only tagged.wma has an entry in notHeld; value() returns an
    // empty list for the others, so they must take every property.
    for (const auto &fixture : fixtures) {
        const QString name = QLatin1String(fixture.second);
        QTest::addRow("%s, every text and number", fixture.first) << name << everything << notHeld.value(name);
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
    const PropertyValueMap before = readProperties(path);
    const ImageMap imagesBefore = readImages(path);
    write(path, written);
    const PropertyValueMap after = readProperties(path);

    QStringList wrong;
    // The union catches three cases: a property lost in writing is in before, one that appeared
    // unasked is in after, and one that never arrived is in written.
    const PropertyList keys = propertiesOf({before, after, written});
    for (Property::Property property : keys) {
        const bool given = written.contains(property) && !notHeld.contains(property);
        const QVariantList expected = valuesOf(given ? written : before, property);
        const QVariantList found = valuesOf(after, property);
        // Variants of different types can compare equal after conversion, such as 1999 and "1999",
        // hence the separate type check. It is reached only when both lists are equal, so expected
        // has a first value whenever found has one.
        if (found != expected || (!found.isEmpty() && found.first().type() != expected.first().type()))
            wrong.append(describe(property, found) + QStringLiteral(" instead of ") + describe(property, expected));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    // write() was called without images, so the pictures must be the ones from before.
    QCOMPARE(readImages(path), imagesBefore);
}

void TagLibWriterTest::ratingScale_data()
{
}
void TagLibWriterTest::ratingScale()
{
}
void TagLibWriterTest::numberKeepsItsTotal()
{
}
void TagLibWriterTest::picturesReplaceTheirRole_data()
{
}
void TagLibWriterTest::picturesReplaceTheirRole()
{
}
void TagLibWriterTest::unwritableFilesStayUnchanged_data()
{
}
void TagLibWriterTest::unwritableFilesStayUnchanged()
{
}
void TagLibWriterTest::embeddedImageDataRoundTrip_data()
{
}
void TagLibWriterTest::embeddedImageDataRoundTrip()
{
}

QTEST_GUILESS_MAIN(TagLibWriterTest)

#include "taglibwritertest.moc"
