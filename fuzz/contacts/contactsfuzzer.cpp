// Lists of names as tags write them, split by ExtractorPlugin::contactsFromString.
#include "../common/fuzzfile.h"

#include <velmora/extraction.h>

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
    const QStringList names = Velmora::ExtractorPlugin::contactsFromString(text);
    // Names come back trimmed.
    for (const QString &name : names) {
        if (name != name.trimmed()) {
            __builtin_trap();
        }
    }
    return 0;
}
