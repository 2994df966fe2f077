#include "fuzzfile.h"

#include <QtGlobal>

namespace VelmoraFuzz
{
void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}
}
