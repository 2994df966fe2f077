// The archive extractor helper: lists archives, compressed files and comic books
// with libarchive, confined, and answers one JSON object ("status", "error",
// "properties") per request. Started long-lived by the library (its manifest
// asks for it), it confines itself once, then answers one request per line,
// each file handed over as a descriptor, until its input ends or it has been
// idle for a while; started without descriptors it answers one request.

#include "archivereader_p.h"
#include "helperprogram_p.h"
#include "sandbox_p.h"

int main()
{
    VelmoraHelper::HelperProgram program;
    program.name = "velmora_archive";
    program.addressSpaceLimit = VelmoraArchive::AddressSpaceLimit;
    program.cpuTimeLimit = VelmoraArchive::CpuTimeLimit;
    // A one-shot run lists the entries always: its request carries no flags.
    program.read = [](const VelmoraHelper::FileToRead &file, QJsonObject *properties, QString *error) {
        return file.fd >= 0
            ? VelmoraArchive::extractArchiveMetadata(file.fd, file.mimetype, file.plainText, properties, error)
            : VelmoraArchive::extractArchiveMetadata(file.path, file.mimetype, true, properties, error);
    };
    return VelmoraHelper::runHelperProgram(program);
}
