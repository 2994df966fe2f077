// Shared by the tests of readers of gzip-compressed documents: large and
// damaged compressed documents made on the fly. Needs zlib (ZLIB::ZLIB).

#ifndef VELMORA_GZIPPED_H
#define VELMORA_GZIPPED_H

#include <QByteArray>

#include <zlib.h>

namespace PluginTest
{
/// @p head, then @p fill repeated @p count times, then @p tail, compressed with gzip piece by piece.
inline QByteArray gzipped(const QByteArray &head, const QByteArray &fill = QByteArray(), int count = 0,
                          const QByteArray &tail = QByteArray())
{
    z_stream stream = {};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return QByteArray();
    }
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    const auto feed = [&](const QByteArray &input, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
        stream.avail_in = uInt(input.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - int(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (int i = 0; i < count; ++i) {
        feed(fill, Z_NO_FLUSH);
    }
    feed(tail, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

/// @p stream with its checksum (the trailer's first byte) changed.
inline QByteArray withWrongChecksum(QByteArray stream)
{
    if (stream.size() >= 8) {
        stream[stream.size() - 8] = char(stream.at(stream.size() - 8) ^ 0x55);
    }
    return stream;
}
}

#endif
