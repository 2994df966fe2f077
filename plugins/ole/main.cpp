// The OLE2 extractor helper: reads the properties of Office 97-2003 documents and
// Outlook messages with libgsf, confined, and answers one JSON object ("status",
// "error", "properties") per request (see VelmoraHelper::runHelper()).

#include "helperprogram_p.h"
#include "olereader_p.h"

namespace
{
bool readOle(const VelmoraHelper::Request &request, QJsonObject *properties, QString *error)
{
    const bool withMetaData = request.wants("metaData");
    const bool withText = request.wants("plainText");
    return request.fd >= 0 ? VelmoraOle::readOleFile(request.fd, withMetaData, withText, properties, error)
                           : VelmoraOle::readOleFile(request.path, withMetaData, withText, properties, error);
}
}

int main()
{
    VelmoraHelper::HelperProgram program;
    program.name = "velmora_ole";
    // The default confinement: reading a compound file reads and allocates, nothing
    // more, within the default limits (the caller waits 30 seconds).
    program.read = readOle;
    program.prepare = VelmoraOle::prepareReading;
    return VelmoraHelper::runHelper(program);
}
