// The iWork helper's reading function (not its sandboxed main), text included.
// The first byte picks what the fuzzed bytes are: the whole package, or the
// document's object stream, which the fuzzer frames in chunks and packs as
// "Index/Document.iwa" beside an object index, so that mutations reach
// libetonyek's object parsers rather than stop at the zip or the compression.
#include "iworkreader_p.h"
#include "../common/fuzzfile.h"

#include <QJsonObject>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
std::unique_ptr<VelmoraFuzz::FuzzFile> file;

QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray data;
    for (int i = 0; i < bytes; ++i) {
        data += char((value >> (8 * i)) & 0xff);
    }
    return data;
}

QByteArray varint(quint64 value)
{
    QByteArray data;
    do {
        data += char((value & 0x7f) | (value > 0x7f ? 0x80 : 0));
        value >>= 7;
    } while (value);
    return data;
}

QByteArray field(int number, quint64 value)
{
    return varint(quint64(number) << 3) + varint(value);
}

QByteArray field(int number, const QByteArray &value)
{
    return varint(quint64(number) << 3 | 2) + varint(quint64(value.size())) + value;
}

// Chunks of one snappy block each, holding the data as literals.
QByteArray framed(const QByteArray &data)
{
    QByteArray out;
    for (int start = 0; start < data.size(); start += 1024) {
        const QByteArray piece = data.mid(start, 1024);
        QByteArray block = varint(quint64(piece.size()));
        for (int run = 0; run < piece.size(); run += 60) {
            const QByteArray literal = piece.mid(run, 60);
            block += char((literal.size() - 1) << 2) + literal;
        }
        out += '\0' + littleEndian(quint32(block.size()), 3) + block;
    }
    return out;
}

// The object index: object 2, naming the component "Document" as the holder of object 1.
QByteArray objectIndex()
{
    const QByteArray payload = field(3, field(1, 1) + field(2, QByteArray("Document")));
    const QByteArray info =
        field(1, 11006) + field(2, QByteArray("\x01\x00\x05", 3)) + field(3, quint64(payload.size()));
    const QByteArray header = field(1, 2) + field(2, info);
    return framed(varint(quint64(header.size())) + header + payload);
}

// A zip file of stored entries.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray local;
    QByteArray directory;
    for (const auto &entry : entries) {
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(entry.second.constData()), uInt(entry.second.size())));
        const QByteArray common = littleEndian(20, 2) + littleEndian(0, 2) + littleEndian(0, 2) + littleEndian(0, 4)
            + littleEndian(crc, 4) + littleEndian(quint32(entry.second.size()), 4)
            + littleEndian(quint32(entry.second.size()), 4) + littleEndian(quint32(entry.first.size()), 2)
            + littleEndian(0, 2);
        directory += "PK\x01\x02" + littleEndian(20, 2) + common + littleEndian(0, 2) + littleEndian(0, 2)
            + littleEndian(0, 2) + littleEndian(0, 4) + littleEndian(quint32(local.size()), 4) + entry.first;
        local += "PK\x03\x04" + common + entry.first + entry.second;
    }
    const quint32 count = quint32(entries.size());
    return local + directory + "PK\x05\x06" + littleEndian(0, 4) + littleEndian(count, 2) + littleEndian(count, 2)
        + littleEndian(quint32(directory.size()), 4) + littleEndian(quint32(local.size()), 4) + littleEndian(0, 2);
}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraFuzz::silenceQtMessages();
    if (VelmoraFuzz::listTypes(2)) {
        std::exit(0);
    }
    file.reset(new VelmoraFuzz::FuzzFile(QStringLiteral("input")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    QByteArray input(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (data[0] % 2) {
        static const QByteArray index = objectIndex();
        input = storedZip({{QByteArrayLiteral("Index/Document.iwa"), framed(input)},
                           {QByteArrayLiteral("Index/Metadata.iwa"), index}});
    }
    if (!file->write(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()))) {
        return 0;
    }
    QJsonObject properties;
    QString error;
    VelmoraIwork::readIworkFile(file->path(), true, true, &properties, &error);
    return 0;
}
