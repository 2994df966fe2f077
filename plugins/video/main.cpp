// The video extractor helpers: each reads a file's container, confined, with the
// reader it is linked with (FFmpeg, or MediaInfoLib for the common containers),
// and answers one JSON object ("status", "error", "properties") per request (see
// VelmoraHelper::runHelper()).

#include "helperprogram_p.h"
#include "sandbox_p.h"
#include "videoextractor_p.h"

#include <cerrno>

namespace
{
bool readVideo(const VelmoraHelper::Request &request, QJsonObject *properties, QString *error)
{
    return request.fd >= 0 ? VelmoraVideo::extractVideoMetadata(request.fd, request.path, properties, error)
                           : VelmoraVideo::extractVideoMetadata(request.path, properties, error);
}
}

int main()
{
    VelmoraHelper::HelperProgram program;
    program.name = program_invocation_short_name;
    program.sandbox = VelmoraVideo::sandboxOptions();
    program.read = readVideo;
    program.prepare = VelmoraVideo::prepareReader;
    return VelmoraHelper::runHelper(program);
}
