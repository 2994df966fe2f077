/*
 * Defines the category with info as its lowest default level, so qCDebug stays silent without a
 * rule.
 */
#include "pluginsupport/logging_p.h"

Q_LOGGING_CATEGORY(VELMORA_LOG, "ox.velmora", QtInfoMsg)
