// The DjVu helper's reading function (not its sandboxed main) on the fuzzed
// bytes as a file, text layer included.
#include "djvureader_p.h"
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
    VelmoraDjvu::extractDjvuMetadata(file->path(), true, &properties, &error);
    return 0;
}
