#ifndef VELMORA_ZIPTESTUTILS_H
#define VELMORA_ZIPTESTUTILS_H

// Builds zip files for the tests of zip-based extractors (office, epub), so
// that hostile packages (bombs, cut entries) need no committed fixture.

#include "plugintest.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <zip.h>

namespace PluginTest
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
        zip_source_t *source =
            zip_source_buffer(archive, entry.second.constData(), zip_uint64_t(entry.second.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.first.toUtf8().constData(), source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    return zip_close(archive) == 0;
}

/**
 * A zip file whose @p entries are stored (not compressed), and whose central
 * directory also names every one of @p aliases as an entry starting at the
 * first entry's data: one stream counted many times, as a hostile package does it.
 */
inline QByteArray overlappingZip(const ZipEntries &entries, const QStringList &aliases)
{
    const auto le = [](quint32 value, int bytes) {
        QByteArray data;
        for (int i = 0; i < bytes; ++i) {
            data += char((value >> (8 * i)) & 0xFF);
        }
        return data;
    };
    QByteArray file;
    QByteArray directory;
    int count = 0;
    const auto central = [&](const QByteArray &name, const QByteArray &data, int offset) {
        directory += "PK\x01\x02" + le(20, 2) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(crc32(data), 4)
            + le(quint32(data.size()), 4) + le(quint32(data.size()), 4) + le(quint32(name.size()), 2) + le(0, 2)
            + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(quint32(offset), 4) + name;
        ++count;
    };
    for (const auto &entry : entries) {
        const QByteArray name = entry.first.toUtf8();
        const int offset = file.size();
        file += "PK\x03\x04" + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(crc32(entry.second), 4)
            + le(quint32(entry.second.size()), 4) + le(quint32(entry.second.size()), 4) + le(quint32(name.size()), 2)
            + le(0, 2) + name + entry.second;
        central(name, entry.second, offset);
    }
    for (const QString &alias : aliases) {
        central(alias.toUtf8(), entries.first().second, 0);
    }
    const int directoryOffset = file.size();
    return file + directory + "PK\x05\x06" + le(0, 2) + le(0, 2) + le(quint32(count), 2) + le(quint32(count), 2)
        + le(quint32(directory.size()), 4) + le(quint32(directoryOffset), 4) + le(0, 2);
}

/**
 * Empty when @p result, read from a bomb whose text entry of @p size bytes repeats
 * the paragraph "All work and no play" (see bombEntry()), starts with that
 * paragraph and was cut well before the entry's size; else what is wrong.
 */
inline QString checkBombText(const RecordingResult &result, int size)
{
    if (result.pieces.isEmpty() || result.pieces.first() != QLatin1String("All work and no play")) {
        return QStringLiteral("the first paragraph is missing");
    }
    return result.text().size() < size / 4 ? QString()
                                           : QStringLiteral("%1 characters of text").arg(result.text().size());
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
