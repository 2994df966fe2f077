// A helper directory's manifest.json, read by the reader that external
// extractors and writers share.
#include "common/helpermanifest_p.h"
#include "../common/fuzzfile.h"

#include <cstddef>
#include <cstdint>

static VelmoraFuzz::FuzzFile *manifest = nullptr;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraFuzz::silenceQtMessages();
    manifest = new VelmoraFuzz::FuzzFile(QStringLiteral("manifest.json"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!manifest->write(data, size)) {
        return 0;
    }
    const QString dir = manifest->directory();
    if (!Velmora::HelperManifest::isPresent(dir, Velmora::HelperManifest::Presence::FileEntry)) {
        __builtin_trap();
    }
    const Velmora::HelperManifest read = Velmora::HelperManifest::read(dir);
    // The program is always resolved to an absolute path, even from nothing.
    if (!read.program.isEmpty() && !read.program.startsWith(QLatin1Char('/'))) {
        __builtin_trap();
    }
    return 0;
}
