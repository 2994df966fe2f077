// The photo writer's editing on the fuzzed bytes as the photo.
#include "imagemetadata_p.h"
#include "imagewriting_p.h"
#include "writerproperties.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Filled once in LLVMFuzzerInitialize, which libFuzzer calls before the first input.
Velmora::PropertyValueMap properties;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Velmora::ImageMetadataReading::initializeExiv2();
    properties = VelmoraFuzz::writerProperties();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Wraps the fuzzer's buffer without copying, so it is valid only during this call; the edited
    // bytes go to a separate array.
    const QByteArray original = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QByteArray edited;
    Velmora::ImageMetadataWriting::writeMetadata(original, properties, &edited);
    return 0;
}
