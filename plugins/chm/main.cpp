// The compiled HTML help extractor helper: reads a help file with chmlib and its
// pages with libxml2's HTML parser, confined, and answers one JSON object
// ("status", "error", "properties") per request (see VelmoraHelper::runHelper()).
// Its manifest asks for a process per file: chmlib opens files only by name,
// and a long-lived helper is handed descriptors it could not give it.

#include "chmreader_p.h"
#include "helperprogram_p.h"

namespace
{
bool readHelpFile(const VelmoraHelper::Request &request, QJsonObject *properties, QString *error)
{
    return VelmoraChm::extractChmMetadata(request.path, request.wants("plainText"), properties, error);
}
}

int main()
{
    VelmoraHelper::HelperProgram program;
    program.name = "velmora_chm";
    // The default confinement: reading the file and allocating, within the
    // default limits (the caller waits 30 seconds).
    program.read = readHelpFile;
    program.prepare = VelmoraChm::prepareDecoding;
    return VelmoraHelper::runHelper(program);
}
