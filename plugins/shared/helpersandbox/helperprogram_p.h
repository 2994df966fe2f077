#ifndef VELMORA_HELPERPROGRAM_P_H
#define VELMORA_HELPERPROGRAM_P_H

#include "helperrequest_p.h"
#include "helpersandbox_p.h"

#include <QJsonObject>
#include <QString>

#include <string>

namespace VelmoraHelper
{
/**
 * Reads the file of @p request into @p properties, or returns false with @p error
 * set (what @p properties then holds is answered beside the error, which the
 * library reports with a warning). Long-lived, the file is the descriptor
 * @p request.fd; one-shot, it is @p request.path (fd is -1), which the confinement
 * still lets the reader open.
 */
using Reader = bool (*)(const Request &request, QJsonObject *properties, QString *error);

// One helper program: its name, its confinement and its reader.
struct HelperProgram {
    const char *name = nullptr; // prefixes what it writes to standard error
    // The one-shot confinement; a long-lived helper derives its own (servedOptions()).
    // Its readableDirectories apply long-lived only: one-shot, opening read-only is
    // allowed anywhere.
    SandboxOptions sandbox;
    Reader read = nullptr;
    // Run once before the confinement, e.g. to quiet a library's logging.
    void (*prepare)() = nullptr;
};

/**
 * The long-lived counterpart of the one-shot @p options: it opens no file (each
 * arrives as a descriptor) but beneath their readableDirectories, and its CPU-time
 * limits count per request (RequestCpuLimits) instead of for the process.
 */
SandboxOptions servedOptions(SandboxOptions options);

// The message of an answer that could not be read because confinement failed.
QString sandboxFailure(const std::string &error);

/**
 * The whole of a helper's main(): started long-lived by the library (its manifest
 * asks for it), it confines itself once and answers one JSON object ("status",
 * "error", "properties") per request line, each file handed over as a descriptor,
 * until its input ends or it has been idle for a while; started otherwise it
 * reads one JSON request ("path", "mimetype") from standard input, confines itself
 * and answers once. With a soft CPU limit below the hard one, a request that
 * reaches it is answered with an error and the helper exits. Returns the process's
 * exit status.
 */
int runHelper(const HelperProgram &program);
}

#endif
