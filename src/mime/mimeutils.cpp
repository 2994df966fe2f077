#include <velmora/mimeutils.h>

#include "mime/mimeancestors_p.h"
#include "mime/mimecache_p.h"
#include "pluginsupport/mimelookup_p.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

namespace Velmora
{
namespace
{
// The database's type of a name, remembered by each thread: every call into
// QMimeDatabase takes its process-wide lock, and a walk meets few names.
QMimeType typeForName(const QString &name, const QMimeDatabase &db)
{
    thread_local QHash<QString, QMimeType> known;
    auto it = known.constFind(name);
    if (it == known.constEnd()) {
        it = known.insert(name, db.mimeTypeForName(name));
    }
    return it.value();
}

// QMimeDatabase::mimeTypeForFile(path, MatchContent), with the magic matched
// outside the database's lock when that is possible (see MimeCache).
QMimeType contentTypeOf(const QString &filePath, const QMimeDatabase &db)
{
    const MimeCache *cache = MimeCache::instance();
    if (!cache) {
        return db.mimeTypeForFile(filePath, QMimeDatabase::MatchContent);
    }
    if (QFileInfo(filePath).isDir()) {
        return db.mimeTypeForName(QStringLiteral("inode/directory"));
    }
    // Special files are told by their kind; opening a FIFO could wait forever.
    struct stat status;
    if (::stat(QFile::encodeName(filePath).constData(), &status) == 0) {
        if (S_ISCHR(status.st_mode)) {
            return db.mimeTypeForName(QStringLiteral("inode/chardevice"));
        }
        if (S_ISBLK(status.st_mode)) {
            return db.mimeTypeForName(QStringLiteral("inode/blockdevice"));
        }
        if (S_ISFIFO(status.st_mode)) {
            return db.mimeTypeForName(QStringLiteral("inode/fifo"));
        }
        if (S_ISSOCK(status.st_mode)) {
            return db.mimeTypeForName(QStringLiteral("inode/socket"));
        }
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return db.mimeTypeForName(QStringLiteral("application/octet-stream"));
    }
    // The same first 16 KiB that the database reads.
    return typeForName(cache->typeNameForData(file.peek(16384)), db);
}
}

void MimeLookup::checkCaches()
{
    MimeCache::instance();
}

QList<QMimeType> MimeLookup::typesForFileName(const QString &filePath, const QMimeDatabase &db)
{
    const MimeCache *cache = MimeCache::instance();
    const std::optional<QStringList> names = cache ? cache->typeNamesForFileName(filePath) : std::nullopt;
    if (!names) {
        return db.mimeTypesForFileName(filePath);
    }
    QList<QMimeType> types;
    types.reserve(names->size());
    for (const QString &name : *names) {
        types.append(typeForName(name, db));
    }
    return types;
}

bool MimeLookup::inherits(const QMimeType &type, const QString &ancestor)
{
    thread_local QHash<QPair<QString, QString>, bool> known;
    const QPair<QString, QString> key(type.name(), ancestor);
    auto it = known.constFind(key);
    if (it == known.constEnd()) {
        it = known.insert(key, type.inherits(ancestor) || mimeTypeAncestors(type.name()).contains(ancestor));
    }
    return it.value();
}

QMimeType MimeUtils::strictMimeType(const QString &filePath, const QMimeDatabase &db)
{
    const QList<QMimeType> nameCandidates = MimeLookup::typesForFileName(filePath, db);
    const QMimeType contentType = contentTypeOf(filePath, db);
    if (nameCandidates.contains(contentType)) {
        return contentType;
    }
    const QString contentName = contentType.name();
    for (const QMimeType &candidate : nameCandidates) {
        if (MimeLookup::inherits(candidate, contentName)) {
            return candidate;
        }
    }
    return contentType;
}
}
