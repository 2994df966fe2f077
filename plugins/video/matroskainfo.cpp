/*
 * Finds the name of the program that wrote a Matroska file by walking the EBML elements at its
 * start. matroskaWritingApplication steps over the header, enters the segment and hands its Info
 * element to applicationIn. Both walk with readElement, which builds an element from two readVint
 * calls. Reading leaves the cursor pos at an element's data; the walker must then move it past
 * that data to reach the next sibling.
 */
#include "matroskainfo_p.h"

#include <cstdint>
#include <optional>

namespace VelmoraVideo
{
namespace
{
constexpr qint64 MaxHeaderBytes = MatroskaHeadSize;
constexpr int MaxElements = 512;

constexpr uint32_t EbmlHeaderId = 0x1A45DFA3;
constexpr uint32_t SegmentId = 0x18538067;
constexpr uint32_t InfoId = 0x1549A966;
constexpr uint32_t ClusterId = 0x1F43B675;
constexpr uint32_t WritingAppId = 0x5741;
constexpr uint32_t MuxingAppId = 0x4D80;

struct Element {
    uint32_t id = 0;
    qint64 size = -1; // -1: unknown, up to the end of the parent
    qint64 dataStart = 0;
};

// An EBML variable-length integer at @p pos: its length from the leading zero
// bits; @p keepMarker keeps the marker bit, as element IDs do.
std::optional<uint64_t> readVint(const QByteArray &bytes, qint64 &pos, bool keepMarker, int maxLength)
{
    if (pos >= bytes.size()) {
        return std::nullopt;
    }
    const auto first = uint8_t(bytes.at(int(pos)));
    int length = 1;
    // Testing length first ends the loop at maxLength + 1 when no marker bit is found.
    while (length <= maxLength && !(first & (0x80 >> (length - 1)))) {
        ++length;
    }
    if (length > maxLength || pos + length > bytes.size()) {
        return std::nullopt;
    }
    // For 0x40 0x02 the length is 2, the mask 0x3F clears the marker and the value becomes 2.
    uint64_t value = keepMarker ? first : first & (0xFF >> length);
    // An eight-byte size has no value bits in its first byte, so this starts true and the other
    // seven bytes decide.
    bool allOnes = value == uint64_t(0xFF >> length);
    for (int i = 1; i < length; ++i) {
        const auto byte = uint8_t(bytes.at(int(pos + i)));
        allOnes = allOnes && byte == 0xFF;
        value = (value << 8) | byte;
    }
    pos += length;
    if (!keepMarker && allOnes) {
        return UINT64_MAX; // the reserved "unknown size"
    }
    return value;
}

// On failure pos may already be past the ID, so callers stop instead of retrying.
std::optional<Element> readElement(const QByteArray &bytes, qint64 &pos)
{
    const std::optional<uint64_t> id = readVint(bytes, pos, true, 4);
    const std::optional<uint64_t> size = id ? readVint(bytes, pos, false, 8) : std::nullopt;
    if (!size) {
        return std::nullopt;
    }
    Element element;
    element.id = uint32_t(*id);
    // A size above MaxHeaderBytes also becomes -1, which keeps later additions to dataStart from
    // overflowing.
    element.size = *size == UINT64_MAX || *size > uint64_t(MaxHeaderBytes) ? -1 : qint64(*size);
    element.dataStart = pos;
    return element;
}

// The writing application, else the muxing library, from an Info element's children.
QString applicationIn(const QByteArray &bytes, qint64 pos, qint64 end)
{
    QString muxer;
    for (int n = 0; n < MaxElements && pos < end; ++n) {
        const std::optional<Element> element = readElement(bytes, pos);
        if (!element || element->size < 0 || element->dataStart + element->size > bytes.size()) {
            break;
        }
        const QString text = QString::fromUtf8(bytes.mid(int(element->dataStart), int(element->size))).trimmed();
        if (element->id == WritingAppId && !text.isEmpty()) {
            return text;
        }
        // Kept, not returned, since a WritingApp may still follow.
        if (element->id == MuxingAppId) {
            muxer = text;
        }
        pos = element->dataStart + element->size;
    }
    return muxer;
}
}

QString matroskaWritingApplication(const QByteArray &bytes)
{
    qint64 pos = 0;
    const std::optional<Element> header = readElement(bytes, pos);
    if (!header || header->id != EbmlHeaderId || header->size < 0) {
        return QString();
    }
    pos = header->dataStart + header->size;
    const std::optional<Element> segment = readElement(bytes, pos);
    // The size is not tested: a segment larger than MaxHeaderBytes has -1 here, and pos already
    // stands at its first child.
    if (!segment || segment->id != SegmentId) {
        return QString();
    }
    // The segment's top-level children, as far as the bytes read go.
    for (int n = 0; n < MaxElements && pos < bytes.size(); ++n) {
        const std::optional<Element> child = readElement(bytes, pos);
        // Without a size there is no way to find the next sibling.
        if (!child || child->id == ClusterId || child->size < 0) {
            break;
        }
        if (child->id == InfoId) {
            // An Info cut off by the end of the bytes is still searched for the children that fit.
            return applicationIn(bytes, child->dataStart, qMin(child->dataStart + child->size, qint64(bytes.size())));
        }
        pos = child->dataStart + child->size;
    }
    return QString();
}
}
