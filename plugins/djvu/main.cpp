// The DjVu extractor helper: reads a document with djvulibre, confined, and
// answers one JSON object ("status", "error", "properties") per request (see
// VelmoraHelper::runHelper()). Its manifest asks for a process per file:
// djvulibre reads documents only by name, and a long-lived helper is handed
// descriptors it could not give it.

#include "djvureader_p.h"
#include "helperprogram_p.h"

namespace
{
bool readDocument(const VelmoraHelper::Request &request, QJsonObject *properties, QString *error)
{
    return VelmoraDjvu::extractDjvuMetadata(request.path, request.wants("plainText"), properties, error);
}
}

int main()
{
    VelmoraHelper::HelperProgram program;
    program.name = "velmora_djvu";
    // The default limits (the caller waits 30 seconds), and threads: djvulibre
    // decodes on threads of its own and waits forever when it cannot start them.
    program.sandbox.threads = true;
    program.read = readDocument;
    return VelmoraHelper::runHelper(program);
}
