#ifndef VELMORA_PLUGINLOADING_P_H
#define VELMORA_PLUGINLOADING_P_H

#include <QString>

class QObject;

namespace Velmora
{
struct PluginInstance {
    QObject *root = nullptr;
    // Empty when the library loaded; the loader's reason otherwise.
    QString loadError;
    bool loaded = false;
};

/**
 * Loads the plug-in library at @p path and returns its root object. Every
 * loader of one library gets the same root object, and the factory that
 * Q_PLUGIN_METADATA generates creates it without any locking: two threads
 * asking at once would both construct one and race on the pointer that keeps
 * it. So all loading in the process goes through one lock, and plug-in
 * constructors never run concurrently with each other. A library loaded once
 * answers later calls with its root object at once, without that lock.
 */
PluginInstance loadPluginInstance(const QString &path);
}

#endif
