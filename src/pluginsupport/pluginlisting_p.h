#ifndef VELMORA_PLUGINLISTING_P_H
#define VELMORA_PLUGINLISTING_P_H

#include <velmora/velmora_export.h>

#include <QString>
#include <QStringList>
#include <QVector>

namespace Velmora
{
/// One extractor or writer found where the collections look, described without loading it.
struct PluginListing {
    enum class Kind {
        Extractor,
        ExternalExtractor,
        Writer,
        ExternalWriter,
    };
    Kind kind;
    /// The plug-in library, or the helper program (its directory when the manifest names none).
    QString origin;
    /// The MIME types it declares; empty for a library without metadata (known once loaded).
    QStringList mimetypes;
};

/**
 * Every extractor and writer that ExtractorCollection and WriterCollection would
 * consider, by the same rules: extractor libraries, external extractors, writer
 * libraries, then external writers; helpers in name order. Loads nothing and
 * starts nothing. Exported for the velmora tool ("velmora plugins").
 */
VELMORA_EXPORT QVector<PluginListing> listPlugins();
}

#endif
