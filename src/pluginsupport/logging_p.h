#ifndef VELMORA_LOGGING_P_H
#define VELMORA_LOGGING_P_H

#include <QLoggingCategory>

// The library's one logging category, "ox.velmora": warnings by default,
// debug messages only when the logging rules switch them on.
Q_DECLARE_LOGGING_CATEGORY(VELMORA_LOG)

#endif
