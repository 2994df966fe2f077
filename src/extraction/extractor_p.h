#ifndef VELMORA_EXTRACTOR_P_H
#define VELMORA_EXTRACTOR_P_H

#include <velmora/extraction.h>

namespace Velmora
{
struct ExtractorPrivate {
    ExtractorPlugin *plugin = nullptr;
    Extractor::ExtractorPluginOwnership ownership = Extractor::OwnedByExtractor;
    QMap<QString, QVariant> metaData;
    // Library file to load the plug-in from; set by the collection.
    QString pluginPath;
};
}

#endif
