#include "gzipsource.h"

#include "regularfile_p.h"

#include <zlib.h>

#include <memory>

namespace Velmora
{
namespace
{
// Successive pieces of a gzip stream's inflated bytes; empty at its end or on damage.
class GzipSource
{
public:
    explicit GzipSource(BoundedXmlReader::Source compressed)
        : m_compressed(std::move(compressed))
    {
        // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream.
        m_ready = inflateInit2(&m_stream, 16 + MAX_WBITS) == Z_OK;
    }

    ~GzipSource()
    {
        if (m_ready) {
            inflateEnd(&m_stream);
        }
    }

    GzipSource(const GzipSource &) = delete;
    GzipSource &operator=(const GzipSource &) = delete;

    QByteArray read(qint64 maxBytes)
    {
        QByteArray out(int(qBound(qint64(1), maxBytes, qint64(1) << 20)), Qt::Uninitialized);
        m_stream.next_out = reinterpret_cast<Bytef *>(out.data());
        m_stream.avail_out = uInt(out.size());
        while (m_ready && !m_ended && m_stream.avail_out > 0) {
            if (m_stream.avail_in == 0 && !refill()) {
                break;
            }
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            m_ended = status != Z_OK;
        }
        out.truncate(out.size() - int(m_stream.avail_out));
        return out;
    }

private:
    bool refill()
    {
        m_input = m_compressed(64 * 1024);
        m_stream.next_in = reinterpret_cast<Bytef *>(m_input.data());
        m_stream.avail_in = uInt(m_input.size());
        return !m_input.isEmpty();
    }

    BoundedXmlReader::Source m_compressed;
    QByteArray m_input;
    z_stream m_stream = {};
    bool m_ready = false;
    bool m_ended = false;
};
}

BoundedXmlReader::Source gzipOrPlainSource(const QString &path)
{
    const QByteArray magic = RegularFile::readHead(path, 2);
    BoundedXmlReader::Source file = BoundedXmlReader::fileSource(path);
    if (!file || magic != QByteArray("\x1f\x8b", 2)) {
        return file;
    }
    auto gzip = std::make_shared<GzipSource>(std::move(file));
    return [gzip](qint64 maxBytes) { return gzip->read(maxBytes); };
}
}
