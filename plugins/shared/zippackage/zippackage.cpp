#include "zippackage.h"

#include "regularfile_p.h"

#include <QSet>
#include <QUrl>
#include <QtEndian>

#include <climits>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace Velmora
{
namespace
{
struct ZipFileCloser {
    void operator()(zip_file_t *file) const
    {
        // A shared_ptr calls its deleter for a null pointer too.
        if (file) {
            zip_fclose(file);
        }
    }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The end of a zip file where libzip looks for the end of its central
// directory: the record, a comment of up to 64 KiB, and the zip64 records before.
constexpr qint64 TailSize = 22 + 0xffff + 20 + 56;

quint64 zip64EntryCount(const QByteArray &tail, int endRecord, const std::function<QByteArray(qint64, qint64)> &readAt)
{
    const int locator = endRecord - 20;
    if (locator < 0 || !tail.mid(locator).startsWith("PK\x06\x07")) {
        return 0;
    }
    const auto recordOffset = qFromLittleEndian<quint64>(tail.constData() + locator + 8);
    const QByteArray record = readAt(qint64(qMin<quint64>(recordOffset, quint64(LLONG_MAX))), 56);
    if (record.size() < 56 || !record.startsWith("PK\x06\x06")) {
        return 0;
    }
    return qMax(qFromLittleEndian<quint64>(record.constData() + 24),
                qFromLittleEndian<quint64>(record.constData() + 32));
}

/**
 * True when no end record of a central directory in the file, as libzip may
 * pick one, names more than ZipPackage::MaxEntries entries: libzip allocates
 * every entry of the directory when it opens the file, before any is read.
 * @p readAt reads length bytes at an offset of a file of @p size bytes.
 */
bool centralDirectoryWithinLimits(qint64 size, const std::function<QByteArray(qint64, qint64)> &readAt)
{
    const qint64 start = qMax<qint64>(0, size - TailSize);
    const QByteArray tail = readAt(start, size - start);
    for (int at = tail.lastIndexOf("PK\x05\x06"); at >= 0; at = at > 0 ? tail.lastIndexOf("PK\x05\x06", at - 1) : -1) {
        if (at + 22 > tail.size()) {
            continue;
        }
        const quint16 onDisk = qFromLittleEndian<quint16>(tail.constData() + at + 8);
        const quint16 total = qFromLittleEndian<quint16>(tail.constData() + at + 10);
        if (qMax(onDisk, total) > ZipPackage::MaxEntries
            || zip64EntryCount(tail, at, readAt) > ZipPackage::MaxEntries) {
            return false;
        }
    }
    return true;
}

QByteArray readAtDescriptor(int fd, qint64 offset, qint64 length)
{
    QByteArray bytes(int(qBound<qint64>(0, length, TailSize)), '\0');
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (got <= 0) {
            break;
        }
        done += got;
    }
    bytes.resize(int(done));
    return bytes;
}
}

struct ZipPackagePrivate {
    zip_t *archive = nullptr;
    // Compressed bytes that entries may still be inflated from. Entries that
    // overlap in the file (one deflate stream named many times) would otherwise
    // cost their input once per name; the sum of the entries a real package
    // holds never exceeds the file.
    qint64 compressedLeft = 0;
    bool eachEntryOnce = true;
    bool damaged = false;
    QSet<zip_uint64_t> opened;

    // Each entry is inflated at most once, and only while the compressed input allows.
    ZipFile open(const QString &name)
    {
        if (!archive || name.isEmpty()) {
            return nullptr;
        }
        const zip_int64_t index = zip_name_locate(archive, name.toUtf8().constData(), 0);
        if (index < 0 || (eachEntryOnce && opened.contains(zip_uint64_t(index)))) {
            return nullptr;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_COMP_SIZE)
            || stat.comp_size > zip_uint64_t(compressedLeft)) {
            return nullptr;
        }
        opened.insert(zip_uint64_t(index));
        compressedLeft -= qint64(stat.comp_size);
        return ZipFile(zip_fopen_index(archive, zip_uint64_t(index), 0));
    }
};

ZipPackage::ZipPackage(const QString &path)
    : d(new ZipPackagePrivate)
{
    // Only a regular file, opened without blocking: a FIFO named like a document never ends.
    const int fd = RegularFile::open(path);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    d->compressedLeft = status.st_size;
    const auto readAt = [fd](qint64 offset, qint64 length) { return readAtDescriptor(fd, offset, length); };
    if (!centralDirectoryWithinLimits(status.st_size, readAt)) {
        ::close(fd);
        return;
    }
    int error = 0;
    // Read-only, and closed with zip_discard: the file is never rewritten.
    d->archive = zip_fdopen(fd, 0, &error);
    if (!d->archive) {
        ::close(fd);
    }
}

ZipPackage::ZipPackage(const QByteArray &bytes)
    : d(new ZipPackagePrivate)
{
    d->compressedLeft = 4 * qint64(bytes.size());
    d->eachEntryOnce = false;
    const auto readAt = [&bytes](qint64 offset, qint64 length) {
        return offset < 0 || offset > bytes.size() ? QByteArray()
                                                   : bytes.mid(int(offset), int(qMin<qint64>(length, TailSize)));
    };
    if (!centralDirectoryWithinLimits(bytes.size(), readAt)) {
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    d->archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (source && !d->archive) {
        zip_source_free(source);
    }
    zip_error_fini(&error);
}

ZipPackage::~ZipPackage()
{
    if (d->archive) {
        zip_discard(d->archive);
    }
}

bool ZipPackage::isValid() const
{
    return d->archive != nullptr;
}

bool ZipPackage::contains(const QString &name) const
{
    return d->archive && !name.isEmpty() && zip_name_locate(d->archive, name.toUtf8().constData(), 0) >= 0;
}

QStringList ZipPackage::entryNames() const
{
    QStringList names;
    const zip_int64_t count = d->archive ? zip_get_num_entries(d->archive, 0) : 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        if (const char *name = zip_get_name(d->archive, zip_uint64_t(index), 0)) {
            names.append(QString::fromUtf8(name));
        }
    }
    return names;
}

bool ZipPackage::isDamaged() const
{
    return d->damaged;
}

QByteArray ZipPackage::read(const QString &name, qint64 maxBytes) const
{
    ZipFile file = d->open(name);
    if (!file) {
        return QByteArray();
    }
    QByteArray data(0, '\0');
    char buffer[16384];
    while (data.size() < maxBytes) {
        const zip_uint64_t wanted = zip_uint64_t(qMin<qint64>(sizeof buffer, maxBytes - data.size()));
        const zip_int64_t got = zip_fread(file.get(), buffer, wanted);
        d->damaged = d->damaged || got < 0;
        if (got <= 0) {
            break;
        }
        data.append(buffer, int(got));
    }
    return data;
}

std::function<QByteArray(qint64)> ZipPackage::chunks(const QString &name) const
{
    ZipFile opened = d->open(name);
    if (!opened) {
        return {};
    }
    std::shared_ptr<zip_file_t> file(opened.release(), ZipFileCloser());
    ZipPackagePrivate *package = d.get();
    return [file, package](qint64 maxBytes) {
        QByteArray chunk(int(std::clamp<qint64>(maxBytes, 0, 1 << 20)), '\0');
        const zip_int64_t got = chunk.isEmpty() ? 0 : zip_fread(file.get(), chunk.data(), zip_uint64_t(chunk.size()));
        package->damaged = package->damaged || got < 0;
        chunk.resize(got > 0 ? int(got) : 0);
        return chunk;
    };
}

QString resolveEntryPath(const QString &base, const QString &href)
{
    // References are URLs: drop a fragment, undo percent-encoding, then walk the path.
    QString relative = href;
    relative.truncate(relative.indexOf(QLatin1Char('#')) >= 0 ? relative.indexOf(QLatin1Char('#')) : relative.size());
    relative = QUrl::fromPercentEncoding(relative.toUtf8());
    QStringList parts;
    if (!relative.startsWith(QLatin1Char('/'))) {
        parts = base.split(QLatin1Char('/'));
        parts.removeLast();
    }
    const QStringList steps = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &step : steps) {
        if (step == QLatin1String("..")) {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
        } else if (step != QLatin1String(".")) {
            parts.append(step);
        }
    }
    parts.removeAll(QString());
    return parts.join(QLatin1Char('/'));
}
}
