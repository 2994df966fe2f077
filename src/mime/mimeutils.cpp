#include <velmora/mimeutils.h>

#include "mime/mimeancestors_p.h"
#include "mime/mimecache_p.h"
#include "mime/ownmimedefinition_p.h"
#include "pluginsupport/mimelookup_p.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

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

QMimeType typeOfData(const QByteArray &data, const QMimeDatabase &db)
{
    const MimeCache *cache = MimeCache::instance();
    return cache ? typeForName(cache->typeNameForData(data), db) : db.mimeTypeForData(data);
}

// An ID3v2 tag reads as MP3 by its first bytes ("ID3"), but heads other audio
// formats too (TrueAudio, FLAC, AAC): the audio behind the tag tells the format.
// Anything else there (MP3 frames, bytes that name nothing) leaves MP3.
QMimeType typeBehindId3Tag(const QString &filePath, const QMimeType &contentType, const QMimeDatabase &db)
{
    if (contentType.name() != QLatin1String("audio/mpeg")) {
        return contentType;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return contentType;
    }
    const QByteArray header = file.read(10);
    if (header.size() < 10 || !header.startsWith("ID3")) {
        return contentType;
    }
    // The size of the tag after its header: four bytes of seven bits each.
    qint64 tagEnd = 10;
    for (int i = 6; i < 10; ++i) {
        const uchar byte = uchar(header.at(i));
        if (byte & 0x80) {
            return contentType;
        }
        tagEnd += qint64(byte) << (7 * (9 - i));
    }
    const bool hasFooter = uchar(header.at(5)) & 0x10;
    if (!file.seek(tagEnd + (hasFooter ? 10 : 0))) {
        return contentType;
    }
    const QMimeType behind = typeOfData(file.read(16384), db);
    return behind.name().startsWith(QLatin1String("audio/")) ? behind : contentType;
}

// Short names a format gives its compressed form, where its glob does not spell
// out the compression: AbiWord writes "*.zabw" as gzip, and Dia its diagrams,
// under their one name "*.dia", unless told to write them plain.
QString compressionOfShortName(const QString &glob)
{
    if (glob == QLatin1String("*.zabw") || glob == QLatin1String("*.dia")) {
        return QStringLiteral("application/gzip");
    }
    return {};
}

// The name suffixes under which @p candidate is kept in @p container's compressed
// form: its globs that end in one of the container's own ("*.abw.gz" and
// gzip's "*.gz"), and its short names for that form. Remembered by each thread,
// as every question to a QMimeType takes the database's lock.
QStringList compressedFormSuffixes(const QMimeType &candidate, const QMimeType &container)
{
    thread_local QHash<QPair<QString, QString>, QStringList> known;
    const QPair<QString, QString> key(candidate.name(), container.name());
    auto it = known.constFind(key);
    if (it != known.constEnd()) {
        return it.value();
    }
    QStringList containerSuffixes;
    for (const QString &glob : container.globPatterns()) {
        if (glob.startsWith(QLatin1String("*."))) {
            containerSuffixes.append(glob.mid(1));
        }
    }
    QStringList suffixes;
    for (const QString &glob : candidate.globPatterns()) {
        // Only plain "*.suffix" globs; the others name no compressed form.
        const QString suffix = glob.mid(1);
        if (!glob.startsWith(QLatin1String("*.")) || suffix.contains(QLatin1Char('*'))
            || suffix.contains(QLatin1Char('?')) || suffix.contains(QLatin1Char('['))) {
            continue;
        }
        const bool spelledOut =
            std::any_of(containerSuffixes.cbegin(), containerSuffixes.cend(), [&](const QString &own) {
                return suffix.size() > own.size() && suffix.endsWith(own, Qt::CaseInsensitive);
            });
        if (spelledOut || compressionOfShortName(glob) == container.name()) {
            suffixes.append(suffix);
        }
    }
    return known.insert(key, suffixes).value();
}

// Whether the file's name says it is @p candidate in @p container's compressed
// form ("letter.abw.gz", "letter.zabw" for gzip). A container's content under a
// name that claims the plain form ("letter.abw") does not count.
bool nameSaysCompressedForm(const QString &filePath, const QMimeType &candidate, const QMimeType &container)
{
    const QString fileName = QFileInfo(filePath).fileName();
    const QStringList suffixes = compressedFormSuffixes(candidate, container);
    return std::any_of(suffixes.cbegin(), suffixes.cend(), [&](const QString &suffix) {
        return fileName.size() > suffix.size() && fileName.endsWith(suffix, Qt::CaseInsensitive);
    });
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
    const QMimeType contentType = typeBehindId3Tag(filePath, contentTypeOf(filePath, db), db);
    if (nameCandidates.contains(contentType)) {
        return contentType;
    }
    const QString contentName = contentType.name();
    for (const QMimeType &candidate : nameCandidates) {
        if (MimeLookup::inherits(candidate, contentName)) {
            return candidate;
        }
    }
    // A compressed document reads as its compression alone; the name tells what it holds.
    for (const QMimeType &candidate : nameCandidates) {
        if (nameSaysCompressedForm(filePath, candidate, contentType)) {
            return candidate;
        }
    }
    return contentType;
}
}
