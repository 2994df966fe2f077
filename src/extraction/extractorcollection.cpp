/*
 * Finds the available extractors and answers which of them serve a MIME type. Construction gathers
 * plug-in libraries and helper directories into one vector, then indexes pointers into it by type.
 * Libraries that carry metadata are loaded only when a lookup first needs them, and one that fails
 * to load is dropped from the index. The vector owns the extractors, so the pointers handed out
 * last only as long as the collection.
 */
#include "extraction/extractor_p.h"
#include "extraction/externalextractor_p.h"

#include "common/installpaths_p.h"
#include "pluginsupport/helperstart_p.h"
#include "pluginsupport/logging_p.h"
#include "mime/mimeancestors_p.h"
#include "common/pluginmetadatafinder_p.h"

#include <QDir>
#include <QMultiHash>

#include <algorithm>
#include <iterator>

#include <vector>

namespace Velmora
{
struct ExtractorCollectionPrivate {
    // Points into extractors, which is complete before the index is built and never changes.
    QMultiHash<QString, Extractor *> mimeIndex;
    std::vector<Extractor> extractors;

    void findPlugins();
    void findExternalExtractors();
    void buildIndex();
    QList<Extractor *> lookup(const QString &mimetype);
    void removeFromIndex(const Extractor *extractor);

    // Null for a library that has not been loaded yet.
    static ExtractorPlugin *pluginOf(const Extractor *extractor)
    {
        return extractor->d->plugin;
    }
};

void ExtractorCollectionPrivate::findPlugins()
{
    // Libraries without metadata must be asked for explicitly; the first branch below handles
    // them.
    const QVector<PluginMetaData> records =
        PluginMetaDataFinder::findPlugins(InstallPaths::extractorPluginSubdir(), {}, PluginMetaDataFinder::AllowEmptyMetaData);
    for (const PluginMetaData &record : records) {
        Extractor extractor;
        extractor.d->pluginPath = record.fileName();
        // A new Extractor owns its plug-in by default and would delete it when destroyed.
        extractor.setAutoDeletePlugin(Extractor::NotOwnedByExtractor);
        if (record.rawData().isEmpty()) {
            // Only loading the library tells which types it serves.
            qCDebug(VELMORA_LOG) << "Found plugin without metadata:" << extractor.d->pluginPath;
            // Kept only if it loads and names at least one type; otherwise no lookup could ever
            // find it.
            if (extractor.loadPlugin() && !extractor.mimetypes().isEmpty()) {
                extractors.push_back(std::move(extractor));
            }
        } else {
            qCDebug(VELMORA_LOG) << "Found plugin with metadata:" << extractor.d->pluginPath;
            extractor.setMetaData(record.rawData().toVariantMap());
            extractors.push_back(std::move(extractor));
        }
    }
}

void ExtractorCollectionPrivate::findExternalExtractors()
{
    const QString dirPath = InstallPaths::externalExtractorDir();
    qCDebug(VELMORA_LOG) << "Searching for external extractors:" << dirPath;
    const QDir dir(dirPath);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &name : names) {
        qCDebug(VELMORA_LOG) << "Adding plugin - " << dirPath << ":" << name;
        auto external = std::make_unique<ExternalExtractor>(dir.absoluteFilePath(name));
        // No usable manifest: the unique_ptr deletes the object.
        if (external->mimetypes().isEmpty()) {
            continue;
        }
        Extractor extractor;
        // Ownership passes to the extractor. Moving it into the vector leaves the local one with a
        // null d, so its destructor does not delete the plug-in.
        extractor.setExtractorPlugin(external.release());
        extractor.setAutoDeletePlugin(Extractor::OwnedByExtractor);
        extractors.push_back(std::move(extractor));
    }
}

void ExtractorCollectionPrivate::buildIndex()
{
    for (Extractor &extractor : extractors) {
        const QMap<QString, QVariant> metaData = extractor.extractorProperties();
        // The keys of "MimeTypes" are the types, so {"MimeTypes": {"text/plain": {}}} is indexed
        // under "text/plain" without loading the library. Only extractors without metadata are
        // asked directly.
        const QStringList types = !metaData.isEmpty() ? metaData.value(QStringLiteral("MimeTypes")).toMap().keys()
                                                      : extractor.mimetypes();
        // A multi-hash puts the entry inserted last in front: later extractors win.
        for (const QString &type : types) {
            mimeIndex.insert(type, &extractor);
        }
    }
}

// An extractor has one entry for each of its types, so the whole index is searched, not just the
// type being looked up.
void ExtractorCollectionPrivate::removeFromIndex(const Extractor *extractor)
{
    for (auto it = mimeIndex.begin(); it != mimeIndex.end();) {
        it = it.value() == extractor ? mimeIndex.erase(it) : std::next(it);
    }
}

// Returns only extractors that are loaded. When one fails, the list is fetched anew: if A and B
// serve a type and B does not load, the second round returns A alone.
QList<Extractor *> ExtractorCollectionPrivate::lookup(const QString &mimetype)
{
    for (;;) {
        const QList<Extractor *> found = mimeIndex.values(mimetype);
        if (found.isEmpty()) {
            qCDebug(VELMORA_LOG) << "No extractor for" << mimetype;
            return found;
        }
        qCDebug(VELMORA_LOG) << "Fetching extractors for" << mimetype;
        const auto failed = std::find_if(found.cbegin(), found.cend(), [](Extractor *extractor) {
            return !extractor->loadPlugin();
        });
        if (failed == found.cend()) {
            return found;
        }
        // Every round drops one extractor from the index, so this ends.
        removeFromIndex(*failed);
    }
}

ExtractorCollection::ExtractorCollection()
    : d(new ExtractorCollectionPrivate)
{
    // The order sets the precedence: helpers are added after the libraries and so come first for a
    // type both serve. The index comes last because growing the vector would move the extractors
    // it points to.
    d->findPlugins();
    d->findExternalExtractors();
    d->buildIndex();
}

ExtractorCollection::~ExtractorCollection() = default;

// Although const, this may load plug-ins and remove index entries, with no lock held; calls must
// not overlap.
QList<Extractor *> ExtractorCollection::fetchExtractors(const QString &mimetype) const
{
    return lookupWithAncestors(mimetype, [this](const QString &type) {
        return d->lookup(type);
    });
}

QList<Extractor *> ExtractorCollection::allExtractors()
{
    QList<Extractor *> loaded;
    for (Extractor &extractor : d->extractors) {
        // One that fails to load is skipped but stays in the vector, so the next call tries it
        // again.
        if (extractor.loadPlugin()) {
            loaded.append(&extractor);
        }
    }
    return loaded;
}

void startHelpersAhead(const ExtractorCollection &collection, const QString &mimeType)
{
    for (const Extractor *extractor : collection.fetchExtractors(mimeType)) {
        // The cast gives null for plug-ins that run inside the process, which have no helper to
        // start.
        if (auto *external = qobject_cast<ExternalExtractor *>(ExtractorCollectionPrivate::pluginOf(extractor))) {
            external->startHelperAhead();
        }
    }
}
}
