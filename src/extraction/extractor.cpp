#include "extraction/extractor_p.h"

#include "pluginsupport/logging_p.h"
#include "common/pluginloading_p.h"
#include "pluginsupport/regularfile_p.h"

#include <QFileInfo>

namespace Velmora
{
Extractor::Extractor()
    : d(new ExtractorPrivate)
{
}

Extractor::Extractor(Extractor &&other)
    : d(std::move(other.d))
{
}

Extractor::~Extractor()
{
    if (d && d->ownership == OwnedByExtractor) {
        delete d->plugin;
    }
}

void Extractor::extract(ExtractionResult *result)
{
    if (!d->plugin) {
        return;
    }
    // A FIFO, device or directory named like a document would block or never end
    // in whichever plug-in reads it: none is handed anything but a regular file.
    // A path that names nothing is left to the plug-in, which finds nothing to read.
    const QString path = result->inputUrl();
    if (!path.isEmpty() && QFileInfo::exists(path) && !RegularFile::isRegular(path)) {
        qCDebug(VELMORA_LOG) << "Not extracting from what is no regular file:" << path;
        return;
    }
    d->plugin->extract(result);
}

QStringList Extractor::mimetypes() const
{
    return d->plugin ? d->plugin->mimetypes() : QStringList();
}

QMap<QString, QVariant> Extractor::extractorProperties() const
{
    return d->metaData;
}

void Extractor::setExtractorPlugin(ExtractorPlugin *plugin)
{
    d->plugin = plugin;
}

void Extractor::setAutoDeletePlugin(ExtractorPluginOwnership autoDelete)
{
    d->ownership = autoDelete;
}

void Extractor::setMetaData(const QMap<QString, QVariant> &metaData)
{
    d->metaData = metaData;
}

bool Extractor::loadPlugin()
{
    if (d->plugin) {
        return true;
    }
    const PluginInstance instance = loadPluginInstance(d->pluginPath);
    if (!instance.loaded) {
        qCWarning(VELMORA_LOG) << "Could not create Extractor:" << d->pluginPath;
        qCWarning(VELMORA_LOG) << instance.loadError;
        return false;
    }
    if (!instance.root) {
        qCWarning(VELMORA_LOG) << "Could not create instance:" << d->pluginPath;
        return false;
    }
    ExtractorPlugin *plugin = qobject_cast<ExtractorPlugin *>(instance.root);
    if (!plugin) {
        qCWarning(VELMORA_LOG) << "Could not convert to ExtractorPlugin:" << d->pluginPath;
        return false;
    }
    d->plugin = plugin;
    d->ownership = NotOwnedByExtractor;
    return true;
}
}
