#include "iwaarchive_p.h"

#include <QHash>
#include <QList>

namespace VelmoraIwork
{
namespace
{
// A varint at @p pos as libetonyek reads one: any number of bytes, refused when
// the stream ends within it or its value overflows 64 bits.
bool readVarint(const QByteArray &data, qint64 *pos, quint64 *value)
{
    *value = 0;
    for (int shift = 0;; shift += 7) {
        if (*pos >= data.size()) {
            return false;
        }
        const quint64 bits = uchar(data.at(int((*pos)++))) & 0x7f;
        if (bits && (shift >= 64 || (bits << shift) >> shift != bits)) {
            return false;
        }
        if (shift < 64) {
            *value |= bits << shift;
        }
        if (!(uchar(data.at(int(*pos - 1))) & 0x80)) {
            return true;
        }
    }
}

/**
 * A protocol-buffer message over a range of the archive, parsed as libetonyek
 * parses one, leniently: the fields before the first damage count, a field
 * counts only when it ends within the message, and a field number keeps the
 * wire type it first came with (later pieces of another type are ignored).
 */
class Message
{
public:
    struct Piece {
        qint64 begin = 0;
        qint64 end = 0;
        quint64 value = 0; // a varint's value
    };

    Message(const QByteArray &data, qint64 begin, qint64 end)
    {
        qint64 pos = begin;
        const quint64 length = quint64(end - begin);
        while (pos < data.size() && quint64(pos - begin) < length) {
            quint64 fieldKey = 0;
            if (!readVarint(data, &pos, &fieldKey)) {
                return;
            }
            const quint32 key = quint32(fieldKey);
            Piece piece;
            piece.begin = pos;
            switch (key & 7) {
            case 0:
                if (!readVarint(data, &pos, &piece.value)) {
                    return;
                }
                break;
            case 1:
            case 5: {
                const qint64 size = (key & 7) == 1 ? 8 : 4;
                if (data.size() - pos < size) {
                    return;
                }
                pos += size;
                break;
            }
            case 2: {
                quint64 size = 0;
                if (!readVarint(data, &pos, &size) || size > quint64(data.size() - pos)) {
                    return;
                }
                piece.begin = pos;
                pos += qint64(size);
                break;
            }
            default:
                return;
            }
            piece.end = pos;
            if (length >= quint64(pos - begin)) {
                Field &field = m_fields[key >> 3];
                if (field.pieces.isEmpty()) {
                    field.wireType = int(key & 7);
                }
                if (field.wireType == int(key & 7)) {
                    field.pieces.append(piece);
                }
            }
        }
    }

    // The pieces of field @p number when it came with wire type @p wireType.
    QList<Piece> pieces(quint32 number, int wireType) const
    {
        const auto it = m_fields.constFind(number);
        return it != m_fields.constEnd() && it->wireType == wireType ? it->pieces : QList<Piece>();
    }

private:
    struct Field {
        int wireType = 0;
        QList<Piece> pieces;
    };
    QHash<quint32, Field> m_fields;
};

constexpr quint64 TileType = 6002;
constexpr int VarintWire = 0;
constexpr int LengthWire = 2;

// A tile's rows (field 5): libetonyek takes the first piece of a row's column
// offsets (field 4) for its stream, null when the piece is empty.
bool tileIsComplete(const QByteArray &data, qint64 begin, qint64 end)
{
    const Message tile(data, begin, end);
    for (const Message::Piece &rowPiece : tile.pieces(5, LengthWire)) {
        const QList<Message::Piece> offsets = Message(data, rowPiece.begin, rowPiece.end).pieces(4, LengthWire);
        if (!offsets.isEmpty() && offsets.first().begin == offsets.first().end) {
            return false;
        }
    }
    return true;
}

bool readLittleEndian(const QByteArray &data, qint64 *pos, int bytes, quint32 *value)
{
    if (*pos + bytes > data.size()) {
        return false;
    }
    *value = 0;
    for (int i = 0; i < bytes; ++i) {
        *value |= quint32(uchar(data.at(int(*pos + i)))) << (8 * i);
    }
    *pos += bytes;
    return true;
}

// One snappy block, appended to @p out.
bool decompressBlock(const QByteArray &framed, qint64 *pos, qint64 blockEnd, qint64 limit, QByteArray *out)
{
    const qint64 blockStart = out->size();
    quint64 declared = 0;
    if (!readVarint(framed, pos, &declared)) {
        return false;
    }
    while (*pos < framed.size() && *pos < blockEnd) {
        const uchar tag = uchar(framed.at(int((*pos)++)));
        quint32 length = 0;
        quint32 offset = 0;
        switch (tag & 3) {
        case 0: {
            if ((tag & 0xf0) == 0xf0) {
                quint32 extra = 0;
                if (!readLittleEndian(framed, pos, ((tag >> 2) & 3) + 1, &extra)) {
                    return false;
                }
                length = extra + 1;
            } else {
                length = (tag >> 2) + 1u;
            }
            if (*pos + length > framed.size() || out->size() + qint64(length) > limit) {
                return false;
            }
            out->append(framed.constData() + *pos, int(length));
            *pos += length;
            continue;
        }
        case 1:
            if (!readLittleEndian(framed, pos, 1, &offset)) {
                return false;
            }
            length = ((tag >> 2) & 7) + 4u;
            offset |= quint32(tag >> 5) << 8;
            break;
        case 2:
            if (!readLittleEndian(framed, pos, 2, &offset)) {
                return false;
            }
            length = (tag >> 2) + 1u;
            break;
        default:
            return false;
        }
        if (offset == 0 || offset > out->size() - blockStart || out->size() + qint64(length) > limit) {
            return false;
        }
        // A copy may overlap what it writes: byte by byte.
        for (quint32 i = 0; i < length; ++i) {
            out->append(out->at(out->size() - int(offset)));
        }
    }
    return true;
}
}

bool decompressIwa(const QByteArray &framed, qint64 limit, QByteArray *archive)
{
    archive->clear();
    qint64 pos = 0;
    while (pos < framed.size()) {
        quint32 length = 0;
        quint32 ignored = 0;
        // A type byte, the length's low 16 bits, and its high byte, which libetonyek ignores.
        if (!readLittleEndian(framed, &pos, 1, &ignored) || !readLittleEndian(framed, &pos, 2, &length)
            || !readLittleEndian(framed, &pos, 1, &ignored)) {
            return false;
        }
        const qint64 blockEnd = pos + qMin(qint64(length), qint64(framed.size()) - pos);
        if (!decompressBlock(framed, &pos, blockEnd, limit, archive)) {
            return false;
        }
    }
    return true;
}

bool tileRowsAreComplete(const QByteArray &archive)
{
    // The objects as libetonyek scans a stream for them: a header's length, the
    // header (its identifier; message infos, each with a payload length in
    // field 3 and the first with the type in field 1), then the payload.
    qint64 pos = 0;
    while (pos < archive.size()) {
        quint64 headerLength = 0;
        if (!readVarint(archive, &pos, &headerLength) || headerLength > quint64(archive.size())) {
            return true; // libetonyek stops scanning here as well
        }
        const qint64 header = pos;
        const Message headerMessage(archive, header, header + qint64(headerLength));
        quint64 length = 0;
        quint32 type = 0;
        bool typed = false;
        for (const Message::Piece &infoPiece : headerMessage.pieces(2, LengthWire)) {
            const Message info(archive, infoPiece.begin, infoPiece.end);
            const QList<Message::Piece> lengths = info.pieces(3, VarintWire);
            if (lengths.isEmpty()) {
                return true;
            }
            length += lengths.first().value;
            const QList<Message::Piece> types = info.pieces(1, VarintWire);
            if (!typed && !types.isEmpty()) {
                type = quint32(types.first().value);
                typed = true;
            }
        }
        // An object running past the end is still taken, cut where the stream ends.
        const qint64 payload = header + qint64(headerLength);
        const bool pastEnd = length > quint64(archive.size() - payload);
        const qint64 end = pastEnd ? qint64(archive.size()) : payload + qint64(length);
        if (type == TileType && !tileIsComplete(archive, payload, end)) {
            return false;
        }
        if (pastEnd) {
            return true;
        }
        pos = end;
    }
    return true;
}
}
