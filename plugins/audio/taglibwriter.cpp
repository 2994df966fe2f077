#include "checkedstream_p.h"
#include "picturewriting_p.h"
#include "taglibformats_p.h"
#include "taglibtags_p.h"
#include "taglibwriter_mimetypes.h"
#include "tagwriting_p.h"

#include "errorstatus_p.h"
#include "filereplacement_p.h"
#include "logging_p.h"
#include "readback_p.h"
#include "writerpluginbase_p.h"

#include <velmora/writing.h>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/audioproperties.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <cstring>

namespace Velmora
{
/**
 * Writes tags and pictures into audio files through TagLib. TagLib edits a copy
 * of the file beside it, through a stream that catches every failed write; only
 * a completely written copy replaces the original (see FileReplacement).
 */
class TagLibWriter : public WriterPluginBase
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID FILE "taglibwriter.json")

public:
    explicit TagLibWriter(QObject *parent = nullptr);

    QList<Property::Property> writableProperties(const QString &mimetype) const override;
    EmbeddedImageData::ImageTypes writableImageTypes(const QString &mimetype) const override;
    /// Success without touching the file when nothing at all is given; else as the base writes.
    WriteStatus writeWithStatus(const WriteData &data) override;

protected:
    WriteStatus writeFile(const WriteData &data) override;

private:
    WriteStatus replaceFile(const WriteData &data) const;
};

namespace
{
// The format of a MIME type or, for a type the collection reached through an
// ancestor, of its nearest listed ancestor.
AudioTags::AudioFormat formatFor(const QString &mimeType)
{
    AudioTags::AudioFormat format = AudioTags::formatForMimeType(mimeType);
    if (format != AudioTags::AudioFormat::Unknown)
        return format;
    const QStringList ancestors = QMimeDatabase().mimeTypeForName(mimeType).allAncestors();
    for (const QString &ancestor : ancestors) {
        format = AudioTags::formatForMimeType(ancestor);
        if (format != AudioTags::AudioFormat::Unknown)
            return format;
    }
    return AudioTags::AudioFormat::Unknown;
}

// TagLib's readers can take a file of another format for their own (an MPEG reader
// finds frame syncs in almost anything), and saving would then graft a tag onto it:
// the content must show the format first.
bool contentMatches(AudioTags::AudioFormat format, TagLib::IOStream *stream)
{
    using F = AudioTags::AudioFormat;
    switch (format) {
    case F::Mpeg:
        return TagLib::MPEG::File::isSupported(stream);
    case F::Flac:
        return TagLib::FLAC::File::isSupported(stream);
    case F::OggVorbis:
        return TagLib::Ogg::Vorbis::File::isSupported(stream);
    case F::OggOpus:
        return TagLib::Ogg::Opus::File::isSupported(stream);
    case F::OggSpeex:
        return TagLib::Ogg::Speex::File::isSupported(stream);
    case F::OggFlac:
        return TagLib::Ogg::FLAC::File::isSupported(stream);
    case F::Ogg:
        return true; // openAudioFile picks the kind by content
    case F::Mp4:
        return TagLib::MP4::File::isSupported(stream);
    case F::Wav:
        return TagLib::RIFF::WAV::File::isSupported(stream);
    case F::Aiff:
        return TagLib::RIFF::AIFF::File::isSupported(stream);
    case F::Ape:
        return TagLib::APE::File::isSupported(stream);
    case F::WavPack:
        return TagLib::WavPack::File::isSupported(stream);
    case F::Musepack:
        return TagLib::MPC::File::isSupported(stream);
    case F::Asf:
        return TagLib::ASF::File::isSupported(stream);
    case F::TrueAudio:
    case F::Mod:
    case F::S3m:
    case F::It:
    case F::Xm:
    case F::Unknown:
        break; // only read
    }
    return false;
}

// A file whose stream TagLib cannot make sense of is no audio file to write into.
bool hasAudio(TagLib::File *file)
{
    const TagLib::AudioProperties *properties = file->audioProperties();
    return properties && properties->sampleRate() > 0 && properties->channels() > 0;
}

// Only the tags the file already has are saved, in their own ID3v2 version; the
// defaults would add an ID3v1 tag to an MP3 and turn ID3v2.3 into 2.4.
bool save(TagLib::File *file, TagLib::ID3v2::Version version)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        int tags = TagLib::MPEG::File::ID3v2;
        if (mpeg->hasID3v1Tag())
            tags |= TagLib::MPEG::File::ID3v1;
        if (mpeg->hasAPETag())
            tags |= TagLib::MPEG::File::APE;
        return mpeg->save(tags, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
    }
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file))
        return wav->save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, version);
    if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file))
        return aiff->save(version);
    return file->save();
}

TagLib::ID3v2::Version id3v2VersionOf(TagLib::File *file)
{
    const TagLib::ID3v2::Tag *tag = AudioTags::id3v2TagOf(file);
    return tag && tag->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
}
}

TagLibWriter::TagLibWriter(QObject *parent)
    : WriterPluginBase({VELMORA_PLUGIN_MIMETYPES}, AudioTags::everyWritableProperty(),
                       AudioTags::everyPictureRole(), parent)
{
    AudioTags::prepareTagLib();
}

QList<Property::Property> TagLibWriter::writableProperties(const QString &mimetype) const
{
    const AudioTags::AudioFormat format = formatFor(mimetype);
    return format == AudioTags::AudioFormat::Unknown ? QList<Property::Property>() : AudioTags::writableProperties(format);
}

EmbeddedImageData::ImageTypes TagLibWriter::writableImageTypes(const QString &mimetype) const
{
    return AudioTags::writablePictureRoles(formatFor(mimetype));
}

WriteStatus TagLibWriter::writeWithStatus(const WriteData &data)
{
    if (data.properties().isEmpty() && data.imageData().isEmpty())
        return WriteStatus();
    return WriterPluginBase::writeWithStatus(data);
}

WriteStatus TagLibWriter::writeFile(const WriteData &data)
{
    // Hostile files may make TagLib allocate beyond what is available; nothing may leave
    // the plug-in, and the copy it was editing is dropped with the replacement.
    try {
        return replaceFile(data);
    } catch (...) {
        return WriteStatus(WriteStatus::Failed);
    }
}

namespace
{
// Whether the content of @p path shows @p format, read without opening it for writing.
bool originalMatches(const QString &path, AudioTags::AudioFormat format)
{
    TagLib::FileStream stream(QFile::encodeName(path).constData(), true);
    return stream.isOpen() && contentMatches(format, &stream);
}

// TagLib's changes to the copy: tags when asked for (its property map does not carry
// every frame kind, so untouched tags are not rewritten), then pictures, then the save.
WriteStatus editCopy(FileReplacement &replacement, AudioTags::AudioFormat format, const WriteData &data)
{
    const PropertyValueMap properties = data.properties();
    CheckedStream stream(replacement.handle(), QFile::encodeName(replacement.path()));
    {
        const std::unique_ptr<TagLib::File> file = AudioTags::openAudioFile(format, &stream, true);
        if (!file || !hasAudio(file.get()))
            return WriteStatus(WriteStatus::InvalidFile);
        const TagLib::ID3v2::Version version = id3v2VersionOf(file.get());
        if (containsAny(properties, AudioTags::everyWritableProperty()))
            AudioTags::writeTags(file.get(), properties);
        AudioTags::writePictures(file.get(), data.imageData());
        if (!save(file.get(), version) && stream.error() == 0)
            return WriteStatus(WriteStatus::Failed);
    }
    if (stream.error() != 0)
        return WriteStatus(writeStatusCodeForError(stream.error()),
                           QString::fromLocal8Bit(std::strerror(stream.error())));
    return WriteStatus();
}
}

WriteStatus TagLibWriter::replaceFile(const WriteData &data) const
{
    const QString path = data.inputUrl();
    const QFileInfo info(path);
    if (!info.exists())
        return WriteStatus(WriteStatus::FileNotFound);
    // Only regular files: a FIFO or a device would block or never end.
    const AudioTags::AudioFormat format = formatFor(data.inputMimetype());
    if (format == AudioTags::AudioFormat::Unknown || !info.isFile()) {
        qCDebug(VELMORA_LOG) << "Not a writable audio file" << path << data.inputMimetype();
        return WriteStatus(WriteStatus::NotSupported);
    }
    if (info.size() == 0 || !originalMatches(path, format)) {
        qCDebug(VELMORA_LOG) << "File cannot be parsed" << path << data.inputMimetype();
        return WriteStatus(WriteStatus::InvalidFile);
    }
    FileReplacement replacement(path, FileReplacement::CopyOfOriginal);
    replacement.setCheck(ReadBack::checkFor(data));
    if (!replacement.isOpen()) {
        qCDebug(VELMORA_LOG) << "File cannot be replaced" << path << replacement.errorString();
        return replacement.status();
    }
    const WriteStatus edited = editCopy(replacement, format, data);
    if (!edited.isOk()) {
        qCDebug(VELMORA_LOG) << "Saving failed" << path << edited.errorString();
        return edited;
    }
    if (!replacement.commit()) {
        qCDebug(VELMORA_LOG) << "Saving failed" << path << replacement.errorString();
        return replacement.status();
    }
    return WriteStatus();
}
}

#include "taglibwriter.moc"
