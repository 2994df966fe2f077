// The cue sheet extractor helper: parses cue sheets with libcue, confined, and
// answers one JSON object ("status", "error", "properties") per request (see
// VelmoraHelper::runHelper()).

#include "cuereader_p.h"
#include "helperprogram_p.h"

namespace
{
bool readCueSheet(const VelmoraHelper::Request &request, QJsonObject *properties, QString *error)
{
    const bool withText = request.wants("plainText");
    return request.fd >= 0 ? VelmoraCue::extractCueMetadata(request.fd, withText, properties, error)
                           : VelmoraCue::extractCueMetadata(request.path, withText, properties, error);
}
}

int main()
{
    VelmoraHelper::HelperProgram program;
    program.name = "velmora_cue";
    // The default confinement: parsing a sheet reads and allocates, nothing
    // more, within the default limits (the caller waits 30 seconds).
    program.read = readCueSheet;
    program.prepare = VelmoraCue::prepareDecoding;
    return VelmoraHelper::runHelper(program);
}
