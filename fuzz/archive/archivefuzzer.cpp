// The archive helper's reading function (not its sandboxed main) on the fuzzed
// bytes as a file; the first byte picks the served MIME type, which picks the
// format libarchive is allowed to read.
#include "archivereader_p.h"
#include "../common/fuzzfile.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace
{
const char *const mimeTypes[] = {
    "application/zip",
    "application/x-compressed-tar",
    "application/x-7z-compressed",
    "application/vnd.rar",
    "application/x-cd-image",
    "application/x-cpio",
    "application/gzip",
    "application/x-xz",
    "application/vnd.comicbook+zip",
    "application/x-cb7",
};
std::unique_ptr<VelmoraFuzz::FuzzFile> file;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraFuzz::silenceQtMessages();
    if (VelmoraFuzz::listTypes(int(std::size(mimeTypes)))) {
        std::exit(0);
    }
    file.reset(new VelmoraFuzz::FuzzFile(QStringLiteral("input")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || !file->write(data + 1, size - 1)) {
        return 0;
    }
    QJsonObject properties;
    QString error;
    VelmoraArchive::extractArchiveMetadata(file->path(), QLatin1String(mimeTypes[data[0] % std::size(mimeTypes)]), true,
                                           &properties, &error);
    return 0;
}
