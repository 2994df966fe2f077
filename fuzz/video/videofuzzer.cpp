// A video helper's extraction function (not its sandboxed main) on the fuzzed
// bytes as a file, with the reader the target links (FFmpeg's or MediaInfoLib's).
// FFmpeg probes the contents, and the file name's extension weighs in too, so the
// first byte picks the extension of one served MIME type.
#include "videoextractor_p.h"
#include "../common/fuzzfile.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
// One extension per served MIME type, in the manifest's order.
const char *const extensions[] = {"mp4", "mov", "mkv", "webm", "avi", "ts", "ogv", "ogg", "flv", "wmv", "asf", "asx"};
std::vector<std::unique_ptr<VelmoraFuzz::FuzzFile>> files;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraFuzz::silenceQtMessages();
    VelmoraVideo::prepareReader();
    if (VelmoraFuzz::listTypes(int(std::size(extensions)))) {
        std::exit(0);
    }
    for (const char *extension : extensions) {
        files.emplace_back(new VelmoraFuzz::FuzzFile(QStringLiteral("input.") + QLatin1String(extension)));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    VelmoraFuzz::FuzzFile &file = *files.at(data[0] % files.size());
    if (!file.write(data + 1, size - 1)) {
        return 0;
    }
    QJsonObject properties;
    QString error;
    VelmoraVideo::extractVideoMetadata(file.path(), &properties, &error);
    return 0;
}
