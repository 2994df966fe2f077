// The archive extractor helper: lists archives, compressed files and comic books
// with libarchive, confined, and answers one JSON object ("status", "error",
// "properties") per request (see VelmoraHelper::runHelper()).

#include "archivereader_p.h"
#include "helperprogram_p.h"

namespace
{
bool readArchive(const VelmoraHelper::Request &request, QJsonObject *properties, QString *error)
{
    const bool withText = request.wants("plainText");
    return request.fd >= 0
        ? VelmoraArchive::extractArchiveMetadata(request.fd, request.mimetype, withText, properties, error)
        : VelmoraArchive::extractArchiveMetadata(request.path, request.mimetype, withText, properties, error);
}
}

int main()
{
    VelmoraHelper::HelperProgram program;
    program.name = "velmora_archive";
    // The default confinement: listing an archive reads and allocates, nothing
    // more, within the default limits (the caller waits 30 seconds).
    program.read = readArchive;
    return VelmoraHelper::runHelper(program);
}
