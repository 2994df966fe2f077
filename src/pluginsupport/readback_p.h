#ifndef VELMORA_READBACK_P_H
#define VELMORA_READBACK_P_H

#include <velmora/extraction.h>
#include <velmora/writing.h>
#include <velmora/velmora_export.h>
#include <velmora/writestatus.h>

#include <QList>
#include <QString>

#include <functional>

namespace Velmora
{
/**
 * A writer's last look at what it produced, before the new version replaces
 * the original: both are read with the extractors of their type, and every
 * property but those the write was asked to change must read the same. What
 * no writer was meant to change but did (an entry the rewriting library could
 * not parse and dropped, text damaged by a foreign encoding) refuses the write.
 * Exported for the library's own writer plug-ins; not a public interface.
 */
namespace ReadBack
{
/**
 * Ok when the extractors of @p mimetype read from @p newVersion what they read
 * from @p original, the types and every property but @p changed alike;
 * otherwise a Failed status naming the first property that differs.
 */
VELMORA_EXPORT WriteStatus compare(const QString &original, const QString &newVersion, const QString &mimetype,
                                   const QList<Property::Property> &changed);

/// The check of a write of @p data (see FileReplacement::Check): compare() with
/// the file it names, its type and the properties it gives.
VELMORA_EXPORT std::function<WriteStatus(const QString &newVersion)> checkFor(const WriteData &data);
}
}

#endif
