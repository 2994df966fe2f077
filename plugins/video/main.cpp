// The video extractor helper: reads a JSON request ("path", "mimetype") on
// standard input, confines itself, reads the file's container with FFmpeg and
// prints one JSON answer ("status", "error", "properties") on standard output.
// Started long-lived by the library (its manifest asks for it), it confines
// itself once and then answers one request per line, each file handed over as
// a descriptor, until its input ends or it has been idle for a while.

#include "helperprogram_p.h"
#include "sandbox_p.h"
#include "videoextractor_p.h"

extern "C" {
#include <libavutil/log.h>
}

int main()
{
    VelmoraHelper::HelperProgram program;
    program.name = "velmora_video";
    program.addressSpaceLimit = VelmoraVideo::AddressSpaceLimit;
    program.cpuTimeLimit = VelmoraVideo::CpuTimeLimit;
    // Refused decoders make FFmpeg complain on every stream; standard error is only
    // read by the caller when the helper fails, so keep it to fatal messages.
    program.setUp = [] { av_log_set_level(AV_LOG_FATAL); };
    program.read = [](const VelmoraHelper::FileToRead &file, QJsonObject *properties, QString *error) {
        return file.fd >= 0 ? VelmoraVideo::extractVideoMetadata(file.fd, file.path, properties, error)
                            : VelmoraVideo::extractVideoMetadata(file.path, properties, error);
    };
    return VelmoraHelper::runHelperProgram(program);
}
