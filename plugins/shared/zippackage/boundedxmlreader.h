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
 * what was read before it stays usable. A document also ends, refused, at a
 * document type that declares entities or anything else (a bare reference to
 * an external DTD is let through, never fetched) and at an element nested more
 * than MaxDepth deep, or at a tag of more than MaxAttributes attributes (the
 * parser's duplicate check is quadratic in them): no package format needs any
 * of these, and they are how a few kilobytes cost gigabytes or minutes.
 */
class BoundedXmlReader
{
public:
    /// Elements nested deeper than this end the document.
    static constexpr int MaxDepth = 512;
    /// A tag with more attributes than this ends the document.
    static constexpr int MaxAttributes = 256;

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
    /// Characters beyond @p maxChars (by default a metadata value's worth) are dropped, not kept.
    QString readElementText(int maxChars = 64 * 1024);
    /// On a start element: skips to its end.
    void skipCurrentElement();

    /// Lets @p resolver (not owned, must outlive the reader) name entities the document does not declare.
    void setEntityResolver(QXmlStreamEntityResolver *resolver);

    /// Bytes taken from the source so far.
    qint64 bytesRead() const;

    /// Successive chunks of the regular file @p path (opened read-only); empty when it cannot be opened or is no regular file.
    static Source fileSource(const QString &path);

private:
    std::unique_ptr<BoundedXmlReaderPrivate> d;
};
}

#endif
