#ifndef VELMORA_BOUNDEDXMLREADER_H
#define VELMORA_BOUNDEDXMLREADER_H

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

namespace Velmora
{
struct BoundedXmlReaderPrivate;

/**
 * A QXmlStreamReader fed in chunks from a source (a zip entry or a file), which
 * stops for good once a byte limit is reached, so that a huge or endless entry
 * costs bounded time and memory. A damaged document ends at its first error;
 * what was read before it stays usable.
 */
class BoundedXmlReader
{
public:
    /// Gives at most the asked number of bytes per call, an empty array at the end.
    using Source = std::function<QByteArray(qint64)>;

    /// An empty @p source gives a reader that is at its end at once.
    BoundedXmlReader(Source source, qint64 maxBytes);
    ~BoundedXmlReader();
    BoundedXmlReader(const BoundedXmlReader &) = delete;
    BoundedXmlReader &operator=(const BoundedXmlReader &) = delete;

    /// Moves to the next token; false at the end, on an error or at the limit.
    bool readNext();
    /// The underlying reader, positioned on the current token.
    const QXmlStreamReader &xml() const;

    /// True on a start element with this namespace and local name.
    bool isStart(const QString &namespaceUri, const QString &name) const;
    /// True on an end element with this namespace and local name.
    bool isEnd(const QString &namespaceUri, const QString &name) const;

    /// On a start element: its text content (all descendants), leaving the reader on its end.
    QString readElementText(int maxChars = 1 << 20);
    /// On a start element: skips to its end.
    void skipCurrentElement();

    /// Lets @p resolver (not owned, must outlive the reader) name entities the document does not declare.
    void setEntityResolver(QXmlStreamEntityResolver *resolver);

    /// Bytes taken from the source so far.
    qint64 bytesRead() const;

    /// Successive chunks of the file @p path (opened read-only); empty when it cannot be opened.
    static Source fileSource(const QString &path);

private:
    std::unique_ptr<BoundedXmlReaderPrivate> d;
};
}

#endif
