// A helper's standard output, read as its JSON answer by the same function the
// external extractor uses after every run.
#include "extraction/externalextractor_p.h"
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
    Velmora::SimpleExtractionResult result(QStringLiteral("/nonexistent/file"), QStringLiteral("video/mp4"));
    Velmora::reportExternalAnswer(QByteArray(reinterpret_cast<const char *>(data), int(size)), &result);
    // Touch what was reported, so values that cannot be copied or compared show up here.
    const Velmora::PropertyValueMap properties = result.properties(Velmora::MultiMap);
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        (void)it.value().toString();
    }
    (void)result.text();
    (void)result.types();
    return 0;
}
