#include "prescan_p.h"

#include "containertext_p.h"
#include "imagemetadata_p.h"

#include <QSet>
#include <QtEndian>

#include <vector>

namespace Velmora
{
namespace ImageMetadataReading
{
namespace
{
constexpr int MaxChunks = 4096;
// EXIF blocks looked at inside one file.
constexpr int MaxExifBlocks = 8;
// IFD pointers followed in one structure, repeats included.
constexpr int MaxIfdPointers = 64 * 1024;

// The text of a "Raw profile type" chunk: a line feed, the profile name, its
// length, then the profile in hexadecimal digits broken into lines.
QByteArray rawProfile(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    const int name = trimmed.indexOf('\n');
    const int length = name < 0 ? -1 : trimmed.indexOf('\n', name + 1);
    return length < 0 ? QByteArray() : QByteArray::fromHex(trimmed.mid(length + 1));
}

// A text chunk's text as exiv2 reads it: inflated when compressed (false when
// that fails or exceeds MaxMetadataBlock), and null when uncompressed (the
// plain scan of the whole file sees those).
bool chunkText(const QByteArray &type, const QByteArray &data, QByteArray *text)
{
    const int nul = data.indexOf('\0');
    if (nul < 0) {
        return true;
    }
    int compressed = -1;
    if (type == "zTXt") {
        compressed = nul + 2; // keyword, NUL, method
    } else if (type == "iTXt" && data.size() > nul + 2 && data.at(nul + 1) == 1) {
        const int language = data.indexOf('\0', nul + 3);
        const int translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
        compressed = translated < 0 ? -1 : translated + 1;
    }
    if (compressed < 0 || compressed > data.size()) {
        if (type != "tEXt" || !data.startsWith("Raw profile type")) {
            return true;
        }
        *text = data.mid(nul + 1);
    } else if (!inflateBounded(data.mid(compressed), MaxMetadataBlock, text)) {
        return false;
    }
    if (data.startsWith("Raw profile type")) {
        *text = rawProfile(*text);
    }
    return true;
}

quint32 tiffWord(const QByteArray &data, qint64 at, bool bigEndian)
{
    if (at < 0 || at + 4 > data.size()) {
        return 0;
    }
    const char *p = data.constData() + at;
    return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}

quint16 tiffShort(const QByteArray &data, qint64 at, bool bigEndian)
{
    if (at < 0 || at + 2 > data.size()) {
        return 0;
    }
    const char *p = data.constData() + at;
    return bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
}

bool isIfdPointer(quint16 tag, quint16 type)
{
    constexpr quint16 SubIfds = 0x014a, ExifIfd = 0x8769, GpsIfd = 0x8825, InteroperabilityIfd = 0xa005;
    constexpr quint16 IfdType = 13;
    return type == IfdType || tag == SubIfds || tag == ExifIfd || tag == GpsIfd || tag == InteroperabilityIfd;
}

/**
 * Walks the IFDs of the TIFF structure that starts at @p base in @p data, each
 * once, without recursion: false when they nest deeper than MaxIfdDepth or
 * number more than MaxIfds.
 */
bool ifdsWithinLimits(const QByteArray &data, qint64 base)
{
    const QByteArray order = data.mid(int(base), 2);
    const bool bigEndian = order == "MM";
    if (!bigEndian && order != "II") {
        return true;
    }
    struct Pending {
        quint32 offset;
        int depth;
    };
    std::vector<Pending> pending{{tiffWord(data, base + 4, bigEndian), 0}};
    QSet<quint32> seen;
    int pointers = 0;
    while (!pending.empty()) {
        const Pending ifd = pending.back();
        pending.pop_back();
        const qint64 at = base + ifd.offset;
        if (ifd.offset == 0 || at + 2 > data.size() || seen.contains(ifd.offset)) {
            continue;
        }
        seen.insert(ifd.offset);
        if (ifd.depth > MaxIfdDepth || seen.size() > MaxIfds) {
            return false;
        }
        const quint16 entries = tiffShort(data, at, bigEndian);
        for (quint16 i = 0; i < entries && at + 2 + 12 * (i + 1) <= data.size(); ++i) {
            const qint64 entry = at + 2 + 12 * i;
            const quint16 tag = tiffShort(data, entry, bigEndian);
            const quint16 type = tiffShort(data, entry + 2, bigEndian);
            if (!isIfdPointer(tag, type)) {
                continue;
            }
            // One pointer fits the entry; several lie where it points.
            const quint32 count = qMin<quint32>(tiffWord(data, entry + 4, bigEndian), MaxIfds + 1);
            const qint64 values = count <= 1 ? entry + 8 : base + tiffWord(data, entry + 8, bigEndian);
            for (quint32 k = 0; k < count; ++k) {
                if (++pointers > MaxIfdPointers) {
                    return false;
                }
                pending.push_back({tiffWord(data, values + 4 * k, bigEndian), ifd.depth + 1});
            }
        }
        pending.push_back({tiffWord(data, at + 2 + 12 * qint64(entries), bigEndian), ifd.depth});
    }
    return true;
}
}

bool pngTextWithinLimits(const QByteArray &data)
{
    if (!data.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) {
        return true;
    }
    qint64 at = 8;
    for (int n = 0; n < MaxChunks && at + 8 <= data.size(); ++n) {
        const quint32 length = qFromBigEndian<quint32>(data.constData() + at);
        const QByteArray type = data.mid(int(at) + 4, 4);
        if (type == "IEND" || at + 8 + qint64(length) > data.size()) {
            break;
        }
        if (type == "eXIf" && !ifdsWithinLimits(data.mid(int(at) + 8, int(length)), 0)) {
            return false;
        }
        if (type == "zTXt" || type == "iTXt" || type == "tEXt") {
            QByteArray text;
            if (!chunkText(type, data.mid(int(at) + 8, int(length)), &text)
                || !xmpWithinLimits(text.constData(), size_t(text.size())) || !tiffWithinLimits(text)) {
                return false;
            }
        }
        at += 12 + qint64(length);
    }
    return true;
}

bool ciffWithinLimits(const QByteArray &data)
{
    // The byte order, the header's length, then "HEAPCCDR"; the root heap fills the rest.
    const bool bigEndian = data.startsWith("MM");
    if ((!bigEndian && !data.startsWith("II")) || data.mid(6, 8) != "HEAPCCDR") {
        return true;
    }
    struct Heap {
        qint64 start;
        qint64 size;
        int depth;
    };
    const qint64 header = tiffWord(data, 2, bigEndian);
    std::vector<Heap> pending{{header, data.size() - header, 0}};
    int heaps = 0;
    int records = 0;
    while (!pending.empty()) {
        const Heap heap = pending.back();
        pending.pop_back();
        // A heap ends with the offset of its directory: a count, then 10-byte records.
        if (heap.start < 0 || heap.size < 6 || heap.start + heap.size > data.size()) {
            continue;
        }
        if (heap.depth > MaxCiffDepth || ++heaps > MaxIfds) {
            return false;
        }
        const qint64 end = heap.start + heap.size;
        const qint64 directory = heap.start + tiffWord(data, end - 4, bigEndian);
        const quint16 count = tiffShort(data, directory, bigEndian);
        for (qint64 entry = directory + 2, n = 0; n < count && entry + 10 <= end - 4; entry += 10, ++n) {
            // Bits 11 to 13 of the tag give its kind: 0x2800 and 0x3000 are heaps.
            const quint16 kind = tiffShort(data, entry, bigEndian) & 0x3800;
            if (kind != 0x2800 && kind != 0x3000) {
                continue;
            }
            if (++records > MaxIfdPointers) {
                return false;
            }
            const qint64 size = tiffWord(data, entry + 2, bigEndian);
            pending.push_back({heap.start + tiffWord(data, entry + 6, bigEndian), size, heap.depth + 1});
        }
    }
    return true;
}

bool tiffWithinLimits(const QByteArray &data)
{
    // A TIFF-based file (ORF and RW2 mark their header with other magic).
    const QByteArray head = data.left(4);
    if (head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4) || head == "IIRO" || head == "MMOR"
        || head == QByteArray("IIU\0", 4)) {
        if (!ifdsWithinLimits(data, 0)) {
            return false;
        }
    }
    // EXIF blocks of other containers, and raw profiles.
    int blocks = 0;
    for (int at = data.indexOf(QByteArray("Exif\0\0", 6)); at >= 0 && blocks < MaxExifBlocks;
         at = data.indexOf(QByteArray("Exif\0\0", 6), at + 6), ++blocks) {
        if (!ifdsWithinLimits(data, at + 6)) {
            return false;
        }
    }
    return true;
}
}
}
