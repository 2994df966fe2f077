#include "extraction/extractor_p.h"

#include "common/logging_p.h"

#include <QPluginLoader>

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
    if (d->plugin) {
        d->plugin->extract(result);
    }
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
    // The loader may go: the library stays loaded and its root object alive.
    QPluginLoader loader(d->pluginPath);
    if (!loader.load()) {
        qCWarning(VELMORA_LOG) << "Could not create Extractor:" << d->pluginPath;
        qCWarning(VELMORA_LOG) << loader.errorString();
        return false;
    }
    QObject *root = loader.instance();
    if (!root) {
        qCWarning(VELMORA_LOG) << "Could not create instance:" << d->pluginPath;
        return false;
    }
    ExtractorPlugin *plugin = qobject_cast<ExtractorPlugin *>(root);
    if (!plugin) {
        qCWarning(VELMORA_LOG) << "Could not convert to ExtractorPlugin:" << d->pluginPath;
        return false;
    }
    d->plugin = plugin;
    d->ownership = NotOwnedByExtractor;
    return true;
}
}
