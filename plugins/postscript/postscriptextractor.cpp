// Title, creator, author, creation date and page count of PostScript and EPS
// files from their document structuring comments, read within the first and
// last few KiB of the program whatever the file's size.

#include "dscreader.h"
#include "postscriptextractor_mimetypes.h"

#include "extractorinput_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmora
{
namespace
{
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

// Where the PostScript program lies: all of the file, or the section a DOS EPS
// binary header (with its preview image) names.
bool programRange(int fd, qint64 size, qint64 *offset, qint64 *length)
{
    *offset = 0;
    *length = size;
    const QByteArray header = readAt(fd, 0, 12);
    if (header.size() == 12 && header.startsWith("\xc5\xd0\xd3\xc6")) {
        *offset = littleEndian32(header, 4);
        *length = littleEndian32(header, 8);
        return *offset + *length <= size;
    }
    return true;
}

DscComments readComments(int fd, qint64 size)
{
    qint64 offset = 0;
    qint64 length = 0;
    if (!programRange(fd, size, &offset, &length)) {
        return DscComments();
    }
    const QByteArray head = readAt(fd, offset, qMin<qint64>(length, DscWindow));
    const QByteArray tail = length > DscWindow ? readAt(fd, offset + length - DscWindow, DscWindow) : QByteArray();
    return readDscComments(head, tail);
}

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
        const DscComments comments = ::fstat(fd, &status) == 0 ? readComments(fd, status.st_size) : DscComments();
        ::close(fd);
        if (!comments.isPostScript) {
            ExtractorInput::warn(result, "The file is no PostScript program");
            return;
        }
        report(comments, result);
    }
};
}

#include "postscriptextractor.moc"
