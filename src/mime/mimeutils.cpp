#include <velmora/mimeutils.h>

#include "mime/mimeancestors_p.h"
#include "mime/mimecache_p.h"
#include "mime/ownmimedefinition_p.h"
#include "pluginsupport/mimelookup_p.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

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

// The suffixes (".xmp", in lower case) of the globs of the MIME definition the
// library installs, and the names of their types.
QHash<QString, QString> readOwnSuffixes()
{
    QHash<QString, QString> suffixes;
    QXmlStreamReader xml(QByteArray::fromRawData(OwnMimeDefinition, int(sizeof OwnMimeDefinition) - 1));
    QString type;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("mime-type")) {
            type = xml.attributes().value(QStringLiteral("type")).toString();
        } else if (xml.name() == QLatin1String("glob")) {
            const QString pattern = xml.attributes().value(QStringLiteral("pattern")).toString();
            suffixes.insert(pattern.mid(1).toLower(), type);
        }
    }
    return suffixes;
}

// The types the library's own definition gives a file name, for a database that
// has not read that definition; none when the database knows the name anyway.
QList<QMimeType> ownTypesForFileName(const QString &filePath, const QMimeDatabase &db)
{
    static const QHash<QString, QString> suffixes = readOwnSuffixes();
    const QString name = QFileInfo(filePath).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString type = dot < 0 ? QString() : suffixes.value(name.mid(dot).toLower());
    if (type.isEmpty()) {
        return {};
    }
    const QMimeType known = typeForName(type, db);
    return known.isValid() ? QList<QMimeType>{known} : QList<QMimeType>();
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
    QList<QMimeType> types;
    if (!names) {
        types = db.mimeTypesForFileName(filePath);
    } else {
        types.reserve(names->size());
        for (const QString &name : *names) {
            types.append(typeForName(name, db));
        }
    }
    return types.isEmpty() ? ownTypesForFileName(filePath, db) : types;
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
