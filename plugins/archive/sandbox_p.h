#ifndef VELMORA_ARCHIVE_SANDBOX_P_H
#define VELMORA_ARCHIVE_SANDBOX_P_H

#include <helpersandbox_p.h>

#include <string>

namespace VelmoraArchive
{
// Resource limits applied by confineProcess(); a limit already lower is kept.
constexpr unsigned long long AddressSpaceLimit = 1024ULL * 1024 * 1024; // bytes
constexpr unsigned long long CpuTimeLimit = 10; // seconds (the caller waits 30): a
    // one-shot helper's life, a long-lived one's request

/**
 * Confines the calling process before it reads an untrusted archive, with the
 * limits above and the helpers' common system calls only (listing an archive
 * reads and allocates, nothing more): see VelmoraHelper::confineProcess().
 */
inline bool confineProcess(std::string *error)
{
    VelmoraHelper::SandboxOptions options;
    options.addressSpaceLimit = AddressSpaceLimit;
    options.cpuTimeLimit = CpuTimeLimit;
    return VelmoraHelper::confineProcess(options, error);
}

/**
 * The long-lived helper's confinement, set up once before its first request: it
 * opens no file at all (each arrives as a descriptor), and its CPU time is
 * limited per request by VelmoraHelper::RequestCpuLimits.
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
