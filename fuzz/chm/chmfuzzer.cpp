// The compiled HTML help helper's reading function (not its sandboxed main) on the fuzzed
// bytes as a file, pages' text included.
#include "chmreader_p.h"
#include "../common/fuzzfile.h"

#include <QJsonObject>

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
    VelmoraChm::extractChmMetadata(file->path(), true, &properties, &error);
    return 0;
}
