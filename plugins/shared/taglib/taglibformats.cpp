/*
 * Turns a MIME type name into an open, validated TagLib file and finds the ID3v2 or APEv2 tag
 * inside it. A name is looked up in a static table to get a format, and openAudioFile then settles
 * which kind generic Ogg is, has the nesting of the stream checked, builds the matching TagLib
 * class and rejects a file that did not parse. The two tag lookups work on the resulting object by
 * its dynamic type, so they need no format passed along.
 */
#include "taglibformats_p.h"
#include "taglibguard_p.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/itfile.h>
#include <taglib/modfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/s3mfile.h>
#include <taglib/speexfile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xmfile.h>

#include <algorithm>
#include <iterator>

namespace Velmora
{
namespace AudioTags
{
namespace
{
// One row of the lookup table. The text is compared as a whole, and the first matching row wins if
// a type is listed twice.
struct MimeFormat {
    const char *mimeType;
    AudioFormat format;
};

// From the one list of audio MIME types, in plugins/shared/taglib/CMakeLists.txt.
const MimeFormat mimeFormats[] = {
#include "taglibmimeformats.h"
};

// Generic Ogg audio: the first kind whose stream header matches.
AudioFormat oggKind(TagLib::IOStream *stream)
{
    if (TagLib::Ogg::Vorbis::File::isSupported(stream))
        return AudioFormat::OggVorbis;
    if (TagLib::Ogg::Opus::File::isSupported(stream))
        return AudioFormat::OggOpus;
    if (TagLib::Ogg::Speex::File::isSupported(stream))
        return AudioFormat::OggSpeex;
    if (TagLib::Ogg::FLAC::File::isSupported(stream))
        return AudioFormat::OggFlac;
    // Unknown makes newFile return null, so an Ogg stream of another kind is refused by
    // openAudioFile.
    return AudioFormat::Unknown;
}

// The caller owns the returned object, while the stream stays the caller's own and is used by the
// object for as long as it lives. A format without a class here gives null.
TagLib::File *newFile(AudioFormat format, TagLib::IOStream *stream, bool props)
{
    const auto style = TagLib::AudioProperties::Average;
    // A factory shared by the whole process, which must not be deleted here.
    auto *frames = TagLib::ID3v2::FrameFactory::instance();
    switch (format) {
    case AudioFormat::Mpeg:
        return new TagLib::MPEG::File(stream, frames, props, style);
    case AudioFormat::Flac:
        return new TagLib::FLAC::File(stream, frames, props, style);
    case AudioFormat::OggVorbis:
        return new TagLib::Ogg::Vorbis::File(stream, props, style);
    case AudioFormat::OggOpus:
        return new TagLib::Ogg::Opus::File(stream, props, style);
    case AudioFormat::OggSpeex:
        return new TagLib::Ogg::Speex::File(stream, props, style);
    case AudioFormat::OggFlac:
        return new TagLib::Ogg::FLAC::File(stream, props, style);
    case AudioFormat::Mp4:
        return new TagLib::MP4::File(stream, props, style);
    case AudioFormat::Wav:
        return new TagLib::RIFF::WAV::File(stream, props, style);
    case AudioFormat::Aiff:
        return new TagLib::RIFF::AIFF::File(stream, props, style);
    case AudioFormat::Ape:
        return new TagLib::APE::File(stream, props, style);
    case AudioFormat::WavPack:
        return new TagLib::WavPack::File(stream, props, style);
    case AudioFormat::Musepack:
        return new TagLib::MPC::File(stream, props, style);
    case AudioFormat::Asf:
        return new TagLib::ASF::File(stream, props, style);
    case AudioFormat::TrueAudio:
        return new TagLib::TrueAudio::File(stream, frames, props, style);
    case AudioFormat::Mod:
        return new TagLib::Mod::File(stream, props, style);
    case AudioFormat::S3m:
        return new TagLib::S3M::File(stream, props, style);
    case AudioFormat::It:
        return new TagLib::IT::File(stream, props, style);
    case AudioFormat::Xm:
        return new TagLib::XM::File(stream, props, style);
    // openAudioFile has already replaced Ogg by a concrete kind or Unknown, so a generic Ogg value
    // has no class of its own to build.
    case AudioFormat::Ogg:
    case AudioFormat::Unknown:
        break;
    }
    return nullptr;
}
}

AudioFormat formatForMimeType(const QString &mimeType)
{
    // The comparison is case sensitive and ignores no parameters: "Audio/FLAC" does not match a
    // row "audio/flac", nor does "audio/flac; x=1".
    const QByteArray name = mimeType.toLatin1();
    const auto found = std::find_if(std::begin(mimeFormats), std::end(mimeFormats), [&name](const MimeFormat &entry) {
        return name == entry.mimeType;
    });
    return found == std::end(mimeFormats) ? AudioFormat::Unknown : found->format;
}

std::unique_ptr<TagLib::File> openAudioFile(AudioFormat format, TagLib::IOStream *stream, bool readProperties)
{
    if (!stream || !stream->isOpen())
        return nullptr;
    // Must come before newFile, which has no class for the generic value.
    if (format == AudioFormat::Ogg)
        format = oggKind(stream);
    // TagLib walks nested atoms and frames by recursion: a file nested too deep
    // would overflow the stack inside it.
    if (!withinNestingLimits(format, stream))
        return nullptr;
    // The check above leaves the stream cleared and at its start, ready for the parser. Ownership
    // is taken at once, so a file that fails the validity test below is deleted on return.
    std::unique_ptr<TagLib::File> file(newFile(format, stream, readProperties));
    if (!file || !file->isValid())
        return nullptr;
    return file;
}

// The tag belongs to the file and dies with it. Testing hasID3v2Tag first matters because TagLib's
// accessors can hand out an empty tag object for a file that has none. A null file fails each cast
// and gives null.
TagLib::ID3v2::Tag *id3v2TagOf(TagLib::File *file)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
        return mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr;
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file))
        return wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr;
    // The ID3v2 tag is the main tag of an AIFF file, so tag() already has the right type.
    if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file))
        return aiff->hasID3v2Tag() ? aiff->tag() : nullptr;
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file))
        return flac->hasID3v2Tag() ? flac->ID3v2Tag() : nullptr;
    if (auto *tta = dynamic_cast<TagLib::TrueAudio::File *>(file))
        return tta->hasID3v2Tag() ? tta->ID3v2Tag() : nullptr;
    return nullptr;
}

// Same ownership and presence test as id3v2TagOf. An MP3 can carry both tags, in which case both
// functions return one for the same file.
TagLib::APE::Tag *apeTagOf(TagLib::File *file)
{
    if (auto *ape = dynamic_cast<TagLib::APE::File *>(file))
        return ape->hasAPETag() ? ape->APETag() : nullptr;
    if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(file))
        return wavPack->hasAPETag() ? wavPack->APETag() : nullptr;
    if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file))
        return mpc->hasAPETag() ? mpc->APETag() : nullptr;
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
        return mpeg->hasAPETag() ? mpeg->APETag() : nullptr;
    return nullptr;
}
}
}
