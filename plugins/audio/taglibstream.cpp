// What the stream itself says beyond TagLib's audio properties: the program that
// encoded it and a bit rate as exact as the headers allow.

#include "taglibstream_p.h"
#include "taglibtags_p.h"

#include <taglib/flacfile.h>
#include <taglib/infotag.h>
#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/oggfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace Velmora
{
namespace AudioTags
{
namespace
{
// What the tags say: ID3v2 TSSE (TagLib's "ENCODING"), the ENCODER comment of
// Vorbis, Opus and FLAC, MP4 "\251too", RIFF INFO ISFT, the tracker that saved a module.
QString encoderFromTags(TagLib::File *file)
{
    const TagLib::PropertyMap map = file->properties();
    for (const char *key : {"ENCODING", "ENCODER", "TRACKERNAME"}) {
        const auto it = map.find(key);
        if (it != map.end() && !it->second.isEmpty()) {
            const QString text = toQString(it->second.front()).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    // TagLib files the MP4 atom under "ENCODEDBY", the ID3v2 name of the person who encoded.
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        const TagLib::MP4::ItemMap items = mp4->hasMP4Tag() ? mp4->tag()->itemMap() : TagLib::MP4::ItemMap();
        const auto it = items.find("\251too");
        return it == items.end() || it->second.toStringList().isEmpty()
            ? QString()
            : toQString(it->second.toStringList().front()).trimmed();
    }
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        if (wav->hasInfoTag())
            return toQString(wav->InfoTag()->fieldText("ISFT")).trimmed();
    }
    return QString();
}

// The vendor string every Xiph comment starts with names the encoding library.
QString xiphVendor(TagLib::File *file)
{
    TagLib::Ogg::XiphComment *comment = nullptr;
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file))
        comment = flac->hasXiphComment() ? flac->xiphComment() : nullptr;
    else if (dynamic_cast<TagLib::Ogg::File *>(file))
        comment = dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag());
    return comment ? toQString(comment->vendorID()).trimmed() : QString();
}

// LAME and the encoders built on it write a nine-character version ("LAME3.100",
// "Lavc60.31") after the Xing or Info header of the first frame.
QString lameEncoder(TagLib::MPEG::File *file)
{
    const long offset = file->firstFrameOffset();
    if (offset < 0)
        return QString();
    file->seek(offset);
    const TagLib::ByteVector frame = file->readBlock(4 + 32 + 120 + 9);
    if (frame.size() < 4 || uchar(frame[0]) != 0xff)
        return QString();
    const bool mpeg1 = ((uchar(frame[1]) >> 3) & 3) == 3;
    const bool mono = ((uchar(frame[2 + 1]) >> 6) & 3) == 3;
    const int xing = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    const TagLib::ByteVector id = frame.mid(xing, 4);
    if (id != "Xing" && id != "Info")
        return QString();
    const uint flags = frame.mid(xing + 4, 4).toUInt(true);
    // Frame count, byte count, table of contents and quality, each present by its flag.
    const int version = xing + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0)
        + ((flags & 8) ? 4 : 0);
    const TagLib::ByteVector name = frame.mid(version, 9);
    if (name.size() != 9)
        return QString();
    for (const char c : name) {
        if (uchar(c) < 0x20 || uchar(c) > 0x7e)
            return QString();
    }
    return QString::fromLatin1(name.data(), name.size()).trimmed();
}
}

QString encoderOf(TagLib::File *file)
{
    QString encoder = encoderFromTags(file);
    if (encoder.isEmpty())
        encoder = xiphVendor(file);
    if (encoder.isEmpty()) {
        if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
            encoder = lameEncoder(mpeg);
    }
    return encoder;
}

namespace
{
// The rate of PCM follows from its format, to the bit: what players and peers report.
int pcmBitRate(int format, int sampleRate, int channels, int bitsPerSample)
{
    const qint64 bits = qint64(sampleRate) * channels * bitsPerSample;
    const bool pcm = format == 1 || format == 3; // integer or floating-point samples
    return pcm && bits > 0 && bits <= std::numeric_limits<int>::max() ? int(bits) : 0;
}

// TagLib gives no properties for a WAV whose data chunk is cut short, although its
// format chunk is intact: the chunks are walked here, as far as the file goes.
StreamFigures waveHeaderFigures(TagLib::RIFF::WAV::File *file)
{
    constexpr int MaxChunks = 64;
    StreamFigures figures;
    long offset = 12;
    for (int n = 0; n < MaxChunks && offset + 8 <= file->length(); ++n) {
        file->seek(offset);
        const TagLib::ByteVector header = file->readBlock(8);
        if (header.size() != 8)
            break;
        const uint size = header.mid(4, 4).toUInt(false);
        if (header.mid(0, 4) == "fmt " && size >= 16) {
            const TagLib::ByteVector format = file->readBlock(16);
            if (format.size() != 16)
                break;
            figures.channels = format.toUShort(2U, false);
            figures.sampleRate = int(std::min(format.toUInt(4U, false), uint(std::numeric_limits<int>::max())));
            figures.bitRate = pcmBitRate(format.toUShort(0U, false), figures.sampleRate, figures.channels,
                                         format.toUShort(14U, false));
            break;
        }
        offset += 8 + long(size) + (size & 1);
    }
    return figures;
}

// LAME and FFmpeg mark a constant-rate MP3 with an "Info" header, from whose byte
// count TagLib works out a rate in whole kilobits that counts that frame and the
// padding too; the audio frames state the rate every peer reports.
int constantMpegBitRate(TagLib::MPEG::File *file)
{
    const long offset = file->firstFrameOffset();
    if (offset < 0) {
        return 0;
    }
    file->seek(offset);
    const TagLib::ByteVector frame = file->readBlock(4 + 32 + 4);
    if (frame.find("Info") < 0) {
        return 0;
    }
    // The Info frame itself may be coded at a higher rate, to hold its header: the
    // rate is read from the first audio frame after it.
    const TagLib::MPEG::Header info(file, offset, false);
    if (!info.isValid() || info.frameLength() <= 0) {
        return 0;
    }
    const TagLib::MPEG::Header audio(file, offset + info.frameLength(), false);
    return audio.isValid() && audio.bitrate() > 0 ? audio.bitrate() * 1000 : 0;
}

// TagLib gives a FLAC stream's rate in whole kilobits; the bytes after the last
// metadata block, over the exact length STREAMINFO states, give it to the bit,
// as other readers report it. The tags and pictures before it do not count.
int flacBitRate(TagLib::FLAC::File *file, int milliseconds)
{
    constexpr int MaxBlocks = 1024;
    long offset = file->find("fLaC");
    if (offset < 0 || milliseconds <= 0) {
        return 0;
    }
    offset += 4;
    for (int n = 0; n < MaxBlocks; ++n) {
        file->seek(offset);
        const TagLib::ByteVector header = file->readBlock(4);
        if (header.size() != 4) {
            return 0;
        }
        offset += 4 + long(header.toUInt(1U, 3U, true));
        if (uchar(header[0]) & 0x80) { // the last metadata block
            const qint64 audioBytes = qint64(file->length()) - offset - (file->hasID3v1Tag() ? 128 : 0);
            const qint64 bits = audioBytes * 8000 / milliseconds;
            return bits > 0 && bits <= std::numeric_limits<int>::max() ? int(bits) : 0;
        }
    }
    return 0;
}

// An MPEG-4 descriptor's length: up to four bytes of seven bits each.
std::optional<uint> descriptorLength(const TagLib::ByteVector &data, uint &pos)
{
    uint length = 0;
    for (int n = 0; n < 4 && pos < data.size(); ++n) {
        const uchar byte = uchar(data[pos++]);
        length = (length << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) {
            return length;
        }
    }
    return std::nullopt;
}

// The average rate that the encoder wrote into the esds box of a sample entry,
// which TagLib rounds to whole kilobits. 0 when there is none (or it is 0: VBR).
int esdsAverageBitRate(const TagLib::ByteVector &entry)
{
    const int esds = entry.find("esds");
    if (esds < 0) {
        return 0;
    }
    uint pos = uint(esds) + 4 + 4; // the box name, its version and flags
    if (pos >= entry.size() || uchar(entry[pos++]) != 0x03 || !descriptorLength(entry, pos)) {
        return 0;
    }
    if (pos + 3 > entry.size()) {
        return 0;
    }
    const uchar flags = uchar(entry[pos + 2]);
    pos += 3; // ES_ID and flags
    pos += (flags & 0x80) ? 2 : 0; // depends on another stream
    if ((flags & 0x40) && pos < entry.size()) {
        pos += 1 + uchar(entry[pos]); // URL
    }
    pos += (flags & 0x20) ? 2 : 0; // OCR stream
    if (pos >= entry.size() || uchar(entry[pos++]) != 0x04 || !descriptorLength(entry, pos)) {
        return 0;
    }
    pos += 1 + 1 + 3 + 4; // object type, stream type, buffer size, maximum rate
    if (pos + 4 > entry.size()) {
        return 0;
    }
    const uint average = entry.toUInt(pos, true);
    return average <= uint(std::numeric_limits<int>::max()) ? int(average) : 0;
}

int mp4BitRate(TagLib::MP4::File *file)
{
    constexpr long MaxSampleDescription = 64 * 1024;
    TagLib::MP4::Atoms atoms(file);
    TagLib::MP4::Atom *moov = atoms.find("moov");
    if (!moov) {
        return 0;
    }
    const TagLib::MP4::AtomList tracks = moov->findall("trak");
    for (TagLib::MP4::Atom *track : tracks) {
        TagLib::MP4::Atom *handler = track->find("mdia", "hdlr");
        TagLib::MP4::Atom *description = track->find("mdia", "minf", "stbl", "stsd");
        if (!handler || !description) {
            continue;
        }
        file->seek(handler->offset);
        if (file->readBlock(20).mid(16, 4) != "soun") {
            continue;
        }
        file->seek(description->offset);
        return esdsAverageBitRate(file->readBlock(std::min(description->length, MaxSampleDescription)));
    }
    return 0;
}

int bitRateOf(TagLib::File *file, const TagLib::AudioProperties *properties)
{
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        if (const int bits = mp4BitRate(mp4))
            return bits;
    }
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        if (const int bits = flacBitRate(flac, properties->lengthInMilliseconds()))
            return bits;
    }
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        if (const int bits = constantMpegBitRate(mpeg))
            return bits;
    }

    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        const auto *pcm = wav->audioProperties();
        if (const int bits = pcmBitRate(pcm->format(), pcm->sampleRate(), pcm->channels(), pcm->bitsPerSample()))
            return bits;
    }
    // Vorbis states its nominal rate; TagLib's average leaves out the pages' overhead
    // and so matches neither what the header says nor what the whole file takes.
    // (The whole file's average is no stream figure: it changes with the tags.)
    if (auto *vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(file)) {
        const int nominal = vorbis->audioProperties()->bitrateNominal();
        if (nominal > 0)
            return nominal;
    }
    // TagLib counts kilobits (of 1000 bits) per second; a rate whose bits per second do not
    // fit the property's type comes from a damaged header and is not reported.
    const int kilobits = properties->bitrate();
    return kilobits > 0 && kilobits <= std::numeric_limits<int>::max() / 1000 ? kilobits * 1000 : 0;
}
}

StreamFigures streamFiguresOf(TagLib::File *file)
{
    const TagLib::AudioProperties *properties = file->audioProperties();
    StreamFigures figures;
    if (properties) {
        // Damaged headers can give any value at all; the arithmetic must not overflow on them.
        const int milliseconds = properties->lengthInMilliseconds();
        // Rounded to whole seconds, but a sound of a few milliseconds lasts 1 s, not none.
        figures.durationSeconds = milliseconds > 0 ? std::max(int((qint64(milliseconds) + 500) / 1000), 1) : 0;
        figures.bitRate = bitRateOf(file, properties);
        figures.sampleRate = std::max(properties->sampleRate(), 0);
        figures.channels = std::max(properties->channels(), 0);
    }
    auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file);
    if (wav && figures.sampleRate == 0)
        figures = waveHeaderFigures(wav);
    return figures;
}
}
}
