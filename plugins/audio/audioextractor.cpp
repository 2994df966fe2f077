#include "audio_mimetypes.h"
#include "taglibformats_p.h"
#include "taglibpictures_p.h"
#include "taglibstream_p.h"
#include "taglibtags_p.h"

#include "logging_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

#include <taglib/audioproperties.h>
#include <taglib/modfile.h>
#include <taglib/mpcfile.h>
#include <taglib/tfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>


namespace Velmora
{
/// Tags, stream properties and embedded pictures of audio files, read through TagLib.
class AudioExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "audio.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit AudioExtractor(QObject *parent = nullptr);

    QStringList mimetypes() const override;
    void extract(ExtractionResult *result) override;

private:
    void extractFile(ExtractionResult *result) const;
};

namespace
{
void reportTags(TagLib::File *file, ExtractionResult *result)
{
    const TagLib::PropertyMap map = AudioTags::readTagMap(file);
    for (auto it = map.begin(); it != map.end(); ++it) {
        const AudioTags::TagKey *row = AudioTags::tagKeyForName(AudioTags::toQString(it->first));
        if (!row)
            continue;
        for (const TagLib::String &text : it->second) {
            const QVariantList values = AudioTags::valuesFromText(row->kind, AudioTags::toQString(text));
            for (const QVariant &value : values)
                result->add(row->property, value);
        }
    }
    if (const int rating = AudioTags::id3v2Rating(file))
        result->add(Property::EmbeddedRating, rating);
}

void reportAudioProperties(TagLib::File *file, ExtractionResult *result)
{
    const AudioTags::StreamFigures figures = AudioTags::streamFiguresOf(file);
    const std::pair<Property::Property, int> values[] = {
        {Property::Duration, figures.durationSeconds},
        {Property::BitRate, figures.bitRate},
        {Property::SampleRate, figures.sampleRate},
        {Property::Channels, figures.channels},
    };
    for (const auto &value : values) {
        if (value.second > 0)
            result->add(value.first, value.second);
    }
}
}

AudioExtractor::AudioExtractor(QObject *parent)
    : ExtractorPlugin(parent)
{
    AudioTags::prepareTagLib();
}

QStringList AudioExtractor::mimetypes() const
{
    return {VELMORA_PLUGIN_MIMETYPES};
}

void AudioExtractor::extract(ExtractionResult *result)
{
    // Hostile files may make TagLib allocate beyond what is available; nothing may leave the plug-in.
    try {
        extractFile(result);
    } catch (...) {
        qCWarning(VELMORA_LOG) << "Cannot read the audio file" << result->inputUrl() << result->inputMimetype();
        result->addWarning(QStringLiteral("Cannot read the audio file"));
    }
}

namespace
{
// A ProTracker-style module names its kind in four printable characters at byte 1080
// ("M.K.", "8CHN"); without them TagLib takes any bytes for the oldest, 15-sample kind.
bool hasModuleSignature(TagLib::File *file)
{
    file->seek(1080);
    const TagLib::ByteVector id = file->readBlock(4);
    return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Whether the properties TagLib read describe a stream at all. Musepack's reader takes
// any bytes for a stream of the oldest versions: a version number outside them is noise.
// A tracker module is notes and samples, played at no one rate: its channels say it all.
bool hasAudioStream(TagLib::File *file, const TagLib::AudioProperties *properties)
{
    if (!properties || properties->channels() <= 0)
        return false;
    if (properties->sampleRate() <= 0)
        return dynamic_cast<TagLib::Mod::FileBase *>(file) != nullptr
            && (!dynamic_cast<TagLib::Mod::File *>(file) || hasModuleSignature(file));
    const auto *musepack = dynamic_cast<const TagLib::MPC::Properties *>(properties);
    return !musepack || (musepack->mpcVersion() >= 4 && musepack->mpcVersion() <= 8);
}
}

void AudioExtractor::extractFile(ExtractionResult *result) const
{
    const ExtractionResult::Flags flags = result->inputFlags();
    const bool wantMetaData = flags.testFlag(ExtractionResult::ExtractMetaData);
    const bool wantImages = flags.testFlag(ExtractionResult::RequestImages);
    const AudioTags::AudioFormat format = AudioTags::formatForMimeType(getSupportedMimeType(result->inputMimetype()));
    // Only regular files: opening a FIFO or a device would block or read without end. An empty
    // file holds no audio, although some of TagLib's readers accept it and make up properties.
    const QString path = result->inputUrl();
    const QFileInfo info(path);
    if ((!wantMetaData && !wantImages) || format == AudioTags::AudioFormat::Unknown || !info.isFile() || info.size() == 0)
        return;

    // Opened once, without blocking, and checked as a regular file on the descriptor.
    const int fd = RegularFile::open(path);
    if (fd < 0)
        return;
    TagLib::FileStream stream(fd, true);
    const std::unique_ptr<TagLib::File> file = AudioTags::openAudioFile(format, &stream, wantMetaData);
    if (!file) {
        qCWarning(VELMORA_LOG) << "Cannot read the audio file" << path << result->inputMimetype();
        result->addWarning(QStringLiteral("Cannot read the audio file"));
        return;
    }
    // TagLib takes almost any bytes for some of its formats (MPEG, WAV, AIFF...): without
    // an audio stream the file is not what its type says, whatever tags it holds.
    if (wantMetaData && !hasAudioStream(file.get(), file->audioProperties())) {
        qCWarning(VELMORA_LOG) << "Cannot read the audio file" << path << result->inputMimetype();
        result->addWarning(QStringLiteral("Cannot read the audio file"));
    }
    if (wantMetaData) {
        result->addType(Type::Audio);
        reportTags(file.get(), result);
        reportAudioProperties(file.get(), result);
        const QString encoder = AudioTags::encoderOf(file.get());
        if (!encoder.isEmpty())
            result->add(Property::Generator, encoder);
    }
    if (wantImages) {
        // Adding replaces the images of earlier extractors, so an empty find adds nothing.
        QMap<EmbeddedImageData::ImageType, QByteArray> images = AudioTags::readPictures(file.get());
        if (!images.isEmpty())
            result->addImageData(std::move(images));
    }
}
}

#include "audioextractor.moc"
