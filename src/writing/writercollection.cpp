#include "writing/writercollection_p.h"
#include "writing/externalwriter_p.h"
#include "writing/writer_p.h"

#include "common/installpaths_p.h"
#include "pluginsupport/logging_p.h"
#include "mime/mimeancestors_p.h"
#include "common/pluginloading_p.h"
#include "common/pluginmetadatafinder_p.h"

#include <QDir>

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

QList<Writer *> WriterCollection::fetchWriters(const QString &mimetype) const
{
    return lookupWithAncestors(mimetype, [this](const QString &type) {
        return d->index.values(type);
    });
}
}
