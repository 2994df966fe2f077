/*
 * Lists plug-in libraries and helper programs from their metadata and manifests alone. One
 * file-local function handles libraries and another handles directories of helpers; both append to
 * a vector that listPlugins() owns and hands through four calls. The order of those calls is
 * therefore the order of the kinds in the result.
 */
#include "pluginsupport/pluginlisting_p.h"

#include "common/helpermanifest_p.h"
#include "common/installpaths_p.h"
#include "common/pluginmetadatafinder_p.h"

#include <QDir>
#include <QJsonObject>

namespace Velmora
{
namespace
{
void listLibraries(PluginListing::Kind kind, const QString &relativeDir, QVector<PluginListing> &listing)
{
    // Libraries without metadata are let through here and get an entry too.
    const auto records = PluginMetaDataFinder::findPlugins(relativeDir, {}, PluginMetaDataFinder::AllowEmptyMetaData);
    for (const PluginMetaData &record : records) {
        // The types are the keys of the "MimeTypes" object. A missing value converts to an empty
        // object, which gives an empty list and not an error.
        listing.append({kind, record.fileName(), record.rawData().value(QLatin1String("MimeTypes")).toObject().keys()});
    }
}

void listHelpers(PluginListing::Kind kind, const QString &directory, HelperManifest::Presence presence,
                 QVector<PluginListing> &listing)
{
    const QDir dir(directory);
    // entryList() sorts by name unless told otherwise, and a directory that does not exist gives
    // no names, so nothing is appended.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString helperDir = dir.filePath(name);
        const std::optional<HelperManifest> manifest = HelperManifest::find(helperDir, presence);
        // An external extractor without MIME types is never added to the collection.
        if (!manifest || (kind == PluginListing::Kind::ExternalExtractor && manifest->mimetypes.isEmpty())) {
            continue;
        }
        listing.append({kind, manifest->program.isEmpty() ? helperDir : manifest->program, manifest->mimetypes});
    }
}
}

QVector<PluginListing> listPlugins()
{
    QVector<PluginListing> listing;
    listLibraries(PluginListing::Kind::Extractor, InstallPaths::extractorPluginSubdir(), listing);
    listHelpers(PluginListing::Kind::ExternalExtractor, InstallPaths::externalExtractorDir(),
                HelperManifest::extractorPresence, listing);
    listLibraries(PluginListing::Kind::Writer, InstallPaths::writerPluginSubdir(), listing);
    listHelpers(PluginListing::Kind::ExternalWriter, InstallPaths::externalWriterDir(), HelperManifest::writerPresence,
                listing);
    return listing;
}
}
