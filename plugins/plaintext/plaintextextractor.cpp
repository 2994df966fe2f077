// Plain text: line and word counts taken while streaming the file, and the
// text itself, decoded and capped, when it is asked for.

#include "plaintextextractor_mimetypes.h"

#include "logging_p.h"
#include "regularfile_p.h"
#include "textdecoder.h"

#include <velmora/extraction.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <memory>

#include <unistd.h>

namespace Velmora
{
namespace
{
// Enough text for an indexer to work with; longer files give their first MiB.
constexpr qint64 MaxTextBytes = 1024 * 1024;
// Read in blocks so that a file of any size costs the same memory.
constexpr qint64 BlockSize = 64 * 1024;

// Counts lines (a last line without its newline counts too) and words (runs of
// non-blank characters) over text handed in piece by piece.
class TextCounter
{
public:
    void feed(const QString &text)
    {
        for (const QChar c : text) {
            if (c == QLatin1Char('\n')) {
                ++m_newlines;
            }
            const bool blank = c.isSpace();
            if (!blank && !m_inWord) {
                ++m_words;
            }
            m_inWord = !blank;
        }
        if (!text.isEmpty()) {
            m_last = text.back();
        }
    }

    int lines() const
    {
        const bool openLastLine = !m_last.isNull() && m_last != QLatin1Char('\n');
        return clamp(m_newlines + (openLastLine ? 1 : 0));
    }

    int words() const
    {
        return clamp(m_words);
    }

private:
    static int clamp(qint64 count)
    {
        return int(qMin<qint64>(count, std::numeric_limits<int>::max()));
    }

    qint64 m_newlines = 0;
    qint64 m_words = 0;
    bool m_inWord = false;
    QChar m_last;
};

// Markup served by readers of its own: counted as plain text, its words would
// be those of the tags, not of the document.
bool isMarkup(const QString &mimetype)
{
    static const QStringList markup = {
        QStringLiteral("text/html"),
        QStringLiteral("application/xhtml+xml"),
        QStringLiteral("application/rtf"),
        QStringLiteral("text/markdown"),
        QStringLiteral("text/x-rst"),
        QStringLiteral("text/org"),
        QStringLiteral("text/x-txt2tags"),
        QStringLiteral("text/x-setext"),
        QStringLiteral("application/x-magicpoint"),
        QStringLiteral("text/enriched"),
        QStringLiteral("text/richtext"),
        QStringLiteral("text/vnd.rn-realtext"),
        QStringLiteral("application/x-abiword"),
        QStringLiteral("application/x-fictionbook+xml"),
        QStringLiteral("application/postscript"),
        QStringLiteral("application/vnd.oasis.opendocument.text-flat-xml"),
        QStringLiteral("application/vnd.oasis.opendocument.spreadsheet-flat-xml"),
        QStringLiteral("application/vnd.oasis.opendocument.presentation-flat-xml"),
        QStringLiteral("application/vnd.oasis.opendocument.graphics-flat-xml"),
        QStringLiteral("application/xml"),
        QStringLiteral("application/rss+xml"),
        QStringLiteral("application/atom+xml"),
        QStringLiteral("text/x-opml+xml"),
        QStringLiteral("application/x-docbook+xml"),
        QStringLiteral("application/vnd.google-earth.kml+xml"),
        QStringLiteral("application/gpx+xml"),
        QStringLiteral("application/smil+xml"),
        QStringLiteral("text/x-xslfo"),
        QStringLiteral("application/xliff+xml"),
        QStringLiteral("text/vnd.trolltech.linguist"),
        QStringLiteral("application/mathml+xml"),
        QStringLiteral("application/xslt+xml"),
        QStringLiteral("application/x-glade"),
        QStringLiteral("application/x-gtk-builder"),
        QStringLiteral("application/x-designer"),
        QStringLiteral("application/vnd.mozilla.xul+xml"),
        QStringLiteral("application/x-java-jnlp-file"),
        QStringLiteral("application/x-nzb"),
        QStringLiteral("text/x-maven+xml"),
        QStringLiteral("application/x-dia-diagram"),
        QStringLiteral("text/vnd.wap.wml"),
        QStringLiteral("application/x-xbel"),
        QStringLiteral("application/x-troff-man"),
        QStringLiteral("text/troff"),
        QStringLiteral("text/x-troff-me"),
        QStringLiteral("text/x-troff-mm"),
        QStringLiteral("text/x-troff-ms"),
        QStringLiteral("text/x-tex"),
        QStringLiteral("text/x-texinfo"),
        QStringLiteral("application/x-lyx"),
        QStringLiteral("text/sgml"),
    };
    return markup.contains(mimetype);
}

// Streams the file once through one decoder: the first MiB of bytes becomes
// the text, all of it feeds the counts. Stops at the size the file had when
// opened, so a file that keeps growing cannot keep the reader busy.
void readText(QFile &file, bool wantCounts, bool wantText, ExtractionResult *result)
{
    const qint64 size = file.size();
    QByteArray block = file.read(qMin(size, BlockSize));
    // A byte-order mark decides; without one the file is UTF-8 when its first
    // block is valid UTF-8 (a sequence cut at the block's end is fine), else Latin-1.
    if (!TextDecoder::hasByteOrderMark(block) && looksBinary(block)) {
        qCWarning(VELMORA_LOG) << "Not a text file" << result->inputUrl() << result->inputMimetype();
        result->addWarning(QStringLiteral("Not a text file"));
    }
    TextDecoder decoder = TextDecoder::forText(block);
    TextCounter counter;
    QString text;
    qint64 consumed = 0;
    while (!block.isEmpty()) {
        const int take = wantText ? int(qBound<qint64>(0, MaxTextBytes - consumed, block.size())) : 0;
        if (take > 0) {
            const QString head = decoder.decode(block.constData(), take);
            text += head;
            if (wantCounts) {
                counter.feed(head);
            }
        }
        if (wantCounts && take < block.size()) {
            counter.feed(decoder.decode(block.constData() + take, block.size() - take));
        }
        consumed += block.size();
        if (!wantCounts && consumed >= MaxTextBytes) {
            break;
        }
        block = consumed < size ? file.read(qMin(size - consumed, BlockSize)) : QByteArray();
    }
    if (wantCounts) {
        result->add(Property::LineCount, counter.lines());
        result->add(Property::WordCount, counter.words());
    }
    if (!text.isEmpty()) {
        result->append(text);
    }
}
}

class PlainTextExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "plaintextextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit PlainTextExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        const bool wantCounts = result->inputFlags() & ExtractionResult::ExtractMetaData;
        const bool wantText = result->inputFlags() & ExtractionResult::ExtractPlainText;
        if ((!wantCounts && !wantText) || isMarkup(result->inputMimetype())) {
            return;
        }
        // Only regular files: a device (a link to /dev/zero, say) may never end,
        // and opening a pipe waits for a writer that may never come. Checked on the
        // descriptor, so that a rename after a check by name changes nothing.
        const QString path = result->inputUrl();
        if (!QFileInfo(path).isFile()) {
            return;
        }
        const int fd = RegularFile::open(path);
        if (fd < 0) {
            qCWarning(VELMORA_LOG) << "Cannot open the file" << path << qt_error_string(errno);
            result->addWarning(QStringLiteral("Cannot open the file: ") + qt_error_string(errno));
            return;
        }
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            qCWarning(VELMORA_LOG) << "Cannot open the file" << path << file.errorString();
            result->addWarning(QStringLiteral("Cannot open the file: ") + file.errorString());
            return;
        }
        if (wantCounts) {
            result->addType(Type::Text);
        }
        readText(file, wantCounts, wantText, result);
    }
};
}

#include "plaintextextractor.moc"
