// The OLE2 extractor helper: reads the properties of Office 97-2003 documents and
// Outlook messages with libgsf, Word's text with libwv, confined, and answers one
// JSON object ("status", "error", "properties") per request (see
// VelmoraHelper::runHelper()).

#include "helperprogram_p.h"
#include "olereader_p.h"
#include "wordtext_p.h"

#include <unistd.h>

namespace
{
bool readOle(const VelmoraHelper::Request &request, QJsonObject *properties, QString *error)
{
    // A long-lived helper that let libwv read a document may have had its memory
    // corrupted: it reads no further file. It ends without a word, and the library,
    // seeing a helper that answered before end cleanly, hands the file to a fresh one.
    if (request.fd >= 0 && VelmoraOle::libwvHasRun()) {
        ::_exit(0);
    }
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
