#ifndef VELMORA_ARCHIVE_ARCHIVEREADER_P_H
#define VELMORA_ARCHIVE_ARCHIVEREADER_P_H

#include <QJsonObject>
#include <QString>

namespace VelmoraArchive
{
// Entry names handed over as text, in characters.
constexpr int TextLimit = 8 * 1024 * 1024;
// Entries looked at; an archive with more is listed up to here.
constexpr int MaxEntries = 100000;
// Bytes the format reader may get out of the decompressors while walking the
// headers (a compressed tar is inflated to reach each one); the walk stops there.
constexpr qint64 MaxInflatedBytes = 1024LL * 1024 * 1024;
// The most of ComicInfo.xml that is read (the only entry whose data is read).
constexpr qint64 MaxComicInfoBytes = 1024 * 1024;

/**
 * Lists the archive open on @p fd (read from offset 0, never written), of the
 * served MIME type @p mimeType, and returns its metadata keyed by canonical
 * property names, with "typeInfo" set to "Archive" and, when @p withText, the
 * entry names one a line as "text": for an ISO 9660 image its volume label as
 * title, for a ZIP its comment, for a comic book its page count (the images)
 * and what its ComicInfo.xml says, for a gzip file its original name.
 * Only ComicInfo.xml is decompressed, within MaxComicInfoBytes; nothing is written.
 * Returns false and sets @p error when the file is not an archive of that type;
 * @p properties is then left unchanged.
 */
bool extractArchiveMetadata(int fd, const QString &mimeType, bool withText, QJsonObject *properties, QString *error);

/// The same for the file at @p path, opened read-only.
bool extractArchiveMetadata(const QString &path, const QString &mimeType, bool withText, QJsonObject *properties,
                            QString *error);
}

#endif
