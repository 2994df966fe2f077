#include "writing/writercollection_p.h"
#include "writing/externalwriter_p.h"
#include "writing/writer_p.h"

#include "common/installpaths_p.h"
#include "pluginsupport/logging_p.h"
#include "mime/mimeancestors_p.h"
#include "common/pluginloading_p.h"
#include "common/pluginmetadatafinder_p.h"

#include <QDir>

#include <algorithm>

namespace Velmora
{
Writer WriterCollectionPrivate::makeWriter(WriterPlugin *plugin, Writer::WriterPluginOwnership ownership)
{
    Writer writer;
    writer.d->plugin = plugin;
    writer.d->ownership = ownership;
    return writer;
}

void WriterCollectionPrivate::loadPlugins()
{
    const QVector<PluginMetaData> records =
        PluginMetaDataFinder::findPlugins(InstallPaths::writerPluginSubdir(), {}, PluginMetaDataFinder::AllowEmptyMetaData);
    for (const PluginMetaData &record : records) {
        QObject *root = loadPluginInstance(record.fileName()).root;
        if (!root) {
            qCDebug(VELMORA_LOG) << "Plugin could not create instance" << record.fileName();
            continue;
        }
        WriterPlugin *plugin = qobject_cast<WriterPlugin *>(root);
        if (!plugin) {
            qCDebug(VELMORA_LOG) << "Plugin could not be converted to a WriterPlugin";
            qCDebug(VELMORA_LOG) << record.fileName();
            continue;
        }
        writers.push_back(makeWriter(plugin, Writer::NotOwnedByWriter));
    }
}

void WriterCollectionPrivate::addExternalWriters()
{
    // A missing directory lists nothing. The default order is by name, ignoring case.
    const QDir dir(InstallPaths::externalWriterDir());
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // Kept even without MIME types; such a writer simply gets no index entry.
        writers.push_back(makeWriter(new ExternalWriter(dir.absoluteFilePath(name)), Writer::OwnedByWriter));
    }
}

void WriterCollectionPrivate::buildIndex()
{
    // A multi-hash yields the entry inserted last first: external writers before
    // plug-ins, and later plug-ins before earlier ones.
    for (Writer &writer : writers) {
        const QStringList types = writer.mimetypes();
        for (const QString &type : types) {
            index.insert(type, &writer);
        }
    }
}

WriterCollection::WriterCollection()
    : d(new WriterCollectionPrivate)
{
    d->loadPlugins();
    d->addExternalWriters();
    d->buildIndex();
}

WriterCollection::~WriterCollection() = default;

namespace
{
// A writer that tells what it stores counts for a type only when it stores
// something in it: one found through an ancestor may serve the ancestor alone
// (the photo writer serves TIFF, not the camera raw types built on it), and
// would otherwise list nothing to write and mark everything it wrote unwritten.
bool storesAnythingIn(const Writer &writer, const QString &mimetype)
{
    bool known = false;
    const bool properties = !writer.writableProperties(mimetype, &known).isEmpty();
    return !known || properties || int(writer.writableImageTypes(mimetype)) != 0;
}
}

QList<Writer *> WriterCollection::fetchWriters(const QString &mimetype) const
{
    return lookupWithAncestors(mimetype, [this, &mimetype](const QString &type) {
        QList<Writer *> writers = d->index.values(type);
        writers.erase(
            std::remove_if(writers.begin(), writers.end(),
                           [&mimetype](const Writer *writer) { return !storesAnythingIn(*writer, mimetype); }),
            writers.end());
        return writers;
    });
}
}
