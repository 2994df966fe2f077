#include "boundedxmlreader.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora
{
namespace
{
constexpr qint64 ChunkSize = 64 * 1024;
}

struct BoundedXmlReaderPrivate {
    BoundedXmlReader::Source source;
    qint64 maxBytes = 0;
    qint64 consumed = 0;
    bool finished = false;
    QXmlStreamReader xml;

    // Feeds the next chunk; false when the source is dry or the limit reached.
    bool feed()
    {
        if (!source || consumed >= maxBytes) {
            return false;
        }
        const QByteArray chunk = source(qMin(ChunkSize, maxBytes - consumed));
        if (chunk.isEmpty()) {
            return false;
        }
        consumed += chunk.size();
        xml.addData(chunk);
        return true;
    }
};

BoundedXmlReader::BoundedXmlReader(Source source, qint64 maxBytes)
    : d(new BoundedXmlReaderPrivate)
{
    d->source = std::move(source);
    d->maxBytes = maxBytes;
    d->finished = !d->source;
}

BoundedXmlReader::~BoundedXmlReader() = default;

bool BoundedXmlReader::readNext()
{
    while (!d->finished) {
        d->xml.readNext();
        if (d->xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            if (d->feed()) {
                continue;
            }
            d->finished = true;
        } else if (d->xml.hasError() || d->xml.tokenType() == QXmlStreamReader::EndDocument) {
            d->finished = true;
        } else {
            return true;
        }
    }
    return false;
}

const QXmlStreamReader &BoundedXmlReader::xml() const
{
    return d->xml;
}

bool BoundedXmlReader::isStart(const QString &namespaceUri, const QString &name) const
{
    return d->xml.isStartElement() && d->xml.name() == name && d->xml.namespaceUri() == namespaceUri;
}

bool BoundedXmlReader::isEnd(const QString &namespaceUri, const QString &name) const
{
    return d->xml.isEndElement() && d->xml.name() == name && d->xml.namespaceUri() == namespaceUri;
}

QString BoundedXmlReader::readElementText(int maxChars)
{
    QString text;
    int depth = 1;
    while (depth > 0 && readNext()) {
        if (d->xml.isStartElement()) {
            ++depth;
        } else if (d->xml.isEndElement()) {
            --depth;
        } else if (d->xml.isCharacters() && text.size() < maxChars) {
            text += d->xml.text().left(maxChars - text.size());
        }
    }
    return text;
}

void BoundedXmlReader::skipCurrentElement()
{
    int depth = 1;
    while (depth > 0 && readNext()) {
        if (d->xml.isStartElement()) {
            ++depth;
        } else if (d->xml.isEndElement()) {
            --depth;
        }
    }
}

void BoundedXmlReader::setEntityResolver(QXmlStreamEntityResolver *resolver)
{
    d->xml.setEntityResolver(resolver);
}

qint64 BoundedXmlReader::bytesRead() const
{
    return d->consumed;
}

BoundedXmlReader::Source BoundedXmlReader::fileSource(const QString &path)
{
    // Opened without blocking and kept only when it is a regular file: opening a named
    // pipe nobody writes to would wait for ever, and a device could be read without end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat status;
    auto file = std::make_shared<QFile>();
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return [file](qint64 maxBytes) {
        return file->read(maxBytes);
    };
}
}
