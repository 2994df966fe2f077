#ifndef VELMORA_GZIPSTREAM_H
#define VELMORA_GZIPSTREAM_H

#include <QByteArray>

#include <functional>
#include <memory>

namespace Velmora
{
struct GzipStreamPrivate;

/**
 * The inflated bytes of a gzip stream, read piece by piece from its compressed
 * bytes, so that a reader bounds what it inflates by what it asks for. The first
 * member of a stream is read; damage (a corrupt block, a wrong checksum, a stream
 * cut short) ends it, and isDamaged() tells it from a sound end.
 */
class GzipStream
{
public:
    /// Gives at most the asked number of bytes per call, an empty array at the end.
    using Source = std::function<QByteArray(qint64)>;

    explicit GzipStream(Source compressed);
    ~GzipStream();
    GzipStream(const GzipStream &) = delete;
    GzipStream &operator=(const GzipStream &) = delete;

    /// At most @p maxBytes (and at most 1 MiB) more inflated bytes; empty at the end or on damage.
    QByteArray read(qint64 maxBytes);
    /// True once the stream ended on damage rather than at its end.
    bool isDamaged() const;
    /**
     * Reads on, discarding up to @p maxBytes, to the stream's end, so that
     * isDamaged() covers the checksum and a cut after the last byte a reader
     * needed. A stream that goes on beyond @p maxBytes is taken as it is.
     */
    void readToEnd(qint64 maxBytes = 1 << 20);

    /// Whether @p head, a file's first bytes, is the start of a gzip stream.
    static bool isGzip(const QByteArray &head);
    /**
     * What a reader of a document that may come compressed reads: @p file itself
     * when @p head, its first bytes, is no gzip stream; else its inflated bytes,
     * through a stream handed to @p stream, to be asked afterwards whether it was
     * damaged (@p stream is left empty for an uncompressed file).
     */
    static Source inflatedWhenGzip(const QByteArray &head, Source file, std::shared_ptr<GzipStream> *stream);

private:
    std::unique_ptr<GzipStreamPrivate> d;
};
}

#endif
