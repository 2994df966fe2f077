// Shared by the tests of plug-ins serving text/plain (and XML) subtypes: the
// collection over the built plug-ins must hand such a type to the plug-in that
// names it, not to the plain-text one that serves every text/plain subtype.

#ifndef VELMORA_EXACTTYPETEST_H
#define VELMORA_EXACTTYPETEST_H

#include <velmora/extraction.h>

#include <QString>

namespace PluginTest
{
/// Empty when the extractors that a collection over the build's plug-ins (BUILT_PLUGINS)
/// picks for @p mimetype are one, reporting @p property for the file @p path and no line
/// count; else what went wrong.
inline QString checkServedByItsOwnPlugin(const QString &path, const QString &mimetype,
                                         Velmora::Property::Property property)
{
    using namespace Velmora;
    const ExtractorCollection collection;
    const QList<Extractor *> extractors = collection.fetchExtractors(mimetype);
    if (extractors.size() != 1) {
        return QStringLiteral("%1 extractors for %2").arg(extractors.size()).arg(mimetype);
    }
    SimpleExtractionResult result(path, mimetype, ExtractionResult::ExtractMetaData);
    extractors.first()->extract(&result);
    if (result.properties().contains(Property::LineCount)) {
        return QStringLiteral("the plain-text reader served %1").arg(mimetype);
    }
    return result.properties().contains(property) ? QString() : QStringLiteral("nothing reported for %1").arg(path);
}
}

#endif
