#include "iwaarchive_p.h"

namespace VelmoraIwork
{
namespace
{
// Reads the protocol buffers' wire format from a byte range, never past it.
class WireReader
{
public:
    WireReader(const QByteArray &data, qint64 begin, qint64 end)
        : m_data(data)
        , m_pos(begin)
        , m_end(qMin(end, qint64(data.size())))
    {
    }

    bool atEnd() const
    {
        return m_pos >= m_end;
    }

    bool varint(quint64 *value)
    {
        *value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (atEnd()) {
                return false;
            }
            const uchar byte = uchar(m_data.at(int(m_pos++)));
            *value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80)) {
                return true;
            }
        }
        return false;
    }

    // One field: its number, its wire type, and for a length-delimited one its range.
    struct Field {
        quint64 number = 0;
        int wireType = 0;
        quint64 value = 0;
        qint64 begin = 0;
        qint64 end = 0;
    };

    bool next(Field *field)
    {
        quint64 key = 0;
        if (!varint(&key)) {
            return false;
        }
        field->number = key >> 3;
        field->wireType = int(key & 7);
        switch (field->wireType) {
        case 0:
            return varint(&field->value);
        case 1:
            return skip(8);
        case 5:
            return skip(4);
        case 2:
            if (!varint(&field->value) || field->value > quint64(m_end - m_pos)) {
                return false;
            }
            field->begin = m_pos;
            field->end = m_pos + qint64(field->value);
            m_pos = field->end;
            return true;
        default:
            return false;
        }
    }

    qint64 position() const
    {
        return m_pos;
    }

private:
    bool skip(qint64 bytes)
    {
        if (bytes > m_end - m_pos) {
            return false;
        }
        m_pos += bytes;
        return true;
    }

    const QByteArray &m_data;
    qint64 m_pos;
    qint64 m_end;
};

constexpr quint64 TileType = 6002;

// A tile row's column offsets (field 4), when named, must hold bytes.
bool rowIsComplete(const QByteArray &data, const WireReader::Field &row)
{
    WireReader reader(data, row.begin, row.end);
    WireReader::Field field;
    while (!reader.atEnd()) {
        if (!reader.next(&field)) {
            return false;
        }
        if (field.number == 4 && field.wireType == 2 && field.value == 0) {
            return false;
        }
    }
    return true;
}

bool tileIsComplete(const QByteArray &data, qint64 begin, qint64 end)
{
    WireReader reader(data, begin, end);
    WireReader::Field field;
    while (!reader.atEnd()) {
        if (!reader.next(&field)) {
            return false;
        }
        if (field.number == 5 && field.wireType == 2 && !rowIsComplete(data, field)) {
            return false;
        }
    }
    return true;
}

// The type and payload length of an object from its header, as libetonyek
// reads them: the payload is the sum of its message infos' lengths (field 3),
// the type the first info's (field 1). False where libetonyek stops scanning.
bool readHeader(const QByteArray &data, qint64 begin, qint64 end, quint64 *type, quint64 *length)
{
    WireReader reader(data, begin, end);
    WireReader::Field field;
    *type = 0;
    *length = 0;
    bool typed = false;
    while (!reader.atEnd()) {
        if (!reader.next(&field)) {
            return false;
        }
        if (field.number != 2 || field.wireType != 2) {
            continue;
        }
        WireReader info(data, field.begin, field.end);
        WireReader::Field part;
        bool hasLength = false;
        while (!info.atEnd()) {
            if (!info.next(&part)) {
                return false;
            }
            if (part.number == 3 && part.wireType == 0) {
                *length += part.value;
                hasLength = true;
            } else if (part.number == 1 && part.wireType == 0 && !typed) {
                *type = part.value;
                typed = true;
            }
        }
        if (!hasLength) {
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
    WireReader lengthReader(framed, *pos, framed.size());
    quint64 declared = 0;
    if (!lengthReader.varint(&declared)) {
        return false;
    }
    *pos = lengthReader.position();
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
    qint64 pos = 0;
    while (pos < archive.size()) {
        WireReader reader(archive, pos, archive.size());
        quint64 headerLength = 0;
        if (!reader.varint(&headerLength) || headerLength > quint64(archive.size())) {
            return true; // libetonyek stops scanning here as well
        }
        const qint64 header = reader.position();
        quint64 type = 0;
        quint64 length = 0;
        if (!readHeader(archive, header, header + qint64(headerLength), &type, &length)) {
            return true;
        }
        // An object running past the end is still taken, cut where the stream ends.
        const qint64 payload = header + qint64(headerLength);
        const qint64 end = length > quint64(archive.size()) ? qint64(archive.size()) : payload + qint64(length);
        if (type == TileType && !tileIsComplete(archive, payload, end)) {
            return false;
        }
        pos = end;
    }
    return true;
}
}
