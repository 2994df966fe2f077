#include "extraction/extractor_p.h"

#include "pluginsupport/logging_p.h"
#include "common/pluginloading_p.h"
#include "pluginsupport/regularfile_p.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

namespace Velmora
{
namespace
{
// Whether @p path is the kind of file that the inode type @p mimetype names;
// false for every type that promises file content.
bool isOfInodeType(const QString &path, const QString &mimetype)
{
    static const QHash<QString, mode_t> kinds = {
        {QStringLiteral("inode/directory"), S_IFDIR},   {QStringLiteral("inode/mount-point"), S_IFDIR},
        {QStringLiteral("inode/fifo"), S_IFIFO},        {QStringLiteral("inode/chardevice"), S_IFCHR},
        {QStringLiteral("inode/blockdevice"), S_IFBLK}, {QStringLiteral("inode/socket"), S_IFSOCK},
    };
    const auto kind = kinds.constFind(mimetype);
    struct stat status;
    return kind != kinds.constEnd() && ::stat(QFile::encodeName(path).constData(), &status) == 0
        && (status.st_mode & S_IFMT) == kind.value();
}
}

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
    // in whichever plug-in reads it: none is handed anything but a regular file,
    // unless its type names that kind of file ("inode/directory" for a folder).
    // A path that names nothing is left to the plug-in, which finds nothing to read.
    const QString path = result->inputUrl();
    const bool exists = !path.isEmpty() && QFileInfo::exists(path);
    if (exists && !RegularFile::isRegular(path) && !isOfInodeType(path, result->inputMimetype())) {
        qCDebug(VELMORA_LOG) << "Not extracting from what is no regular file:" << path;
        result->addWarning(QStringLiteral("Not a regular file"));
        return;
    }
    if (!exists) {
        result->addWarning(QStringLiteral("No such file"));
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
