#include "common/pluginmetadatafinder_p.h"

#include "common/installpaths_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLibrary>
#include <QPluginLoader>
#include <QSet>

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
            const QJsonObject metaData =
                ownCopy(QPluginLoader(path).metaData().value(QLatin1String("MetaData")).toObject());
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
