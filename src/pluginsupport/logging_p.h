#ifndef VELMORA_LOGGING_P_H
#define VELMORA_LOGGING_P_H

#include <velmora/velmora_export.h>

#include <QLoggingCategory>

// The one logging category of the library and its plug-ins, "ox.velmora":
// warnings by default, debug messages only when the logging rules switch them
// on. Exported, so that a plug-in's warnings land where the library's do and
// the tool collects them as one file's messages.
VELMORA_EXPORT const QLoggingCategory &VELMORA_LOG();

#endif
