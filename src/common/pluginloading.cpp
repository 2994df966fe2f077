#include "common/pluginloading_p.h"

#include <QFile>
#include <QPluginLoader>

#include <mutex>
#include <string>
#include <unordered_map>

namespace Velmora
{
namespace
{
// std::mutexes rather than QMutexes: their waits are visible to ThreadSanitizer.
std::mutex loadingMutex; // held while a library loads
std::mutex loadedMutex; // guards loadedRoots
// The root object of every library loaded, by the path it was asked for: the
// library stays loaded for the process and keeps its root object, so a later
// request needs neither Qt's loader (and its process-wide lock) nor to wait for
// another library's loading.
std::unordered_map<std::string, QObject *> loadedRoots;

QObject *loadedRoot(const std::string &key)
{
    const std::lock_guard<std::mutex> lock(loadedMutex);
    const auto it = loadedRoots.find(key);
    return it == loadedRoots.end() ? nullptr : it->second;
}
}

PluginInstance loadPluginInstance(const QString &path)
{
    PluginInstance instance;
    const std::string key = QFile::encodeName(path).toStdString();
    if ((instance.root = loadedRoot(key))) {
        instance.loaded = true;
        return instance;
    }
    const std::lock_guard<std::mutex> lock(loadingMutex);
    if ((instance.root = loadedRoot(key))) { // loaded by another thread meanwhile
        instance.loaded = true;
        return instance;
    }
    // The loader may go: the library stays loaded and its root object alive.
    QPluginLoader loader(path);
    instance.loaded = loader.load();
    if (!instance.loaded) {
        instance.loadError = loader.errorString();
        return instance;
    }
    instance.root = loader.instance();
    if (instance.root) {
        const std::lock_guard<std::mutex> rootsLock(loadedMutex);
        loadedRoots.emplace(key, instance.root);
    }
    return instance;
}
}
