
/*
 * Checks the audio plug-in in two ways: intact fixtures must give exact tags, stream figures,
 * encoder names and cover pictures, while damaged, random or deeply nested input must at least
 * give well-typed values or be refused. initTestCase() loads the plug-in once, and the other tests
 * share it through m_plugin. Their reads pass through the class's own extract(), which detects the
 * MIME type unless the caller states one, as tests with altered content do. The nested files are
 * built byte by byte by helpers further down and read through runBoundedOn().
 */
#include "plugintest.h"

#include <QMimeDatabase>
#include <QTemporaryDir>

using namespace Velmora;
using namespace PluginTest;

// Qt Test keeps column values in QVariants, which need these types declared as metatypes. The
// declarations must stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(Velmora::Property::Property)
Q_DECLARE_METATYPE(Velmora::EmbeddedImageData::ImageTypes)
Q_DECLARE_METATYPE(Velmora::ExtractionResult::Flags)

namespace
{
// Splits a joined string with the plug-ins' own contactsFromString(), so "Carl Composer; Cora
// Composer" becomes a list of two. A row built this way checks that the splitting is applied; it
// does not check the splitting rule itself, which would change on both sides at once.
QVariantList names(const QString &joined)
{
    QVariantList list;
    const QStringList contacts = ExtractorPlugin::contactsFromString(joined);
    for (const QString &name : contacts)
        list.append(name);
    return list;
}

// Every audio file among the fixtures: all but the cover pictures.
const QStringList allFixtures = fixtureFiles({QStringLiteral("cover-*")});
}

// Qt Test runs the slots in the order of their declaration, initTestCase() before the others, and
// calls a slot once for each row of its _data partner.
class AudioExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    QMimeDatabase m_mimeDatabase;

    QString mimeTypeOf(const QString &path) const
    {
        // Looks at the name and the content, so a damaged copy of a file may be given another type
        // than the original.
        return m_mimeDatabase.mimeTypeForFile(path).name();
    }

    // An empty MIME type means that the file is to be detected. The parameter is taken by value
    // because it is filled in here.
    SimpleExtractionResult extract(const QString &path, ExtractionResult::Flags flags, QString mimeType = QString()) const
    {
        if (mimeType.isEmpty())
            mimeType = mimeTypeOf(path);
        // Without the qualifier the name would find this method itself, which hides the inherited
        // one and takes its parameters in another order.
        return LoadedExtractor::extract(path, mimeType, flags);
    }

    // Every value a result holds must have its property's vocabulary type.
    static void verifyValueTypes(const SimpleExtractionResult &result)
    {
        const QString failure = checkValueTypes(result.properties());
        // A failed QVERIFY2 returns from this helper only, and the calling test goes on. Callers
        // that loop over files or types therefore ask QTest::currentTestFailed() afterwards.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Makes the row name from the file, the property and the optional note, as in "tagged.wv
    // replayGainTrackGain (with a plus sign)", so that a failure tells which value of which file
    // is wrong.
    static void addRow(const char *fixtureName, Property::Property property, const QVariant &expected, const char *note = nullptr)
    {
        QString name = QStringLiteral("%1 %2").arg(QLatin1String(fixtureName), PropertyInfo(property).name());
        if (note)
            name += QStringLiteral(" (%1)").arg(QLatin1String(note));
        addPropertyRow(qPrintable(name), fixtureName, property, expected);
    }

private Q_SLOTS:
    void initTestCase();
    void servesEveryTagLibFormat();
    void fixturesHaveServedTypes();
    void properties_data();
    void properties();
    void everyFixtureIsAudioWithTypedValues();
    void images_data();
    void images();
    void flags_data();
    void flags();
    void damagedFilesGivePartialResults_data();
    void damagedFilesGivePartialResults();
    void unreadablePathsGiveNothing_data();
    void unreadablePathsGiveNothing();
    void garbageOfEveryServedType();
    void unsignedModuleIsUnreadable();
    void fuzzFindings_data();
    void fuzzFindings();
    void deepNestingIsRefused_data();
    void deepNestingIsRefused();
};

void AudioExtractorTest::initTestCase()
{
    QVERIFY2(load(pluginFile()), qPrintable(loadError()));
}

void AudioExtractorTest::servesEveryTagLibFormat()
{
    // A minimum in one direction: the plug-in may serve more types than these. The missing type is
    // itself the failure message.
    const QStringList fromPlugin = m_plugin->mimetypes();
    for (const char *required : {"audio/mpeg", "audio/flac", "audio/x-vorbis+ogg", "audio/x-opus+ogg", "audio/x-speex+ogg", "audio/mp4",
                                 "audio/x-m4a", "audio/x-wav", "audio/x-aiff", "audio/x-ape", "audio/x-wavpack", "audio/x-musepack",
                                 "audio/x-ms-wma", "audio/x-tta", "audio/x-mod", "audio/x-s3m", "audio/x-it", "audio/x-xm"})
        QVERIFY2(fromPlugin.contains(QLatin1String(required)), required);
}

void AudioExtractorTest::fixturesHaveServedTypes()
{
    // The other direction, by detection: a fixture that the MIME database takes for an unserved
    // type fails here by name, before its values are looked at.
    for (const QString &name : allFixtures) {
        const QString mimeType = mimeTypeOf(fixture(name));
        QVERIFY2(m_plugin->mimetypes().contains(mimeType), qPrintable(name + QLatin1Char(' ') + mimeType));
    }
}

void AudioExtractorTest::properties_data()
{
    addPropertyColumns(); // a list: several values in file order

    using namespace Property;
    // ID3v2.4 written by ffmpeg, with credits, lyrics and a popularimeter.
    addRow("tagged.mp3", Title, QStringLiteral("Test Tone"));
    addRow("tagged.mp3", Artist, QStringLiteral("Ann Example"));
    addRow("tagged.mp3", Album, QStringLiteral("Fixtures"));
    addRow("tagged.mp3", AlbumArtist, QStringLiteral("Various Artists"));
    // One frame holds both names; the expected value is a list of two.
    addRow("tagged.mp3", Composer, names(QStringLiteral("Carl Composer; Cora Composer")), "one joined frame split into names");
    addRow("tagged.mp3", Lyricist, QStringLiteral("Lyle Lyricist"));
    addRow("tagged.mp3", Genre, QStringLiteral("Electronic"));
    addRow("tagged.mp3", ReleaseYear, 2021);
    addRow("tagged.mp3", TrackNumber, 3, "of a 3/12 frame");
    addRow("tagged.mp3", DiscNumber, 1, "of a 1/2 frame");
    addRow("tagged.mp3", Comment, QStringLiteral("A short comment"), "a player's described comment frame left out");
    addRow("tagged.mp3", Copyright, QStringLiteral("2021 Example Records"));
    addRow("tagged.mp3", Conductor, QStringLiteral("Connie Conductor"));
    addRow("tagged.mp3", Performer, QStringLiteral("Pia Player"), "from a musician credit");
    addRow("tagged.mp3", Arranger, QStringLiteral("Arno Arranger"));
    addRow("tagged.mp3", Label, QStringLiteral("Example Label"));
    // Text, not a number or a truth value, unlike the track and disc numbers above.
    addRow("tagged.mp3", Compilation, QStringLiteral("1"));
    addRow("tagged.mp3", Lyrics, QStringLiteral("La la la"));
    // Ratings end on one scale: 196 of a popularimeter's 255 gives 8 here, and 80 of 100 gives 8
    // in the FLAC file.
    addRow("tagged.mp3", EmbeddedRating, 8, "popularimeter 196");
    addRow("tagged.mp3", ReplayGainTrackGain, -6.5);
    addRow("tagged.mp3", ReplayGainTrackPeak, 0.988);
    addRow("tagged.mp3", ReplayGainAlbumGain, -7.25);
    addRow("tagged.mp3", ReplayGainAlbumPeak, 1.0);
    // The file has a label, which must not be reported as its publisher too.
    addRow("tagged.mp3", Publisher, QVariant());
    addRow("tagged.mp3", Duration, 1);
    addRow("tagged.mp3", SampleRate, 8000);
    addRow("tagged.mp3", Channels, 1);
    addRow("tagged.mp3", BitRate, 16000, "the audio frames' rate, not the Info frame's");
    // Without a tag the title is absent, not an empty string, while the stream's length and rate
    // are still reported.
    addRow("untagged.mp3", Title, QVariant());
    addRow("untagged.mp3", ReleaseYear, QVariant());
    addRow("untagged.mp3", Duration, 1);
    addRow("untagged.mp3", SampleRate, 8000);
    // ID3v2.3 keeps every credit in one involved-people frame (IPLS), roles and names in turn.
    addRow("ipls.mp3", Performer, QStringLiteral("Dan Drummer"), "IPLS role outside the known ones");
    addRow("ipls.mp3", Arranger, QStringLiteral("Arno Arranger"), "IPLS role beside an instrument");
    addRow("ipls.mp3", Title, QStringLiteral("Credits"));

    // Vorbis comments in FLAC: every mapped field, repeated fields as several values.
    addRow("tagged.flac", Title, QStringLiteral("Test Tone"));
    // The order of the values counts: they are expected as the fields follow one another in the
    // file.
    addRow("tagged.flac", Artist, QVariantList{QStringLiteral("Ann Example"), QStringLiteral("Bob Sample")}, "two fields");
    addRow("tagged.flac", Genre, QVariantList{QStringLiteral("Electronic"), QStringLiteral("Ambient")}, "two fields");
    addRow("tagged.flac", AlbumArtist, QStringLiteral("Various Artists"));
    addRow("tagged.flac", Lyricist, QStringLiteral("Lyle Lyricist"));
    addRow("tagged.flac", ReleaseYear, 2021, "of a full date");
    addRow("tagged.flac", TrackNumber, 3);
    addRow("tagged.flac", DiscNumber, 1);
    addRow("tagged.flac", Performer, QStringLiteral("Pia Player"));
    addRow("tagged.flac", Ensemble, QStringLiteral("Example Ensemble"));
    addRow("tagged.flac", Arranger, QStringLiteral("Arno Arranger"));
    addRow("tagged.flac", Conductor, QStringLiteral("Connie Conductor"));
    addRow("tagged.flac", Opus, 27);
    addRow("tagged.flac", Label, QStringLiteral("Example Label"));
    addRow("tagged.flac", Compilation, QStringLiteral("1"));
    addRow("tagged.flac", License, QStringLiteral("CC BY 4.0"));
    addRow("tagged.flac", Lyrics, QStringLiteral("La la la"));
    addRow("tagged.flac", Publisher, QStringLiteral("Example Publishing"));
    addRow("tagged.flac", Copyright, QStringLiteral("2021 Example Records"));
    addRow("tagged.flac", Location, QStringLiteral("Studio B"));
    addRow("tagged.flac", Description, QStringLiteral("A tone for tests"));
    addRow("tagged.flac", EmbeddedRating, 8, "rating 80 of 100");
    addRow("tagged.flac", ReplayGainTrackGain, -6.5);
    addRow("tagged.flac", ReplayGainAlbumPeak, 1.0);
    addRow("tagged.flac", Duration, 1);
    addRow("tagged.flac", SampleRate, 8000);
    addRow("tagged.flac", Channels, 1);
    // Bits over seconds: 24816 / 8 is 3102 bytes for each second of sound. The cover pictures in
    // the metadata blocks would raise the figure if they were counted.
    addRow("tagged.flac", BitRate, 24816, "audio bytes after the metadata blocks over the exact length");

    addRow("tagged.ogg", Title, QStringLiteral("Test Tone"));
    addRow("tagged.ogg", Genre, QStringLiteral("Ambient"));
    addRow("tagged.ogg", ReleaseYear, 2019);
    addRow("tagged.ogg", TrackNumber, 5);
    addRow("tagged.ogg", Comment, QVariant());
    addRow("tagged.ogg", Duration, 1);
    addRow("tagged.ogg", SampleRate, 8000);
    addRow("tagged.opus", Title, QStringLiteral("Opus Tone"));
    addRow("tagged.opus", ReleaseYear, 2020);
    // Opus decodes at 48 kHz whatever the rate of its source, hence not the 8000 of the other
    // tones.
    addRow("tagged.opus", SampleRate, 48000);
    addRow("tagged.spx", Title, QStringLiteral("Speex Tone"));
    addRow("tagged.spx", Artist, QStringLiteral("Ann Example"));
    addRow("tagged.spx", SampleRate, 8000);

    // iTunes atoms; ReplayGain is a freeform atom that TagLib leaves unmapped.
    addRow("tagged.m4a", Title, QStringLiteral("Test Tone"));
    addRow("tagged.m4a", AlbumArtist, QStringLiteral("Various Artists"));
    addRow("tagged.m4a", Composer, QStringLiteral("Carl Composer"));
    addRow("tagged.m4a", ReleaseYear, 2018);
    addRow("tagged.m4a", TrackNumber, 7);
    addRow("tagged.m4a", DiscNumber, 2);
    addRow("tagged.m4a", Compilation, QStringLiteral("1"));
    addRow("tagged.m4a", Lyrics, QStringLiteral("La la la"));
    addRow("tagged.m4a", ReplayGainTrackGain, -6.5, "freeform atom");
    addRow("tagged.m4a", Duration, 1);
    addRow("tagged.m4a", SampleRate, 8000);

    addRow("tagged.wav", Title, QStringLiteral("Wave Tone"), "RIFF INFO");
    addRow("tagged.wav", Genre, QStringLiteral("Ambient"));
    addRow("tagged.wav", ReleaseYear, 2017);
    addRow("tagged.wav", Comment, QStringLiteral("A short comment"));
    addRow("tagged.wav", AlbumArtist, QVariant());
    addRow("tagged.wav", SampleRate, 8000);
    // 64000 / 8000 samples a second is 8 bits for each sampling moment.
    addRow("tagged.wav", BitRate, 64000);
    addRow("tagged.aiff", Title, QStringLiteral("Aiff Tone"), "ID3v2 chunk");
    addRow("tagged.aiff", Artist, QStringLiteral("Ann Example"));
    addRow("tagged.aiff", BitRate, 128000);

    // APEv2 tags.
    addRow("tagged.wv", Title, QStringLiteral("Pack Tone"));
    addRow("tagged.wv", ReleaseYear, 2016);
    addRow("tagged.wv", TrackNumber, 2);
    // The number must be read although its text begins with a sign that numbers seldom carry.
    addRow("tagged.wv", ReplayGainTrackGain, 1.25, "with a plus sign");
    addRow("tagged.wv", SampleRate, 8000);
    addRow("tagged.mpc", Title, QStringLiteral("Muse Tone"));
    addRow("tagged.mpc", Genre, QStringLiteral("Ambient"));
    addRow("tagged.mpc", ReleaseYear, 2015);
    addRow("tagged.mpc", SampleRate, 44100);

    addRow("tagged.wma", Title, QStringLiteral("Windows Tone"));
    addRow("tagged.wma", Artist, QStringLiteral("Ann Example"));
    addRow("tagged.wma", Album, QStringLiteral("Fixtures"));
    addRow("tagged.wma", ReleaseYear, 2014);
    addRow("tagged.wma", TrackNumber, 4);
    addRow("tagged.wma", SampleRate, 8000);
    addRow("tagged.wma", BitRate, 24000);

    // TrueAudio with an ID3v2 tag.
    addRow("tagged.tta", Title, QStringLiteral("True Tone"));
    addRow("tagged.tta", Artist, QStringLiteral("Ann Example"));
    addRow("tagged.tta", ReleaseYear, 2013);
    addRow("tagged.tta", SampleRate, 8000);
    addRow("tagged.tta", Channels, 1);
    addRow("tagged.tta", Duration, 1);

    // Tracker modules: a title, the tracker as generator, the channels, sample names or
    // the song message as comment; notes played at no one rate and for no stated time.
    addRow("tracker.mod", Title, QStringLiteral("Fixture Module"));
    addRow("tracker.mod", Generator, QStringLiteral("ProTracker"), "told by the M.K. signature");
    addRow("tracker.mod", Channels, 4);
    addRow("tracker.mod", Comment, QStringLiteral("mod comment"), "the sample names, empty ones left out");
    addRow("tracker.mod", SampleRate, QVariant());
    addRow("tracker.mod", Duration, QVariant());
    addRow("tracker.s3m", Title, QStringLiteral("Fixture Scream"));
    addRow("tracker.s3m", Generator, QStringLiteral("ScreamTracker III"));
    addRow("tracker.s3m", Channels, 4, "of the channels switched on");
    addRow("tracker.s3m", Comment, QVariant(), "no instruments, no names");
    addRow("tracker.it", Title, QStringLiteral("Fixture Impulse"));
    addRow("tracker.it", Generator, QStringLiteral("Impulse Tracker"));
    addRow("tracker.it", Channels, 6, "of the channels switched on");
    addRow("tracker.it", Comment, QStringLiteral("it message"), "the song message");
    addRow("tracker.xm", Title, QStringLiteral("Fixture Extended"));
    addRow("tracker.xm", Generator, QStringLiteral("Velmora Tracker"), "the tracker the file names");
    addRow("tracker.xm", Channels, 8);

    // The program that encoded the file, wherever its format keeps the name.
    addRow("tagged.mp3", Generator, QStringLiteral("Lavf59.27.100"), "ID3v2 TSSE");
    addRow("untagged.mp3", Generator, QStringLiteral("Lavc59.37"), "LAME header of an encoder built on LAME");
    addRow("lame.mp3", Generator, QStringLiteral("LAME3.100"), "LAME header of a file without tags");
    addRow("tagged.ogg", Generator, QStringLiteral("Lavf59.27.100"), "Vorbis vendor string");
    addRow("oggenc.ogg", Generator, QStringLiteral("Xiph.Org libVorbis I 20200704 (Reducing Environment)"),
           "libvorbis's vendor string");
    addRow("opusenc.opus", Generator, QStringLiteral("opusenc from opus-tools 0.2"), "ENCODER comment before the vendor");
    addRow("tagged.m4a", Generator, QStringLiteral("Lavf59.27.100"), "MP4 (c)too atom");
    addRow("tagged.wav", Generator, QStringLiteral("Lavf59.27.100"), "RIFF INFO ISFT");
    addRow("tagged.mpc", Generator, QVariant(), "named nowhere");

    // Bit rates as the stream states them, not TagLib's kilobit averages.
    addRow("oggenc.ogg", BitRate, 64000, "Vorbis nominal rate");
    addRow("tagged.ogg", BitRate, 14000, "Vorbis nominal rate of ffmpeg's encoder");
    addRow("lame.mp3", BitRate, 32000, "constant rate of LAME's frames");
    // A value in whole kilobits could only come back as a multiple of 1000, so 17297 shows that
    // the exact figure was read.
    addRow("tagged.m4a", BitRate, 17297, "the esds average, not TagLib's whole kilobits");
    addRow("cut.wav", SampleRate, 11025, "format chunk of a WAV cut short");
    addRow("cut.wav", Channels, 2, "format chunk of a WAV cut short");
    // 11025 samples a second, 2 channels and 16 bits a sample: 11025 x 2 x 16 = 352800.
    addRow("cut.wav", BitRate, 352800, "PCM rate from the format chunk");
    addRow("cut.wav", Duration, QVariant(), "data cut short, no length claimed");
    // Lengths are whole seconds: 0.04 s would be cut to 0, which reads as no length at all, so 1
    // is the least reported for a file with sound.
    addRow("click.wav", Duration, 1, "40 ms, not rounded down to none");
}

void AudioExtractorTest::properties()
{
    QFETCH(QString, file);
    // A file is read again for each of its rows, and each time one property is compared. A wrong
    // value thus fails under its own name and does not hide the others.
    verifyPropertyRow(extract(fixture(file), ExtractionResult::ExtractMetaData).properties());
}

void AudioExtractorTest::everyFixtureIsAudioWithTypedValues()
{
    // The list is taken from the fixture directory, so a new audio fixture is covered here and in
    // the damage test without a change to the code.
    for (const QString &name : allFixtures) {
        const SimpleExtractionResult result = extract(fixture(name), ExtractionResult::ExtractMetaData);
        QCOMPARE(result.types(), QList<Type::Type>{Type::Audio});
        QVERIFY(result.text().isEmpty());
        verifyValueTypes(result);
        // Needed since the helper above cannot end this test: it stops at the first bad file and
        // adds its name to the output.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(name));
    }
}

void AudioExtractorTest::images_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<EmbeddedImageData::ImageTypes>("roles");

    const auto front = EmbeddedImageData::FrontCover;
    const auto back = EmbeddedImageData::BackCover;
    QTest::newRow("ID3v2 front and back cover") << QStringLiteral("tagged.mp3") << (front | back);
    QTest::newRow("FLAC picture blocks") << QStringLiteral("tagged.flac") << (front | back);
    // A single role is converted by hand because a row's values must have exactly the type of
    // their column; front | back already yields the set type.
    QTest::newRow("Vorbis comment picture") << QStringLiteral("tagged.ogg") << EmbeddedImageData::ImageTypes(front);
    // MP4 cover art states no role of its own, so the front cover is what the plug-in has to
    // report.
    QTest::newRow("MP4 cover art as front cover") << QStringLiteral("tagged.m4a") << EmbeddedImageData::ImageTypes(front);
    QTest::newRow("ID3v2 chunk of AIFF") << QStringLiteral("tagged.aiff") << EmbeddedImageData::ImageTypes(front);
    QTest::newRow("APEv2 cover art item") << QStringLiteral("tagged.wv") << EmbeddedImageData::ImageTypes(back);
    // An empty set: no picture may be reported.
    QTest::newRow("MP3 without tag") << QStringLiteral("untagged.mp3") << EmbeddedImageData::ImageTypes();
    QTest::newRow("Opus without picture") << QStringLiteral("tagged.opus") << EmbeddedImageData::ImageTypes();
}

void AudioExtractorTest::images()
{
    QFETCH(QString, fixture);
    QFETCH(EmbeddedImageData::ImageTypes, roles);

    // QFETCH has declared a local variable named fixture, which hides the function, so the
    // function needs its namespace.
    const SimpleExtractionResult result = extract(PluginTest::fixture(fixture), ExtractionResult::RequestImages);
    const QMap<EmbeddedImageData::ImageType, QByteArray> images = result.imageData();
    // Collects the roles into one set and compares it as a whole, so an unexpected picture fails
    // as surely as a missing one.
    EmbeddedImageData::ImageTypes found;
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        found |= it.key();
    QCOMPARE(found, roles);
    // The bytes must equal those of the picture file that was embedded, so a picture scaled or
    // encoded anew would fail. One cover is a PNG and the other a JPEG file. Rows without a role
    // skip its comparison.
    if (roles.testFlag(EmbeddedImageData::FrontCover))
        QCOMPARE(images.value(EmbeddedImageData::FrontCover),
                 readFile(PluginTest::fixture(QStringLiteral("cover-front.png"))));
    if (roles.testFlag(EmbeddedImageData::BackCover))
        QCOMPARE(images.value(EmbeddedImageData::BackCover),
                 readFile(PluginTest::fixture(QStringLiteral("cover-back.jpg"))));
}

void AudioExtractorTest::flags_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<ExtractionResult::Flags>("flags");
    QTest::addColumn<bool>("metaData");
    QTest::addColumn<bool>("images");

    using F = ExtractionResult;
    // Both files have tags and two covers, so a part missing from a result is missing because of
    // the flags.
    for (const QString &name : {QStringLiteral("tagged.mp3"), QStringLiteral("tagged.flac")}) {
        const QByteArray prefix = name.toLatin1() + ' ';
        QTest::newRow(prefix + "nothing asked") << name << F::Flags(F::ExtractNothing) << false << false;
        QTest::newRow(prefix + "plain text only") << name << F::Flags(F::ExtractPlainText) << false << false;
        // Cover pictures are left out unless RequestImages is given, even when all metadata is
        // asked for.
        QTest::newRow(prefix + "metadata without picture bytes") << name << F::Flags(F::ExtractMetaData) << true << false;
        QTest::newRow(prefix + "pictures only") << name << F::Flags(F::RequestImages) << false << true;
        QTest::newRow(prefix + "everything") << name << F::Flags(F::ExtractEverything) << true << true;
    }
}

void AudioExtractorTest::flags()
{
    QFETCH(QString, fixture);
    QFETCH(ExtractionResult::Flags, flags);
    QFETCH(bool, metaData);
    QFETCH(bool, images);

    const SimpleExtractionResult result = extract(PluginTest::fixture(fixture), flags);
    QCOMPARE(!result.properties().isEmpty(), metaData);
    // The type belongs to the metadata: with pictures only, the result is not even typed Audio.
    QCOMPARE(!result.types().isEmpty(), metaData);
    QCOMPARE(!result.imageData().isEmpty(), images);
    // Holds also in the rows that ask for plain text. Both files have lyrics, but those are
    // reported as a property and not as text.
    QVERIFY(result.text().isEmpty());
}

void AudioExtractorTest::damagedFilesGivePartialResults_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("damage");

    // Each fixture meets each of the seven damages in a row of its own.
    for (const QString &name : allFixtures) {
        for (const char *damage : {"empty", "first 64 bytes", "first half", "last byte missing", "tail garbled", "header garbled", "random bytes"})
            QTest::newRow(qPrintable(name + QLatin1String(": ") + QLatin1String(damage))) << name << QString::fromLatin1(damage);
    }
}

void AudioExtractorTest::damagedFilesGivePartialResults()
{
    QFETCH(QString, fixture);
    QFETCH(QString, damage);

    const QByteArray original = readFile(PluginTest::fixture(fixture));
    // An empty original would turn the whole row into the "empty" case.
    QVERIFY(!original.isEmpty());
    // Seeded by the row, so that a failing row fails again on every run.
    const QByteArray tag(QTest::currentDataTag());
    QRandomGenerator random(quint32(qHash(tag)));
    // Stays empty for "empty", which has no branch below. A damage name without a branch would end
    // up the same way, so the list of names and these branches must be kept in step.
    QByteArray bytes;
    if (damage == QLatin1String("first 64 bytes"))
        bytes = original.left(64);
    else if (damage == QLatin1String("first half"))
        bytes = original.left(original.size() / 2);
    else if (damage == QLatin1String("last byte missing"))
        bytes = original.left(original.size() - 1);
    else if (damage == QLatin1String("tail garbled") || damage == QLatin1String("header garbled")) {
        bytes = original;
        // Garbling the tail starts halfway; garbling the header spares the first four bytes, where
        // formats such as FLAC, Ogg and RIFF have their signature, so that the parser still sets
        // to work on the rest. At most 2048 bytes change: in a file of 3000 bytes, the tail from
        // 1500 to 2999 or the header from 4 to 2051.
        const int from = damage.startsWith(QLatin1String("tail")) ? bytes.size() / 2 : 4;
        for (int i = from; i < std::min<qsizetype>(bytes.size(), from + 2048); ++i)
            bytes[i] = char(random.bounded(256));
    } else if (damage == QLatin1String("random bytes")) {
        // Keeps the length of the original, so only the content is new.
        bytes.resize(original.size());
        for (char &byte : bytes)
            byte = char(random.bounded(256));
    }

    // The scratch copy keeps the fixture's name, extension included.
    const ScratchFile scratch(fixture, bytes);
    QVERIFY(scratch.isValid());
    const QString path = scratch.path();

    // The type of the intact file: the damaged content must not be detected as something else.
    const QString mimeType = mimeTypeOf(PluginTest::fixture(fixture));
    const SimpleExtractionResult result = extract(path, ExtractionResult::ExtractEverything, mimeType);
    verifyValueTypes(result);
    // How much survives other damage depends on the format, so there only the value types are
    // checked. An empty file has a certain answer: nothing.
    if (bytes.isEmpty()) {
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.types().isEmpty());
        QVERIFY(result.imageData().isEmpty());
    }
    // Extraction must only read: TagLib can also write tags, so the file is compared byte for byte
    // with what was put there.
    QCOMPARE(readFile(path), bytes);
}

void AudioExtractorTest::unreadablePathsGiveNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("directory") << QStringLiteral("directory");
    // Opening a pipe for reading normally blocks until a writer opens it too, so a plug-in that
    // simply opened the path would hang here.
    QTest::newRow("named pipe without writer") << QStringLiteral("fifo");
    QTest::newRow("empty path") << QStringLiteral("empty");
}

void AudioExtractorTest::unreadablePathsGiveNothing()
{
    QFETCH(QString, kind);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // For "missing" the path is left as it is and names a file that is never made.
    QString path = dir.filePath(QStringLiteral("song.mp3"));
    if (kind == QLatin1String("directory"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("song.mp3")));
    else if (kind == QLatin1String("fifo"))
        QVERIFY(makeFifo(path));
    else if (kind == QLatin1String("empty"))
        path.clear();

    // The MIME type is stated because detection would recognise the directory and the pipe for
    // what they are, and the plug-in is to be tested on being told that they are MP3 files.
    const SimpleExtractionResult result = extract(path, ExtractionResult::ExtractEverything, QStringLiteral("audio/mpeg"));
    QCOMPARE(checkNothing(result), QString());
}

void AudioExtractorTest::garbageOfEveryServedType()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("garbage"));
    const QByteArray bytes = garbage(32768, 42);
    QVERIFY(writeFile(path, bytes));

    // Taken from the plug-in itself, so a type added there is tried here without a change.
    const QStringList mimeTypes = m_plugin->mimetypes();
    for (const QString &mimeType : mimeTypes) {
        // The type has to be stated: detection would give these bytes one and the same type in
        // each round.
        const SimpleExtractionResult result = extract(path, ExtractionResult::ExtractEverything, mimeType);
        verifyValueTypes(result);
        // Without this the loop would go on after a failure, and the output would not say which
        // type had failed.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(mimeType));
    }
    QCOMPARE(readFile(path), bytes);
}

// TagLib reads a module without a signature as the oldest, 15-sample kind, from any bytes.
void AudioExtractorTest::unsignedModuleIsUnreadable()
{
    const SimpleExtractionResult result = extract(fixture(QStringLiteral("unsigned.mod")), ExtractionResult::ExtractMetaData);
    // Compares the whole list, so a second warning would fail as well. tracker.mod, which has the
    // M.K. signature, is the readable counterpart.
    QCOMPARE(result.warnings(), QStringList{QStringLiteral("Cannot read the audio file")});
}

void AudioExtractorTest::fuzzFindings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimeType");
    // Inputs the fuzz target found, kept as they were found; each once broke the plug-in.
    QTest::newRow("ASF stream with a bit rate beyond what bits per second can hold")
        << QStringLiteral("fuzz/huge-bitrate.wma") << QStringLiteral("audio/x-ms-wma");
}

void AudioExtractorTest::fuzzFindings()
{
    QFETCH(QString, name);
    QFETCH(QString, mimeType);
    const SimpleExtractionResult result = extract(fixture(name), ExtractionResult::ExtractEverything, mimeType);
    verifyValueTypes(result);
    // A rate or length out of range is dropped, never wrapped round to a negative number.
    const PropertyValueMap properties = result.properties();
    for (const Property::Property property : {Property::BitRate, Property::Duration, Property::SampleRate, Property::Channels}) {
        // An absent property gives an empty list and passes, so a dropped value is accepted.
        const QVariantList values = properties.values(property);
        // Zero fails as well as a negative number. 3,000,000,000 forced into 32 signed bits, for
        // example, would appear as -1,294,967,296.
        for (const QVariant &value : values)
            QVERIFY2(value.toInt() > 0, qPrintable(PropertyInfo(property).name() + QLatin1String(" = ") + value.toString()));
    }
}

namespace
{
// Highest byte first, as MP4 sizes are stored: 20 becomes 00 00 00 14.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

// ID3v2.4 sizes use seven bits of each byte and leave the top one clear: 300 is 2 x 128 + 44 and
// becomes 00 00 02 2C. Values must stay below 2^28, as higher bits are dropped; the 2,800,000
// bytes of the largest tag here fit.
QByteArray syncSafe(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (21 - 7 * i)) & 0x7F);
    return bytes;
}

// @p depth "moov" atoms, each the only child of the one before.
QByteArray nestedAtoms(int depth)
{
    // The file type atom that marks the data as MP4 audio. Its size of 20 counts itself: 4 for the
    // size, 8 for type and brand, 4 for the version and 4 for a compatible brand.
    QByteArray data = bigEndian32(20) + "ftypM4A " + bigEndian32(0) + "M4A ";
    // An atom's size includes its own 8-byte header and all that it holds, so a depth of 3 gives
    // 24, 16 and 8. A child starts right after its parent's header, which is why writing the
    // headers in a row nests them.
    for (int level = 0; level < depth; ++level)
        data += bigEndian32(quint32(8 * (depth - level))) + "moov";
    return data;
}

// An ID3v2.4 tag of @p depth chapter frames, each embedding the next.
QByteArray nestedChapters(int depth)
{
    // Each frame: a 10-byte header, an element identifier, 16 bytes of times, the next frame.
    const int ownBytes = 10 + 2 + 16;
    QByteArray frames;
    frames.reserve(ownBytes * depth);
    for (int level = 0; level < depth; ++level) {
        // Unlike an atom's size, a frame's size leaves out its own 10-byte header. A depth of 3
        // gives 3 x 28 - 10 = 74, then 46, then 18 for the innermost frame, which is its
        // identifier and times alone.
        const int bodySize = (depth - level) * ownBytes - 10;
        // The flags, the identifier with its closing zero, and the times. The lengths are explicit
        // because a plain string would lose its zero bytes and shift all that follows.
        frames += "CHAP" + syncSafe(quint32(bodySize)) + QByteArray(2, '\0') + QByteArray("c\0", 2) + QByteArray(16, '\0');
    }
    // The size in the tag header counts the frames only, not the header's own ten bytes.
    return "ID3" + QByteArray("\x04\x00\x00", 3) + syncSafe(quint32(frames.size())) + frames;
}

// Lowest byte first, as RIFF sizes are stored: 16 becomes 10 00 00 00.
QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

// Wraps a tag in a minimal WAV file, so that nested chapters also reach the plug-in by way of a
// chunk and not only at the start of an MP3 file.
QByteArray wavWithTag(const QByteArray &tag)
{
    // The stated size of 16 must equal the number of bytes in the hexadecimal text.
    const QByteArray format = "fmt " + littleEndian32(16) + QByteArray::fromHex("01000100401f0000803e000002001000");
    const QByteArray data = "data" + littleEndian32(4) + QByteArray(4, '\0');
    // A RIFF chunk of odd length is followed by a padding byte that its size does not count. Tags
    // from nestedChapters() have 10 + 28 x depth bytes, always even, so they need none.
    const QByteArray id3 = "id3 " + littleEndian32(quint32(tag.size())) + tag + (tag.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    const QByteArray body = "WAVE" + format + data + id3;
    // The outer size covers all that follows it, "WAVE" included. With 3 chapters that is 4 + 24 +
    // 12 + 102 = 142 bytes.
    return "RIFF" + littleEndian32(quint32(body.size())) + body;
}
}

void AudioExtractorTest::deepNestingIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("mimeType");
    // True where the file must be read, false where it must be refused.
    QTest::addColumn<bool>("read");
    // TagLib reads atoms and chapter frames by recursion; these files once overflowed its stack.
    QTest::newRow("MP4 of 200,000 nested atoms") << nestedAtoms(200000) << QStringLiteral("audio/mp4") << false;
    // Built like the row before but shallow: it shows that the depth causes the refusal and not
    // the form of the file, and that a limit may not be set below 60.
    QTest::newRow("MP4 of 60 nested atoms is read") << nestedAtoms(60) << QStringLiteral("audio/mp4") << true;
    QTest::newRow("MP3 whose tag nests 100,000 chapters") << nestedChapters(100000) << QStringLiteral("audio/mpeg") << false;
    QTest::newRow("WAV whose tag chunk nests 100,000 chapters")
        << wavWithTag(nestedChapters(100000)) << QStringLiteral("audio/x-wav") << false;
    // The shallow counterpart for chapters: the same wrapping and the same frames, only 3 deep.
    QTest::newRow("WAV whose tag nests 3 chapters is read") << wavWithTag(nestedChapters(3)) << QStringLiteral("audio/x-wav") << true;
}

void AudioExtractorTest::deepNestingIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, mimeType);
    QFETCH(bool, read);
    // The function returns an empty string when the outcome is the wanted one and a description
    // otherwise, which runBoundedOn() passes on. A check that ended the test directly would leave
    // only the inner function.
    const QString failure = runBoundedOn(QStringLiteral("nested"), bytes, [&](const QString &path) {
        return checkRead(extract(path, ExtractionResult::ExtractEverything, mimeType), read);
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_GUILESS_MAIN(AudioExtractorTest)

#include "audioextractortest.moc"
