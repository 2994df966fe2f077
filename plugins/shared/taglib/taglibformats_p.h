#ifndef VELMORA_TAGLIBFORMATS_P_H
#define VELMORA_TAGLIBFORMATS_P_H

#include <QString>
#include <QStringList>

#include <memory>

namespace TagLib
{
class File;
class IOStream;
namespace APE
{
class Tag;
}
namespace ID3v2
{
class Tag;
}
}

namespace Velmora
{
namespace AudioTags
{
/// The TagLib file class that reads a MIME type.
enum class AudioFormat {
    Unknown,
    Mpeg,
    Flac,
    OggVorbis,
    OggOpus,
    OggSpeex,
    OggFlac,
    Ogg, ///< any of the Ogg kinds, told apart by content
    Mp4,
    Wav,
    Aiff,
    Ape,
    WavPack,
    Musepack,
    Asf,
    TrueAudio,
    Mod, ///< ProTracker and its kin
    S3m, ///< Scream Tracker 3
    It, ///< Impulse Tracker
    Xm, ///< FastTracker 2
};

/// The format of an exact MIME type name; Unknown for types not listed.
AudioFormat formatForMimeType(const QString &mimeType);

/**
 * Opens @p stream as @p format, reading the audio properties in TagLib's average
 * style (headers only, no decoding) when @p readProperties is set. The stream is
 * not owned and must outlive the file. Null when the stream does not hold a
 * readable file of that format.
 */
std::unique_ptr<TagLib::File> openAudioFile(AudioFormat format, TagLib::IOStream *stream, bool readProperties);

/// The ID3v2 tag that @p file carries (MP3, WAV, AIFF, FLAC), or null. Never creates one.
TagLib::ID3v2::Tag *id3v2TagOf(TagLib::File *file);
/// The APEv2 tag that @p file carries (APE, WavPack, Musepack, MP3), or null. Never creates one.
TagLib::APE::Tag *apeTagOf(TagLib::File *file);
}
}

#endif
