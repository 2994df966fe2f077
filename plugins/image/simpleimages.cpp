#include "simpleimages_p.h"

#include <QtEndian>

#include <algorithm>
#include <climits>

namespace Velmora
{
namespace ImageMetadataReading
{
namespace
{
quint16 le16(const QByteArray &data, qint64 at)
{
    return at >= 0 && at + 2 <= data.size() ? qFromLittleEndian<quint16>(data.constData() + at) : 0;
}

quint32 le32(const QByteArray &data, qint64 at)
{
    return at >= 0 && at + 4 <= data.size() ? qFromLittleEndian<quint32>(data.constData() + at) : 0;
}

quint8 byteAt(const QByteArray &data, qint64 at)
{
    return at >= 0 && at < data.size() ? quint8(data.at(int(at))) : 0;
}

// GIF: a header, the logical screen (the picture's size) and its colour table,
// then blocks: extensions (0x21, a label and data sub-blocks), images (0x2c) and
// the trailer (0x3b). Each step moves forward, so the walk ends within the data.
constexpr quint8 GifExtension = 0x21, GifImage = 0x2c;
constexpr quint8 GifComment = 0xfe, GifApplication = 0xff;

qint64 colourTableSize(quint8 flags)
{
    return (flags & 0x80) ? 3 * (qint64(2) << (flags & 0x07)) : 0;
}

// The data sub-blocks from @p at (a length byte, then as many bytes), up to and
// past their empty terminator; appends their bytes to @p into when given, as
// long as it holds fewer than MaxImageComment.
qint64 skipSubBlocks(const QByteArray &data, qint64 at, QByteArray *into = nullptr)
{
    while (at < data.size()) {
        const quint8 length = byteAt(data, at);
        if (length == 0) {
            return at + 1;
        }
        if (into && into->size() < MaxImageComment) {
            into->append(data.mid(int(at) + 1, qMin<int>(length, MaxImageComment - into->size())));
        }
        at += 1 + length;
    }
    return at;
}

// XMP is kept in an application extension named "XMP DataXMP" as raw bytes,
// not cut into sub-blocks, ended by a "magic trailer" of 257 bytes counting
// down from 0xff, so that a reader walking sub-blocks through the packet lands on
// the terminator.
QByteArray gifXmpPacket(const QByteArray &data, qint64 from)
{
    static const QByteArray trailerStart = QByteArray::fromHex("01fffefdfcfbfaf9");
    const int end = data.indexOf(trailerStart, int(from));
    return end < 0 ? QByteArray() : data.mid(int(from), end - int(from));
}

bool readGif(const QByteArray &data, ImageMetadata &md)
{
    if (data.size() < 13) {
        return false;
    }
    md.width = le16(data, 6);
    md.height = le16(data, 8);
    QByteArray comment;
    QByteArray xmp;
    bool xmpSeen = false;
    qint64 at = 13 + colourTableSize(byteAt(data, 10));
    while (at < data.size()) {
        const quint8 block = byteAt(data, at);
        if (block == GifExtension) {
            const quint8 label = byteAt(data, at + 1);
            at += 2;
            if (label == GifComment) {
                if (!comment.isEmpty() && comment.size() < MaxImageComment) {
                    comment += '\n';
                }
                at = skipSubBlocks(data, at, &comment);
                continue;
            }
            if (label == GifApplication && !xmpSeen && data.mid(int(at), 12) == "\x0bXMP DataXMP") {
                xmp = gifXmpPacket(data, at + 12); // the first packet only: each search may run to the end
                xmpSeen = true;
            }
            at = skipSubBlocks(data, at);
        } else if (block == GifImage) {
            // The image descriptor, its colour table, the LZW code size, the image data.
            at += 10 + colourTableSize(byteAt(data, at + 9)) + 1;
            at = skipSubBlocks(data, at);
        } else {
            break; // the trailer (0x3b), or bytes that are no block
        }
    }
    md.comment = decodeText(comment.left(MaxImageComment).toStdString());
    if (!xmp.isEmpty() && size_t(xmp.size()) <= MaxMetadataBlock && xmlWithinLimits(xmp, 0)) {
        Exiv2::XmpParser::decode(md.xmp, xmp.toStdString());
    }
    return md.width > 0 && md.height > 0;
}

// BMP: "BM", the file header, then a DIB header whose length tells its kind: the
// OS/2 1.x core header has 16-bit sizes, every later one signed 32-bit sizes,
// a negative height meaning rows stored top-down.
bool readBmp(const QByteArray &data, ImageMetadata &md)
{
    const quint32 header = le32(data, 14);
    if (header == 12) {
        md.width = le16(data, 18);
        md.height = le16(data, 20);
    } else if (header >= 16 && header <= 124) {
        const qint32 width = qint32(le32(data, 18));
        const qint32 height = qint32(le32(data, 22));
        if (height == INT_MIN || data.size() < 26) {
            return false;
        }
        md.width = width;
        md.height = height < 0 ? -height : height;
    } else {
        return false;
    }
    return md.width > 0 && md.height > 0;
}

bool isBmp(const QByteArray &data)
{
    const quint32 header = le32(data, 14);
    return data.startsWith("BM")
        && (header == 12 || header == 16 || header == 40 || header == 52 || header == 56 || header == 64
            || header == 108 || header == 124);
}

// TGA: an 18-byte header (the length of an image ID, the colour map, the image
// type and the size), then the image ID, which programs fill with a comment.
bool isTgaHeader(const QByteArray &data)
{
    static const QList<quint8> imageTypes = {1, 2, 3, 9, 10, 11};
    static const QList<quint8> depths = {8, 15, 16, 24, 32};
    return data.size() >= 18 && byteAt(data, 1) <= 1 && imageTypes.contains(byteAt(data, 2))
        && depths.contains(byteAt(data, 16));
}

// Some programs keep binary data in the image ID: only text is a comment.
bool isText(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
        const uchar u = uchar(c);
        return u >= 0x20 || u == '\t' || u == '\n' || u == '\r' || u == 0;
    });
}

bool readTga(const QByteArray &data, ImageMetadata &md)
{
    if (!isTgaHeader(data)) {
        return false;
    }
    md.width = le16(data, 12);
    md.height = le16(data, 14);
    const QByteArray id = data.mid(18, byteAt(data, 0));
    if (isText(id)) {
        md.comment = decodeText(id.toStdString());
    }
    return md.width > 0 && md.height > 0;
}

// ICO and CUR: a directory of images, 16 bytes each, whose size bytes say 0 for
// 256; an image stored as PNG has its real size in its IHDR chunk.
constexpr int IconDirectory = 6, IconEntry = 16;

bool isIcon(const QByteArray &data)
{
    const quint16 type = le16(data, 2);
    return data.size() >= IconDirectory + IconEntry && le16(data, 0) == 0 && (type == 1 || type == 2)
        && le16(data, 4) > 0;
}

bool readIcon(const QByteArray &data, ImageMetadata &md)
{
    const int count = le16(data, 4);
    qint64 largest = 0;
    for (int i = 0; i < count && IconDirectory + IconEntry * (i + 1) <= data.size(); ++i) {
        const qint64 entry = IconDirectory + IconEntry * i;
        const quint32 size = le32(data, entry + 8);
        const quint32 offset = le32(data, entry + 12);
        if (size == 0 || qint64(offset) + size > data.size()) {
            continue; // the image lies beyond the file
        }
        int width = byteAt(data, entry) ? byteAt(data, entry) : 256;
        int height = byteAt(data, entry + 1) ? byteAt(data, entry + 1) : 256;
        if (data.mid(int(offset), 8) == QByteArray("\x89PNG\r\n\x1a\n", 8) && size >= 24) {
            width = int(qMin<quint32>(qFromBigEndian<quint32>(data.constData() + offset + 16), INT_MAX));
            height = int(qMin<quint32>(qFromBigEndian<quint32>(data.constData() + offset + 20), INT_MAX));
        }
        if (width > 0 && height > 0 && qint64(width) * height > largest) {
            largest = qint64(width) * height;
            md.width = width;
            md.height = height;
        }
    }
    return largest > 0;
}
}

SimpleFormat simpleFormatOf(const QByteArray &data, const QString &mimeType)
{
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a")) {
        return SimpleFormat::Gif;
    }
    if (isBmp(data)) {
        return SimpleFormat::Bmp;
    }
    // TGA first: its header may start with the bytes of an icon directory.
    if (mimeType == QLatin1String("image/x-tga") && isTgaHeader(data)) {
        return SimpleFormat::Tga;
    }
    if (isIcon(data)) {
        return SimpleFormat::Icon;
    }
    return SimpleFormat::None;
}

bool readSimpleFormat(SimpleFormat format, const QByteArray &data, ImageMetadata &md)
{
    switch (format) {
    case SimpleFormat::Gif:
        return readGif(data, md);
    case SimpleFormat::Bmp:
        return readBmp(data, md);
    case SimpleFormat::Tga:
        return readTga(data, md);
    case SimpleFormat::Icon:
        return readIcon(data, md);
    case SimpleFormat::None:
        break;
    }
    return false;
}
}
}
