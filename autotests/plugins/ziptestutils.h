#ifndef VELMORA_ZIPTESTUTILS_H
#define VELMORA_ZIPTESTUTILS_H

// Builds zip files for the tests of zip-based extractors (office, epub), so
// that hostile packages (bombs, cut entries) need no committed fixture.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <zip.h>

namespace DocumentTest
{
using ZipEntries = QList<QPair<QString, QByteArray>>;

/// Writes @p entries, deflated, to a new zip file at @p path.
inline bool writeZip(const QString &path, const ZipEntries &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return false;
    }
    for (const auto &entry : entries) {
        // libzip reads the buffers only in zip_close, and they outlive it here.
        zip_source_t *source = zip_source_buffer(archive, entry.second.constData(), zip_uint64_t(entry.second.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, entry.first.toUtf8().constData(), source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    return zip_close(archive) == 0;
}

/// @p head, then @p unit repeated until @p size bytes, then @p tail: a highly compressible entry.
inline QByteArray bombEntry(const QByteArray &head, const QByteArray &unit, const QByteArray &tail, int size)
{
    QByteArray data = head;
    data.reserve(size + tail.size());
    while (data.size() < size) {
        data += unit;
    }
    return data + tail;
}
}

#endif
