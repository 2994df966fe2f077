#include "boundedxmlreader.h"

#include "regularfile_p.h"

#include <QFile>

#include <unistd.h>

namespace Velmora
{
namespace
{
constexpr qint64 ChunkSize = 64 * 1024;

// A document type with an internal subset declares entities or more: no package
// format needs one, and entities are how a few kilobytes expand into gigabytes.
// A bare declaration naming an external DTD (XHTML chapters carry one) is harmless:
// it is never fetched.
bool declaresAnything(const QXmlStreamReader &xml)
{
    return !xml.entityDeclarations().isEmpty() || !xml.notationDeclarations().isEmpty()
        || xml.text().contains(QLatin1Char('['));
}

// Counts the attributes of every tag in the raw bytes, before the parser sees
// them: the parser compares each attribute of an element with all before it,
// so one tag of 100,000 attributes costs minutes. Looks at the ASCII bytes
// only (NUL bytes skipped), which UTF-16 text has as well.
class AttributeScan
{
public:
    // False once a tag has more than MaxAttributes attributes.
    bool accept(const QByteArray &chunk)
    {
        for (const char c : chunk) {
            if (c == '\0') {
                continue;
            }
            if (m_quote) {
                m_quote = c == m_quote ? '\0' : m_quote;
            } else if (!m_inTag) {
                m_inTag = c == '<';
                m_first = true;
                m_attributes = 0;
            } else if (m_first && (c == '!' || c == '?' || c == '/')) {
                m_inTag = false; // comments, declarations, instructions and end tags have none
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '=' && ++m_attributes > BoundedXmlReader::MaxAttributes) {
                return false;
            } else if (c == '>') {
                m_inTag = false;
            }
            if (c != '<') {
                m_first = false;
            }
        }
        return true;
    }

private:
    bool m_inTag = false;
    bool m_first = false;
    char m_quote = '\0';
    int m_attributes = 0;
};
}

struct BoundedXmlReaderPrivate {
    BoundedXmlReader::Source source;
    qint64 maxBytes = 0;
    qint64 consumed = 0;
    int depth = 0;
    bool finished = false;
    AttributeScan attributes;
    QXmlStreamReader xml;

    // Ends the document for good at a token no package needs; false when it may go on.
    bool refuse()
    {
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            return declaresAnything(xml);
        }
        if (xml.isStartElement()) {
            return ++depth > BoundedXmlReader::MaxDepth;
        }
        if (xml.isEndElement()) {
            --depth;
        }
        return false;
    }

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
        if (!attributes.accept(chunk)) {
            return false; // refused: the document ends before the tag
        }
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
        } else if (d->xml.hasError() || d->xml.tokenType() == QXmlStreamReader::EndDocument || d->refuse()) {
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
    // Only a regular file, opened without blocking: a FIFO named like a document never ends.
    const int fd = RegularFile::open(path);
    auto file = std::make_shared<QFile>();
    if (fd < 0 || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return {};
    }
    return [file](qint64 maxBytes) {
        return file->read(maxBytes);
    };
}
}
