// The PDF helper's reading of a document's XMP packet, on the fuzzed bytes as the packet.
#include "pdfxmp_p.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraPdf::initializeXmpParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VelmoraPdf::readXmpPacket(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
