/*
 * Turns one archive file into a JSON object of metadata: its type, the names of its entries as
 * text, and what the container or a comic book's ComicInfo.xml adds. The path overload opens the
 * file and hands its descriptor to the other, which looks the MIME type up in a table, sets
 * libarchive up for that one kind and walks the entry headers into a Listing. Volume label, ZIP
 * comment and gzip name are then read from the raw file at fixed offsets, independently of where
 * libarchive left the descriptor. Damage after the first entry keeps what was listed before it.
 */
#include "archivereader_p.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace VelmoraArchive
{
namespace
{
enum class Kind { Zip, Tar, SevenZip, Rar, Iso, Cpio, Compressed };

struct Served {
    const char *mimeType;
    Kind kind;
    bool comicBook;
};

// Compressed tars share Kind::Tar with the plain one, because decompression is a filter below the
// format. Comic books are ordinary ZIP, RAR or 7z containers whose flag turns on page counting and
// ComicInfo.xml.
const Served ServedTypes[] = {
    {"application/zip", Kind::Zip, false},
    {"application/x-tar", Kind::Tar, false},
    {"application/x-compressed-tar", Kind::Tar, false},
    {"application/x-bzip-compressed-tar", Kind::Tar, false},
    {"application/x-xz-compressed-tar", Kind::Tar, false},
    {"application/x-zstd-compressed-tar", Kind::Tar, false},
    {"application/x-7z-compressed", Kind::SevenZip, false},
    {"application/vnd.rar", Kind::Rar, false},
    {"application/x-cd-image", Kind::Iso, false},
    {"application/x-cpio", Kind::Cpio, false},
    {"application/gzip", Kind::Compressed, false},
    {"application/x-bzip", Kind::Compressed, false},
    {"application/x-xz", Kind::Compressed, false},
    {"application/vnd.comicbook+zip", Kind::Zip, true},
    {"application/vnd.comicbook-rar", Kind::Rar, true},
    {"application/x-cb7", Kind::SevenZip, true},
};

// The comparison is exact, with no aliases or parent types. The result points into the static
// table, so it needs no freeing; null means the type is not served.
const Served *servedType(const QString &mimeType)
{
    for (const Served &served : ServedTypes) {
        if (mimeType == QLatin1String(served.mimeType)) {
            return &served;
        }
    }
    return nullptr;
}

// Freeing also closes the archive but leaves a descriptor given to archive_read_open_fd() open, so
// the descriptor's owner still has to close it.
struct ArchiveDeleter {
    void operator()(archive *a) const
    {
        archive_read_free(a);
    }
};
using ArchivePointer = std::unique_ptr<archive, ArchiveDeleter>;

// Only the format of the type asked for, so that a file of another type is refused.
void enableFormat(archive *a, Kind kind)
{
    // Filters recognise compression from the content, which is why the kinds need not say whether
    // a tar is gzip, bzip2, xz or zstd.
    archive_read_support_filter_all(a);
    switch (kind) {
    case Kind::Zip:
        archive_read_support_format_zip(a);
        break;
    case Kind::Tar:
        archive_read_support_format_tar(a);
        archive_read_support_format_gnutar(a);
        break;
    case Kind::SevenZip:
        archive_read_support_format_7zip(a);
        break;
    case Kind::Rar:
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        break;
    case Kind::Iso:
        archive_read_support_format_iso9660(a);
        break;
    case Kind::Cpio:
        archive_read_support_format_cpio(a);
        break;
    case Kind::Compressed:
        // The raw format presents the whole decompressed stream as a single entry. A file that is
        // not compressed passes through the reading filter alone, a filter count of 1, which
        // extractArchiveMetadata() refuses.
        archive_read_support_format_raw(a);
        break;
    }
}

QString entryName(archive_entry *entry)
{
    // Null here means the stored name could not be converted to UTF-8. The raw bytes are then
    // decoded as UTF-8, with replacement characters where they do not fit; an entry without any
    // name gives an empty string.
    if (const char *utf8 = archive_entry_pathname_utf8(entry)) {
        return QString::fromUtf8(utf8);
    }
    const char *name = archive_entry_pathname(entry);
    return name ? QString::fromUtf8(name) : QString();
}

bool isPage(const QString &name)
{
    static const char *const suffixes[] = {".jpg", ".jpeg", ".png",  ".gif",  ".webp",
                                           ".bmp", ".tif",  ".tiff", ".avif", ".jxl"};
    for (const char *suffix : suffixes) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool isComicInfo(const QString &name)
{
    // The whole path is compared, so "comicinfo.xml" at the top level matches but
    // "book/ComicInfo.xml" does not.
    return name.compare(QLatin1String("ComicInfo.xml"), Qt::CaseInsensitive) == 0;
}

// The current entry's data, at most MaxComicInfoBytes of it.
QByteArray entryData(archive *a)
{
    QByteArray data;
    char buffer[16384];
    while (data.size() < MaxComicInfoBytes) {
        const la_ssize_t got = archive_read_data(a, buffer, sizeof buffer);
        // Zero is the end of the entry and a negative value an error; both end the loop and keep
        // the bytes read so far.
        if (got <= 0) {
            break;
        }
        // The last block is cut to the room left: with 1000 bytes to go and 16384 read, 1000 are
        // appended.
        data.append(buffer, int(qMin<qint64>(got, MaxComicInfoBytes - data.size())));
    }
    return data;
}

// What a comic book's ComicInfo.xml says of the book (a flat list of elements).
void readComicInfo(const QByteArray &xml, QJsonObject *properties)
{
    // Empty input ends the loop at once and leaves the properties as they are, so the caller need
    // not check whether a ComicInfo.xml was found.
    QXmlStreamReader reader(xml);
    int year = 0;
    int month = 0;
    int day = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            return; // no served document declares entities
        }
        // The root must be stepped into, not read: readElementText() on it would consume the
        // entire document and skip its children.
        if (token != QXmlStreamReader::StartElement || reader.name() == QLatin1String("ComicInfo")) {
            continue;
        }
        // The name is copied before the text is read, because the reader's own view of it does not
        // outlast the move to the end tag.
        const QString element = reader.name().toString();
        const QString value = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        if (value.isEmpty()) {
            continue;
        }
        if (element == QLatin1String("Title")) {
            properties->insert(QStringLiteral("title"), value);
        } else if (element == QLatin1String("Writer")) {
            properties->insert(QStringLiteral("author"), value);
        } else if (element == QLatin1String("Publisher")) {
            properties->insert(QStringLiteral("publisher"), value);
        } else if (element == QLatin1String("LanguageISO")) {
            properties->insert(QStringLiteral("language"), value);
        } else if (element == QLatin1String("Summary")) {
            properties->insert(QStringLiteral("description"), value);
        } else if (element == QLatin1String("Year")) {
            year = value.toInt();
        } else if (element == QLatin1String("Month")) {
            month = value.toInt();
        } else if (element == QLatin1String("Day")) {
            day = value.toInt();
        }
    }
    // Missing or non-numeric parts stay 0 and make the date invalid. Year 2019 with Month 5 and no
    // Day gives only releaseYear 2019; with Day 4 it also gives creationDate 2019-05-04T00:00:00Z.
    if (year > 0 && year < 10000) {
        properties->insert(QStringLiteral("releaseYear"), year);
        const QDate date(year, month, day);
        if (date.isValid()) {
            properties->insert(QStringLiteral("creationDate"),
                               QDateTime(date, QTime(0, 0), Qt::UTC).toString(Qt::ISODate));
        }
    }
}

// Reads @p length bytes at @p offset; fewer when the file ends before.
QByteArray readAt(int fd, qint64 offset, int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    int got = 0;
    while (got < length) {
        // pread() may deliver less than asked, hence the loop, and it does not move the file
        // offset that libarchive reads from.
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(length - got), off_t(offset + got));
        if (n <= 0) {
            break;
        }
        got += int(n);
    }
    bytes.truncate(got);
    return bytes;
}

qint64 fileSize(int fd)
{
    struct stat status;
    // A failed fstat() counts as size 0, for which zipComment() reads nothing and finds no
    // comment.
    return ::fstat(fd, &status) == 0 ? qint64(status.st_size) : 0;
}

// The volume identifier of an ISO 9660 image's primary volume descriptor.
QString isoVolumeLabel(int fd)
{
    // The descriptor lies in sector 16 of 2048 bytes, at offset 32768. The label takes 32 bytes
    // from byte 40, so 72 bytes suffice; its padding spaces are trimmed.
    const QByteArray descriptor = readAt(fd, 16 * 2048, 72);
    if (descriptor.size() < 72 || descriptor.at(0) != 1 || descriptor.mid(1, 5) != "CD001") {
        return QString();
    }
    return QString::fromLatin1(descriptor.mid(40, 32)).trimmed();
}

// The comment of a ZIP's end of central directory record, which closes the file.
QString zipComment(int fd)
{
    const qint64 size = fileSize(fd);
    // The record has 22 fixed bytes and a comment whose 16-bit length allows 65535 more, so this
    // tail holds even the longest one.
    const int tailLength = int(qMin<qint64>(size, 22 + 65535));
    const QByteArray tail = readAt(fd, size - tailLength, tailLength);
    for (int at = tail.size() - 22; at >= 0; --at) {
        if (tail.at(at) != 'P' || tail.mid(at, 4) != QByteArray("PK\x05\x06", 4)) {
            continue;
        }
        // Little-endian; the uchar casts keep bytes above 0x7f from turning negative. Bytes 0x2c
        // 0x01 give 300.
        const int length = uchar(tail.at(at + 20)) | (uchar(tail.at(at + 21)) << 8);
        // The comment must end exactly where the file does, which rules out a chance signature
        // inside other data. In a tail of 100 bytes with a 5-byte comment the record is at 73: 73
        // + 22 + 5 = 100.
        if (at + 22 + length == tail.size()) {
            return QString::fromUtf8(tail.mid(at + 22, length)).trimmed();
        }
    }
    return QString();
}

// The original name a gzip header keeps (FNAME), Latin-1 by the format's rules.
QString gzipOriginalName(int fd)
{
    // Room for the fixed header, the length and body of the largest extra field, and 1024 bytes of
    // name with its terminator.
    const QByteArray header = readAt(fd, 0, 10 + 2 + 65535 + 1024);
    if (header.size() < 10 || uchar(header.at(0)) != 0x1f || uchar(header.at(1)) != 0x8b) {
        return QString();
    }
    const uchar flags = uchar(header.at(3));
    int at = 10;
    if (flags & 0x04) { // FEXTRA
        if (header.size() < 12) {
            return QString();
        }
        // Skips the extra field and its two length bytes: 4 bytes of extra data put the name at 10
        // + 2 + 4 = 16. The result may lie past the bytes read, so it is checked before use.
        at += 2 + (uchar(header.at(10)) | (uchar(header.at(11)) << 8));
    }
    if (!(flags & 0x08) || at >= header.size()) {
        return QString();
    }
    const int end = header.indexOf('\0', at);
    // A name without its terminating zero in the bytes read is dropped rather than returned cut
    // off.
    return end < 0 ? QString() : QString::fromLatin1(header.mid(at, end - at));
}

struct Listing {
    QString text;
    int pages = 0;
    QByteArray comicInfo;
};

// Walks the entries' headers within the budgets. False when the first cannot be read.
bool listEntries(archive *a, const Served &served, bool withText, Listing *listing, QString *error)
{
    // The entry belongs to the archive and is reused by the next header read, so whatever is
    // needed from it must be copied within the same turn.
    archive_entry *entry = nullptr;
    for (int count = 0; count < MaxEntries; ++count) {
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF) {
            return true;
        }
        // libarchive's codes fall as severity rises: an entry with a mere warning is still listed,
        // anything worse ends the walk. It is an error only at the first entry; an empty archive
        // has reported its end by then and succeeds.
        if (status < ARCHIVE_WARN) {
            if (count == 0) {
                *error = QStringLiteral("cannot read the file as an archive: %1")
                             .arg(QString::fromUtf8(archive_error_string(a)));
                return false;
            }
            return true; // damaged further on: what was listed stands
        }
        const QString name = entryName(entry);
        // An ISO image lists its root directory itself.
        if (name == QLatin1String(".") || name == QLatin1String("./")) {
            continue;
        }
        // The strict comparison leaves room for the newline: with a limit of 100, 90 characters
        // and a name of 9 make exactly 100. A name that does not fit is left out, but a shorter
        // one after it may still go in.
        if (withText && listing->text.size() + name.size() < TextLimit) {
            listing->text.append(name).append(QLatin1Char('\n'));
        }
        if (served.comicBook && archive_entry_filetype(entry) == AE_IFREG) {
            if (isPage(name)) {
                ++listing->pages;
            } else if (isComicInfo(name) && listing->comicInfo.isEmpty()) {
                // The data has to be read now, since the next header read moves past it. The first
                // file that yields data wins.
                listing->comicInfo = entryData(a);
            }
        }
        // Counts the bytes coming out of the last filter, thus the decompressed size of a
        // compressed tar's stream. Passing the budget ends the walk but keeps the listing.
        if (archive_filter_bytes(a, 0) > MaxInflatedBytes) {
            return true;
        }
    }
    return true;
}

void addFormatProperties(int fd, const Served &served, const Listing &listing, QJsonObject *properties)
{
    QString title;
    QString comment;
    if (served.kind == Kind::Iso) {
        title = isoVolumeLabel(fd);
    } else if (served.kind == Kind::Zip) {
        comment = zipComment(fd);
    }
    if (!title.isEmpty()) {
        properties->insert(QStringLiteral("title"), title);
    }
    if (!comment.isEmpty()) {
        properties->insert(QStringLiteral("comment"), comment);
    }
    if (served.comicBook) {
        if (listing.pages > 0) {
            properties->insert(QStringLiteral("pageCount"), listing.pages);
        }
        readComicInfo(listing.comicInfo, properties);
    }
}
}

// On success the object in properties is replaced, not merged; on failure it is untouched and
// error is set. The descriptor must be seekable and stays open for the caller.
bool extractArchiveMetadata(int fd, const QString &mimeType, bool withText, QJsonObject *properties, QString *error)
{
    const Served *served = servedType(mimeType);
    if (!served) {
        *error = QStringLiteral("%1 is not an archive type this helper reads").arg(mimeType);
        return false;
    }
    ArchivePointer a(archive_read_new());
    if (!a) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    enableFormat(a.get(), served->kind);
    // libarchive reads from the current position, so a descriptor that was used before has to be
    // rewound first.
    if (::lseek(fd, 0, SEEK_SET) != 0 || archive_read_open_fd(a.get(), fd, 65536) != ARCHIVE_OK) {
        *error = QStringLiteral("cannot read the file as an archive: %1")
                     .arg(QString::fromUtf8(archive_error_string(a.get())));
        return false;
    }
    Listing listing;
    if (!listEntries(a.get(), *served, withText, &listing, error)) {
        return false;
    }
    // The raw reader takes any bytes: a compressed file must have been decompressed.
    if (served->kind == Kind::Compressed && archive_filter_count(a.get()) < 2) {
        *error = QStringLiteral("cannot read the file as compressed data");
        return false;
    }
    QJsonObject found{{QStringLiteral("typeInfo"), QStringLiteral("Archive")}};
    addFormatProperties(fd, *served, listing, &found);
    if (served->kind == Kind::Compressed) {
        // Replaces the raw reader's entry name, which does not come from the file. For bzip2 and
        // xz the gzip signature check fails, the text becomes empty and no "text" is inserted.
        listing.text = gzipOriginalName(fd);
    }
    if (withText && !listing.text.isEmpty()) {
        found.insert(QStringLiteral("text"), listing.text.trimmed());
    }
    *properties = found;
    return true;
}

bool extractArchiveMetadata(const QString &path, const QString &mimeType, bool withText, QJsonObject *properties,
                            QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot open the file");
        return false;
    }
    // The archive handle is freed before this call returns, so nothing still uses the descriptor
    // when it is closed.
    const bool read = extractArchiveMetadata(fd, mimeType, withText, properties, error);
    ::close(fd);
    return read;
}
}
