#include "zipentryreplacement.h"

#include <zip.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include <memory>

namespace Velmora
{
namespace
{
struct SourceDeleter {
    void operator()(zip_source_t *source) const
    {
        zip_source_free(source);
    }
};
using Source = std::unique_ptr<zip_source_t, SourceDeleter>;

QString archiveError(zip_t *archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

// The archive libzip wrote back into its source on zip_close.
QString readBack(zip_source_t *source, QByteArray *edited)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size > zip_uint64_t(INT_MAX)
        || zip_source_open(source) < 0)
        return QStringLiteral("the new package cannot be read back");
    edited->resize(int(stat.size));
    const zip_int64_t got = zip_source_read(source, edited->data(), stat.size);
    zip_source_close(source);
    return got == zip_int64_t(stat.size) ? QString() : QStringLiteral("the new package cannot be read back");
}

// Replaces the entry inside an opened archive; the archive owns @p data's source once handed over.
QString replaceEntry(zip_t *archive, const QString &name, const QByteArray &data)
{
    const zip_int64_t index = zip_name_locate(archive, name.toUtf8().constData(), 0);
    if (index < 0)
        return QStringLiteral("the package has no entry %1").arg(name);
    zip_source_t *entry = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
    if (!entry || zip_file_replace(archive, zip_uint64_t(index), entry, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(entry);
        return QStringLiteral("the entry cannot be replaced: %1").arg(archiveError(archive));
    }
    if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) < 0)
        return QStringLiteral("the entry cannot be compressed: %1").arg(archiveError(archive));
    return QString();
}
}

QString replaceZipEntry(const QByteArray &package, const QString &name, const QByteArray &data, QByteArray *edited)
{
    zip_error_t error;
    zip_error_init(&error);
    // A buffer libzip owns: once it writes the new archive into the source it frees the
    // old buffer, which therefore must be its own (freeing the caller's crashes).
    void *copy = std::malloc(size_t(qMax(package.size(), 1)));
    if (!copy)
        return QStringLiteral("not enough memory for the package");
    std::memcpy(copy, package.constData(), size_t(package.size()));
    Source source(zip_source_buffer_create(copy, zip_uint64_t(package.size()), 1, &error));
    if (!source)
        std::free(copy);
    zip_t *archive = source ? zip_open_from_source(source.get(), 0, &error) : nullptr;
    if (!archive) {
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return QStringLiteral("not a readable package: %1").arg(reason);
    }
    zip_error_fini(&error);
    zip_source_keep(source.get()); // the archive releases it on close; it still holds the result
    QString reason = replaceEntry(archive, name, data);
    if (!reason.isEmpty()) {
        zip_discard(archive);
        return reason;
    }
    if (zip_close(archive) < 0) {
        reason = QStringLiteral("the package cannot be written: %1").arg(archiveError(archive));
        zip_discard(archive);
        return reason;
    }
    return readBack(source.get(), edited);
}
}
