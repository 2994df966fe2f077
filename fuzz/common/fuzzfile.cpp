/*
 * Startup helpers for the fuzz targets: one drops Qt's messages process-wide, the other answers a
 * type count query.
 */
#include "fuzzfile.h"

#include <QtGlobal>

#include <cstdio>

namespace VelmoraFuzz
{
void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

bool listTypes(int count)
{
    // A variable that is set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty("VELMORA_FUZZ_LIST_TYPES")) {
        return false;
    }
    std::printf("%d\n", count);
    return true;
}
}
