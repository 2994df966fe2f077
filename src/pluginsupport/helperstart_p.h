#ifndef VELMORA_HELPERSTART_P_H
#define VELMORA_HELPERSTART_P_H

#include <velmora/extraction.h>
#include <velmora/velmora_export.h>

#include <QString>

namespace Velmora
{
/**
 * Starts, without waiting for it, a helper of each long-lived helper program that
 * @p collection has for @p mimeType (and that has none running), so that its start
 * overlaps the caller's work on other files. The helper serves every collection of
 * the process and dies with the calling thread, so call it from a thread that
 * outlives the work (the velmora tool's main thread), and keep a collection of the
 * program alive until then: the last one to go stops the helpers.
 * Exported for the velmora tool.
 */
VELMORA_EXPORT void startHelpersAhead(const ExtractorCollection &collection, const QString &mimeType);
}

#endif
