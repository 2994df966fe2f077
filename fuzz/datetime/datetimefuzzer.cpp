// Dates as tags write them, read by ExtractorPlugin::dateTimeFromString.
#include "../common/fuzzfile.h"

#include <velmora/extraction.h>

#include <QDateTime>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QDateTime dateTime = Velmora::ExtractorPlugin::dateTimeFromString(text);
    // A date-time that is not null must be usable.
    if (!dateTime.isNull()) {
        (void)dateTime.toString(Qt::ISODate);
    }
    return 0;
}
