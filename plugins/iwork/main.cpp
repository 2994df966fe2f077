// The iWork extractor helper: reads the text and slide count of Pages, Numbers and
// Keynote documents saved since 2013 with libetonyek, confined, and answers one
// JSON object ("status", "error", "properties") per request (see
// VelmoraHelper::runHelper()). Its manifest asks for a process per file:
// librevenge opens a package only by name, and a long-lived helper is handed
// descriptors it could not give it.

#include "helperprogram_p.h"
#include "iworkreader_p.h"

namespace
{
bool readIwork(const VelmoraHelper::Request &request, QJsonObject *properties, QString *error)
{
    return VelmoraIwork::readIworkFile(request.path, request.wants("metaData"), request.wants("plainText"), properties,
                                       error);
}
}

int main()
{
    VelmoraHelper::HelperProgram program;
    program.name = "velmora_iwork";
    // The default confinement: reading the package and allocating, within the
    // default limits (the caller waits 30 seconds).
    program.read = readIwork;
    return VelmoraHelper::runHelper(program);
}
