// The video extractor helper: reads a file's container with FFmpeg, confined, and
// answers one JSON object ("status", "error", "properties") per request (see
// VelmoraHelper::runHelper()).

#include "helperprogram_p.h"
#include "sandbox_p.h"
#include "videoextractor_p.h"

extern "C" {
#include <libavutil/log.h>
}

namespace
{
// Refused decoders make FFmpeg complain on every stream; standard error is only
// read by the caller when the helper fails, so keep it to fatal messages.
void quietFFmpeg()
{
    av_log_set_level(AV_LOG_FATAL);
}

bool readVideo(const VelmoraHelper::Request &request, QJsonObject *properties, QString *error)
{
    return request.fd >= 0 ? VelmoraVideo::extractVideoMetadata(request.fd, request.path, properties, error)
                           : VelmoraVideo::extractVideoMetadata(request.path, properties, error);
}
}

int main()
{
    VelmoraHelper::HelperProgram program;
    program.name = "velmora_video";
    program.sandbox = VelmoraVideo::sandboxOptions();
    program.read = readVideo;
    program.prepare = quietFFmpeg;
    return VelmoraHelper::runHelper(program);
}
