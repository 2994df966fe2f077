/*
 * Inflates a gzip stream piece by piece, pulling compressed bytes from a callback as zlib runs out
 * of them. Each read() fills one buffer and records in the private struct whether the stream ended
 * and whether it ended badly. An empty result means that nothing more will come, and damage shows
 * only once reading has got that far. A source can also be wrapped so that plain and compressed
 * data are read alike.
 */
#include "gzipstream.h"

#include <QtGlobal>

#include <zlib.h>

namespace Velmora
{
struct GzipStreamPrivate {
    GzipStream::Source compressed;
    QByteArray input;
    z_stream stream = {};
    bool ready = false;
    bool ended = false;
    bool damaged = false;

    bool refill()
    {
        input = compressed ? compressed(64 * 1024) : QByteArray();
        // zlib reads straight from this member, so its bytes must stay untouched until the next
        // refill.
        stream.next_in = reinterpret_cast<Bytef *>(input.data());
        stream.avail_in = uInt(input.size());
        return !input.isEmpty();
    }
};

GzipStream::GzipStream(Source compressed)
    : d(new GzipStreamPrivate)
{
    d->compressed = std::move(compressed);
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream.
    d->ready = inflateInit2(&d->stream, 16 + MAX_WBITS) == Z_OK;
    d->damaged = !d->ready;
}

GzipStream::~GzipStream()
{
    if (d->ready) {
        inflateEnd(&d->stream);
    }
}

QByteArray GzipStream::read(qint64 maxBytes)
{
    QByteArray out(int(qBound(qint64(1), maxBytes, qint64(1) << 20)), Qt::Uninitialized);
    d->stream.next_out = reinterpret_cast<Bytef *>(out.data());
    d->stream.avail_out = uInt(out.size());
    while (d->ready && !d->ended && d->stream.avail_out > 0) {
        if (d->stream.avail_in == 0 && !d->refill()) {
            // The compressed bytes ran out before the stream's end.
            d->ended = d->damaged = true;
            break;
        }
        const int status = inflate(&d->stream, Z_NO_FLUSH);
        // Anything but Z_OK finishes the stream; Z_STREAM_END alone is a sound finish.
        d->ended = status != Z_OK;
        d->damaged = d->ended && status != Z_STREAM_END;
    }
    out.truncate(out.size() - int(d->stream.avail_out));
    return out;
}

bool GzipStream::isDamaged() const
{
    return d->damaged;
}

void GzipStream::readToEnd(qint64 maxBytes)
{
    while (maxBytes > 0 && !d->ended) {
        const QByteArray skipped = read(maxBytes);
        if (skipped.isEmpty()) {
            break;
        }
        maxBytes -= skipped.size();
    }
}

bool GzipStream::isGzip(const QByteArray &head)
{
    return head.startsWith(QByteArray("\x1f\x8b", 2));
}

GzipStream::Source GzipStream::inflatedWhenGzip(const QByteArray &head, Source file,
                                                std::shared_ptr<GzipStream> *stream)
{
    // Reset first, so that the caller finds null when the source is handed back as it is.
    stream->reset();
    if (!file || !isGzip(head)) {
        return file;
    }
    auto gzip = std::make_shared<GzipStream>(std::move(file));
    *stream = gzip;
    return [gzip](qint64 maxBytes) { return gzip->read(maxBytes); };
}
}
