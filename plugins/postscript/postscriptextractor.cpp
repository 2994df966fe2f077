// Title, creator, author, creation date and page count of PostScript and EPS
// files from their document structuring comments, read within the first and
// last few KiB of the program whatever the file's size. A compressed file
// (".ps.gz", ".eps.gz") is inflated as it streams by, within a bound, keeping
// only those two windows.

#include "dscreader.h"
#include "postscriptextractor_mimetypes.h"
#ifdef VELMORA_POSTSCRIPT_COMPRESSED
#include "gzipstream.h"
#endif

#include "extractorinput_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmora
{
namespace
{
constexpr int DosHeaderSize = 12;

QByteArray readAt(int fd, qint64 offset, qint64 length)
{
    QByteArray bytes(int(qMax<qint64>(0, length)), Qt::Uninitialized);
    int got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(offset + got));
        if (n <= 0) {
            break;
        }
        got += int(n);
    }
    bytes.truncate(got);
    return bytes;
}

quint32 littleEndian32(const QByteArray &bytes, int at)
{
    return quint32(uchar(bytes.at(at))) | quint32(uchar(bytes.at(at + 1))) << 8 | quint32(uchar(bytes.at(at + 2))) << 16
        | quint32(uchar(bytes.at(at + 3))) << 24;
}

// Where the PostScript program lies in @p header, a file's first bytes: all of
// the file, or the section a DOS EPS binary header (with its preview image) names.
void programRange(const QByteArray &header, qint64 size, qint64 *offset, qint64 *length)
{
    *offset = 0;
    *length = size;
    if (header.size() >= DosHeaderSize && header.startsWith("\xc5\xd0\xd3\xc6")) {
        *offset = littleEndian32(header, 4);
        *length = littleEndian32(header, 8);
    }
}

DscComments readComments(int fd, qint64 size)
{
    qint64 offset = 0;
    qint64 length = 0;
    programRange(readAt(fd, 0, DosHeaderSize), size, &offset, &length);
    if (offset + length > size) {
        return DscComments();
    }
    const QByteArray head = readAt(fd, offset, qMin<qint64>(length, DscWindow));
    const QByteArray tail = length > DscWindow ? readAt(fd, offset + length - DscWindow, DscWindow) : QByteArray();
    return readDscComments(head, tail);
}

#ifdef VELMORA_POSTSCRIPT_COMPRESSED
// Inflated bytes read of a compressed file; a program that runs on beyond them
// gives its header's comments, not its trailer's.
constexpr qint64 MaxInflatedBytes = 64 * 1024 * 1024;

// The first and last DscWindow bytes of the program in a stream read once from its
// start, kept as the stream goes by.
class ProgramWindows
{
public:
    /// The next bytes of the stream; the first piece holds the DOS header, if any.
    void feed(const QByteArray &chunk)
    {
        if (m_position == 0) {
            qint64 length = 0;
            programRange(chunk, -1, &m_offset, &length);
            m_end = length < 0 ? -1 : m_offset + length;
        }
        const qint64 from = qBound<qint64>(0, m_offset - m_position, chunk.size());
        const qint64 to = m_end < 0 ? chunk.size() : qBound<qint64>(0, m_end - m_position, chunk.size());
        m_position += chunk.size();
        const QByteArray program = chunk.mid(int(from), int(to - from));
        m_head += program.left(DscWindow - m_head.size());
        m_tail += program;
        if (m_tail.size() > 2 * DscWindow) {
            m_tail.remove(0, m_tail.size() - DscWindow);
        }
    }

    /// True once the program a DOS header names was read to its end.
    bool pastProgram() const
    {
        return m_end >= 0 && m_position >= m_end;
    }

    /// The comments, @p ended telling whether the stream was read to its sound end;
    /// the trailer's only when the program's end was reached.
    DscComments comments(bool ended) const
    {
        if (ended && m_end >= 0 && !pastProgram()) {
            return DscComments(); // a header naming a program beyond the file
        }
        const bool whole = pastProgram() || (ended && m_end < 0);
        const qint64 programSize = (m_end < 0 ? m_position : qMin(m_position, m_end)) - m_offset;
        return readDscComments(m_head, whole && programSize > DscWindow ? m_tail.right(DscWindow) : QByteArray());
    }

private:
    qint64 m_position = 0;
    qint64 m_offset = 0;
    qint64 m_end = -1; // the program's end in the stream, -1 for the stream's end
    QByteArray m_head;
    QByteArray m_tail;
};

// The comments of a gzip-compressed program; @p damaged tells whether the stream was.
DscComments readCompressedComments(int fd, bool *damaged)
{
    qint64 read = 0;
    GzipStream gzip([fd, &read](qint64 maxBytes) {
        const QByteArray chunk = readAt(fd, read, maxBytes);
        read += chunk.size();
        return chunk;
    });
    ProgramWindows windows;
    qint64 inflated = 0;
    bool ended = false;
    while (!windows.pastProgram() && inflated < MaxInflatedBytes) {
        // The first piece holds the DOS header, which decides where the program lies.
        const QByteArray chunk =
            gzip.read(inflated == 0 ? DosHeaderSize : qMin<qint64>(1 << 20, MaxInflatedBytes - inflated));
        if (chunk.isEmpty()) {
            ended = true;
            break;
        }
        inflated += chunk.size();
        windows.feed(chunk);
    }
    *damaged = gzip.isDamaged();
    return windows.comments(ended && !*damaged);
}
#endif

void report(const DscComments &comments, ExtractionResult *result)
{
    result->addType(Type::Document);
    const struct {
        Property::Property property;
        const QString &value;
    } texts[] = {
        {Property::Title, comments.title},
        {Property::Generator, comments.creator},
        {Property::Author, comments.author},
    };
    for (const auto &text : texts) {
        if (!text.value.isEmpty()) {
            result->add(text.property, text.value);
        }
    }
    if (comments.creationDate.isValid()) {
        result->add(Property::CreationDate, comments.creationDate);
    }
    if (comments.pages >= 0) {
        result->add(Property::PageCount, comments.pages);
    }
}
}

class PostScriptExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "postscriptextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit PostScriptExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        if (!(result->inputFlags() & ExtractionResult::ExtractMetaData)) {
            return;
        }
        const int fd = RegularFile::open(result->inputUrl());
        if (fd < 0) {
            return;
        }
        struct stat status;
        bool damaged = false;
        DscComments comments;
        if (::fstat(fd, &status) == 0) {
#ifdef VELMORA_POSTSCRIPT_COMPRESSED
            comments = GzipStream::isGzip(readAt(fd, 0, 2)) ? readCompressedComments(fd, &damaged)
                                                            : readComments(fd, status.st_size);
#else
            comments = readComments(fd, status.st_size);
#endif
        }
        ::close(fd);
        if (!comments.isPostScript) {
            ExtractorInput::warn(result, "The file is no PostScript program");
            return;
        }
        report(comments, result);
        if (damaged) {
            ExtractorInput::warn(result, "The compressed document is damaged");
        }
    }
};
}

#include "postscriptextractor.moc"
