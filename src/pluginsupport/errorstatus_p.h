#ifndef VELMORA_ERRORSTATUS_P_H
#define VELMORA_ERRORSTATUS_P_H

#include <velmora/velmora_export.h>
#include <velmora/writestatus.h>

namespace Velmora
{
/**
 * The WriteStatus code for the system's error number @p error of a failed write,
 * rename, attribute change or removal: what every writer and the user metadata
 * setters report, so that one error reads the same whichever wrote the file.
 * Numbers it does not classify are Failed. Thread-safe. Exported for the in-tree
 * plug-ins; not part of the public interface.
 */
VELMORA_EXPORT WriteStatus::Code writeStatusCodeForError(int error);
}

#endif
