// The PDF writer's editing on the fuzzed bytes as the document.
#include "pdfediting_p.h"
#include "writerproperties.h"

#include <exiv2/exiv2.hpp>

#include <cstddef>
#include <cstdint>

namespace
{
Velmora::PropertyValueMap properties;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Exiv2's XMP parser has process-wide state, so it is set up once here and not per input.
    Exiv2::XmpParser::initialize();
    properties = VelmoraFuzz::writerProperties();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // No copy is made: the array points into the fuzzer's buffer and must not outlive this call.
    const QByteArray original = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QByteArray edited;
    Velmora::PdfEditing::edit(original, properties, &edited);
    return 0;
}
