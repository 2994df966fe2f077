#include "taglibguard_p.h"

#include <taglib/tiostream.h>

#include <QVector>

namespace Velmora
{
namespace AudioTags
{
namespace
{
using Offset = long long;

struct Range {
    Offset begin;
    Offset end;
    int depth;
};

TagLib::ByteVector readAt(TagLib::IOStream *stream, Offset offset, unsigned int length)
{
    stream->seek(long(offset));
    return stream->readBlock(length);
}

Offset streamLength(TagLib::IOStream *stream)
{
    return stream->length();
}

// TagLib's MP4 reader descends into these atoms, and builds every atom of the file.
bool isMp4Container(const TagLib::ByteVector &name)
{
    static const char *const containers[] = {"moov", "udta", "mdia", "meta", "ilst", "stbl", "minf", "moof", "traf", "trak", "stsd"};
    for (const char *container : containers) {
        if (name == container) {
            return true;
        }
    }
    return false;
}

// Where the children of a container begin: "meta" has a version and flags unless a
// handler follows at once (QuickTime's form), "stsd" a version and an entry count.
Offset mp4ChildrenStart(TagLib::IOStream *stream, const TagLib::ByteVector &name, Offset afterHeader)
{
    if (name == "meta") {
        return readAt(stream, afterHeader, 8).mid(4, 4) == "hdlr" ? afterHeader : afterHeader + 4;
    }
    return name == "stsd" ? afterHeader + 8 : afterHeader;
}

// The atom walk of TagLib's MP4 reader, with a stack instead of recursion.
bool mp4WithinLimits(TagLib::IOStream *stream)
{
    const Offset fileLength = streamLength(stream);
    QVector<Range> pending{{0, fileLength, 0}};
    int atoms = 0;
    while (!pending.isEmpty()) {
        const Range range = pending.takeLast();
        Offset position = range.begin;
        while (position + 8 <= range.end || (range.depth > 0 && position < range.end)) {
            const TagLib::ByteVector header = readAt(stream, position, 8);
            if (header.size() != 8 || ++atoms > MaxAtoms) {
                return header.size() != 8;
            }
            long long length = header.toUInt(0U, true);
            Offset headerLength = 8;
            if (length == 0) {
                length = fileLength - position; // the last atom, to the end of the file
            } else if (length == 1) {
                length = readAt(stream, position + 8, 8).toLongLong(true);
                headerLength = 16;
            }
            if (length < 8) {
                break; // TagLib gives up on the rest of the file here
            }
            // Past the end, TagLib reads children until the file ends: so does the walk.
            length = qMin<long long>(length, fileLength - position + 8);
            const TagLib::ByteVector name = header.mid(4, 4);
            if (isMp4Container(name)) {
                if (range.depth + 1 > MaxNesting) {
                    return false;
                }
                pending.append({mp4ChildrenStart(stream, name, position + headerLength), position + length, range.depth + 1});
            }
            position += length;
        }
    }
    return true;
}

unsigned int syncSafe(const TagLib::ByteVector &bytes, unsigned int at)
{
    unsigned int value = 0;
    for (unsigned int i = 0; i < 4; ++i) {
        value = (value << 7) | (static_cast<unsigned char>(bytes[at + i]) & 0x7F);
    }
    return value;
}

// Where the embedded frames of a CHAP or CTOC frame begin within @p frame, or -1.
int embeddedFramesStart(const TagLib::ByteVector &frame, const TagLib::ByteVector &id)
{
    int at = frame.find(TagLib::ByteVector(1, '\0'));
    if (at < 0) {
        return -1;
    }
    ++at; // past the element identifier
    if (id == "CHAP") {
        return at + 16 <= int(frame.size()) ? at + 16 : -1;
    }
    if (at + 2 > int(frame.size())) {
        return -1;
    }
    const int children = static_cast<unsigned char>(frame[at + 1]);
    at += 2; // flags and entry count
    for (int i = 0; i < children && at >= 0; ++i) {
        at = frame.find(TagLib::ByteVector(1, '\0'), at);
        at = at < 0 ? -1 : at + 1;
    }
    return at;
}

// The frames of one ID3v2 tag (its body, after the header): CHAP and CTOC frames
// hold frames of their own, which TagLib reads by recursion.
bool id3v2BodyWithinLimits(const TagLib::ByteVector &body, unsigned int version)
{
    const unsigned int headerSize = version < 3 ? 6 : 10;
    QVector<Range> pending{{0, Offset(body.size()), 0}};
    while (!pending.isEmpty()) {
        const Range range = pending.takeLast();
        Offset position = range.begin;
        while (position + headerSize <= range.end) {
            const TagLib::ByteVector id = body.mid(unsigned(position), version < 3 ? 3 : 4);
            if (id.isEmpty() || id[0] == '\0') {
                break; // padding
            }
            const unsigned int size = version < 3 ? body.mid(unsigned(position) + 3, 3).toUInt(true)
                : version == 3 ? body.toUInt(unsigned(position) + 4, true) : syncSafe(body, unsigned(position) + 4);
            const Offset frameEnd = position + headerSize + size;
            if (size == 0 || frameEnd > range.end) {
                break;
            }
            if (id == "CHAP" || id == "CTOC") {
                const TagLib::ByteVector frame = body.mid(unsigned(position + headerSize), size);
                const int start = embeddedFramesStart(frame, id);
                if (start >= 0) {
                    if (range.depth + 1 > MaxNesting) {
                        return false;
                    }
                    pending.append({position + headerSize + start, frameEnd, range.depth + 1});
                }
            }
            position = frameEnd;
        }
    }
    return true;
}

// The ID3v2 tag starting at @p offset, if any.
bool id3v2WithinLimits(TagLib::IOStream *stream, Offset offset)
{
    const TagLib::ByteVector header = readAt(stream, offset, 10);
    if (header.size() != 10 || !header.startsWith("ID3") || header[3] < 2 || header[3] > 4) {
        return true;
    }
    const unsigned int version = static_cast<unsigned char>(header[3]);
    const unsigned char flags = static_cast<unsigned char>(header[5]);
    TagLib::ByteVector body = readAt(stream, offset + 10, syncSafe(header, 6));
    if ((flags & 0x80) && version <= 3) {
        body.replace(TagLib::ByteVector("\xff\x00", 2), TagLib::ByteVector("\xff", 1)); // whole-tag unsynchronisation
    }
    if ((flags & 0x40) && version >= 3 && body.size() >= 4) {
        const unsigned int extended = version == 3 ? body.toUInt(0U, true) + 4 : syncSafe(body, 0);
        body = body.mid(extended);
    }
    return id3v2BodyWithinLimits(body, version);
}

// RIFF (little-endian sizes) and AIFF (big-endian) keep an ID3v2 tag in a chunk of its own.
bool chunkTagsWithinLimits(TagLib::IOStream *stream, bool bigEndian)
{
    const Offset fileLength = streamLength(stream);
    Offset position = 12;
    for (int chunks = 0; position + 8 <= fileLength && chunks < MaxAtoms; ++chunks) {
        const TagLib::ByteVector header = readAt(stream, position, 8);
        if (header.size() != 8) {
            break;
        }
        const Offset size = header.toUInt(4U, bigEndian);
        const TagLib::ByteVector name = header.mid(0, 4);
        if ((name == "ID3 " || name == "id3 ") && !id3v2WithinLimits(stream, position + 8)) {
            return false;
        }
        position += 8 + size + (size & 1);
    }
    return true;
}

bool checkedWithinLimits(AudioFormat format, TagLib::IOStream *stream)
{
    switch (format) {
    case AudioFormat::Mp4:
        return mp4WithinLimits(stream);
    case AudioFormat::Wav:
        return chunkTagsWithinLimits(stream, false);
    case AudioFormat::Aiff:
        return chunkTagsWithinLimits(stream, true);
    default:
        // MP3, FLAC and the APE-tagged formats may start with an ID3v2 tag.
        return id3v2WithinLimits(stream, 0);
    }
}
}

bool withinNestingLimits(AudioFormat format, TagLib::IOStream *stream)
{
    const bool within = checkedWithinLimits(format, stream);
    stream->clear();
    stream->seek(0);
    return within;
}
}
}
