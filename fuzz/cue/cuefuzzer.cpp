// The cue sheet helper's reading function (not its sandboxed main) on the
// fuzzed bytes as the sheet, tracks as text included.
#include "cuereader_p.h"
#include "../common/fuzzfile.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QJsonObject properties;
    QString error;
    VelmoraCue::extractCueMetadata(QByteArray(reinterpret_cast<const char *>(data), int(size)), true, &properties,
                                   &error);
    return 0;
}
