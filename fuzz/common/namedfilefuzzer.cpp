// The one main of the fuzz targets of one-shot helpers that read their file by
// name: each input is written to one file, whose path goes to the helper's
// reading function (namedFileReader), text included.
#include "namedfilefuzzer.h"
#include "fuzzfile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
std::unique_ptr<VelmoraFuzz::FuzzFile> file;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraFuzz::silenceQtMessages();
    file.reset(new VelmoraFuzz::FuzzFile(QStringLiteral("input")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!file->write(data, size)) {
        return 0;
    }
    QJsonObject properties;
    QString error;
    VelmoraFuzz::namedFileReader(file->path(), true, &properties, &error);
    return 0;
}
