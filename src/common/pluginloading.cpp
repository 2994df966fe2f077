#include "common/pluginloading_p.h"

#include <QPluginLoader>

#include <mutex>

namespace Velmora
{
namespace
{
// A std::mutex rather than a QMutex: its waits are visible to ThreadSanitizer.
std::mutex loadingMutex;
}

PluginInstance loadPluginInstance(const QString &path)
{
    const std::lock_guard<std::mutex> lock(loadingMutex);
    PluginInstance instance;
    // The loader may go: the library stays loaded and its root object alive.
    QPluginLoader loader(path);
    instance.loaded = loader.load();
    if (!instance.loaded) {
        instance.loadError = loader.errorString();
        return instance;
    }
    instance.root = loader.instance();
    return instance;
}
}
