#ifndef VELMORA_VIDEO_SANDBOX_P_H
#define VELMORA_VIDEO_SANDBOX_P_H

#include <helpersandbox_p.h>

#include <string>

namespace VelmoraVideo
{
// Resource limits applied by confineProcess(); a limit already lower is kept.
constexpr unsigned long long AddressSpaceLimit = 1024ULL * 1024 * 1024; // bytes
constexpr bool AddressSpaceLimited = VelmoraHelper::AddressSpaceLimited;
constexpr unsigned long long CpuTimeLimit = 10; // seconds (the caller waits 30): a
    // one-shot helper's life, a long-lived one's request
// A long-lived helper's request that has used this much answers with an error (a
// sane file's headers take milliseconds).
constexpr double CpuTimeSoftLimit = 3; // seconds

/**
 * Confines the calling process before it parses an untrusted file, with the
 * limits above and the helpers' common system calls only (a demuxer reads files
 * and allocates memory, nothing more): see VelmoraHelper::confineProcess().
 * Irreversible. Returns false, with @p error (when not null) describing the
 * failed step, when the sandbox cannot be set up.
 */
inline bool confineProcess(std::string *error)
{
    VelmoraHelper::SandboxOptions options;
    options.addressSpaceLimit = AddressSpaceLimit;
    options.cpuTimeLimit = CpuTimeLimit;
    return VelmoraHelper::confineProcess(options, error);
}

/**
 * The long-lived helper's confinement, set up once before its first request: the
 * same, except that it opens no file at all (each arrives as a descriptor) and that
 * its CPU time is limited per request, by VelmoraHelper::RequestCpuLimits.
 */
inline bool confineServedProcess(std::string *error)
{
    VelmoraHelper::SandboxOptions options;
    options.addressSpaceLimit = AddressSpaceLimit;
    options.cpuTimeLimit = 0;
    options.handedFilesOnly = true;
    return VelmoraHelper::confineProcess(options, error);
}
}

#endif
