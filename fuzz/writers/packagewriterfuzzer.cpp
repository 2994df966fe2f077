// The package writers' editing on the fuzzed bytes as the package; the first
// byte picks the document writer's planning or the book writer's.
#include "epubwriting.h"
#include "officewriting.h"
#include "writerproperties.h"

#include "../common/fuzzfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
Velmora::PropertyValueMap properties;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraFuzz::silenceQtMessages();
    if (VelmoraFuzz::listTypes(2))
        std::exit(0);
    properties = VelmoraFuzz::writerProperties();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Velmora;
    if (size < 1)
        return 0;
    const QByteArray original = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const bool book = data[0] % 2;
    QByteArray edited;
    PackageMetadataWriting::rebuild(
        original,
        [book](const ZipPackage &package) {
            return book ? EpubWriting::targetFor(package, properties) : OfficeWriting::targetFor(package, properties);
        },
        &edited);
    return 0;
}
