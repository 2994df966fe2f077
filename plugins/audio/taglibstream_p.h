// What the audio extractor reads from the stream beyond TagLib's audio properties.

#ifndef VELMORA_TAGLIBSTREAM_P_H
#define VELMORA_TAGLIBSTREAM_P_H

#include <QString>

namespace TagLib
{
class File;
}

namespace Velmora
{
namespace AudioTags
{
/// The program or library that encoded @p file: the tags' encoder field, RIFF ISFT,
/// the Xiph vendor string, or the LAME header of an MP3; empty when none names it.
/// Moves the file's read position.
QString encoderOf(TagLib::File *file);

/// The figures of a stream; 0 for each that is unknown.
struct StreamFigures {
    int durationSeconds = 0;
    int bitRate = 0; ///< bits per second: exact for PCM, nominal for Vorbis, else TagLib's average
    int sampleRate = 0;
    int channels = 0;
};

/// The figures of @p file, from TagLib's audio properties or, for a WAV whose
/// data is cut short, from its format chunk. Moves the file's read position.
StreamFigures streamFiguresOf(TagLib::File *file);

}
}

#endif
