#ifndef VELMORA_WRITERCOLLECTION_P_H
#define VELMORA_WRITERCOLLECTION_P_H

#include <velmora/writing.h>

#include <QMultiHash>

#include <vector>

namespace Velmora
{
struct WriterCollectionPrivate {
    // Points into writers, which is complete before the index is built and never changes.
    QMultiHash<QString, Writer *> index;
    std::vector<Writer> writers;

    /// A ready writer around @p plugin; the only way to place a plug-in into a writer.
    static Writer makeWriter(WriterPlugin *plugin, Writer::WriterPluginOwnership ownership);

    void loadPlugins();
    void addExternalWriters();
    void buildIndex();
};
}

#endif
