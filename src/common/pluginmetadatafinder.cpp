#include "common/pluginmetadatafinder_p.h"

#include "common/installpaths_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLibrary>
#include <QPluginLoader>
#include <QSet>

#include <mutex>
#include <string>
#include <unordered_map>

#include <sys/stat.h>

namespace Velmora
{
PluginMetaData::PluginMetaData(const QString &fileName, const QJsonObject &rawData)
    : m_fileName(fileName)
    , m_rawData(rawData)
{
}

QString PluginMetaData::fileName() const
{
    return m_fileName;
}

QJsonObject PluginMetaData::rawData() const
{
    return m_rawData;
}

namespace PluginMetaDataFinder
{
namespace
{
QStringList searchDirectories(const QString &relativeDir)
{
    QStringList bases = QCoreApplication::libraryPaths();
    bases.append(InstallPaths::pluginDir());

    QStringList dirs;
    QSet<QString> seen;
    for (const QString &base : qAsConst(bases)) {
        const QFileInfo info(QDir(base).filePath(relativeDir));
        if (!info.isDir()) {
            continue;
        }
        // The installed directory is often one of Qt's own paths as well.
        const QString canonical = info.canonicalFilePath();
        if (!seen.contains(canonical)) {
            seen.insert(canonical);
            dirs.append(info.absoluteFilePath());
        }
    }
    return dirs;
}

// QPluginLoader::metaData() reads the library's metadata section without loading
// it, but what it returns shares its data with the copy that Qt caches for that
// file, for every loader in the process on any thread. A share held past the
// loader can be the last one; Qt then frees, in our frame (its destructor
// tail-calls the delete), data that another thread's loader wrote, ordered only
// by Qt's own locks and counts, which the sanitizer does not see. A record keeps
// data of its own, and the shares taken for the copy go while the loader, and so
// Qt's cached copy, still lives.
QJsonObject ownCopy(const QJsonObject &shared)
{
    return QJsonDocument::fromJson(QJsonDocument(shared).toJson(QJsonDocument::Compact)).object();
}

// What a library file was when its metadata was read: replacing it (a new inode)
// or writing to it (the change time) gives another identity.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

bool identify(const std::string &path, FileIdentity *identity)
{
    struct stat info {
    };
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    *identity = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    return true;
}

// The metadata of every library file inspected in the process, so that the
// collections of many threads read each file once: QPluginLoader reads it under
// a lock of Qt's shared by the whole process. Kept as compact JSON in standard
// strings, so that every record parses an object of its own (see ownCopy()).
class MetaDataCache
{
public:
    QJsonObject metaDataOf(const QString &path)
    {
        const std::string key = QFile::encodeName(path).toStdString();
        FileIdentity identity;
        const bool identified = identify(key, &identity);
        if (identified) {
            std::string json;
            if (lookUp(key, identity, &json)) {
                return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
            }
        }
        const QJsonObject metaData =
            ownCopy(QPluginLoader(path).metaData().value(QLatin1String("MetaData")).toObject());
        if (identified) {
            const std::string json = QJsonDocument(metaData).toJson(QJsonDocument::Compact).toStdString();
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_entries[key] = Entry{identity, json};
        }
        return metaData;
    }

private:
    struct Entry {
        FileIdentity identity;
        std::string json;
    };

    bool lookUp(const std::string &key, const FileIdentity &identity, std::string *json)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end() || !(it->second.identity == identity)) {
            return false;
        }
        *json = it->second.json;
        return true;
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};

MetaDataCache &metaDataCache()
{
    static MetaDataCache cache;
    return cache;
}
}

QVector<PluginMetaData> findPlugins(const QString &relativeDir, const Filter &filter, Options options)
{
    QVector<PluginMetaData> found;
    QSet<QString> seenNames;
    const QStringList dirs = searchDirectories(relativeDir);
    for (const QString &dirPath : dirs) {
        const QDir dir(dirPath);
        const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            if (!QLibrary::isLibrary(name) || seenNames.contains(name)) {
                continue;
            }
            seenNames.insert(name);
            const QString path = dir.absoluteFilePath(name);
            const QJsonObject metaData = metaDataCache().metaDataOf(path);
            if (metaData.isEmpty() && !options.testFlag(AllowEmptyMetaData)) {
                continue;
            }
            PluginMetaData record(path, metaData);
            if (!filter || filter(record)) {
                found.append(record);
            }
        }
    }
    return found;
}
}
}
