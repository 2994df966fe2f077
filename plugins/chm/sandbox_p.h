#ifndef VELMORA_CHM_SANDBOX_P_H
#define VELMORA_CHM_SANDBOX_P_H

#include <helpersandbox_p.h>

#include <string>

namespace VelmoraChm
{
// Resource limits applied by confineProcess(); a limit already lower is kept.
constexpr unsigned long long AddressSpaceLimit = 1024ULL * 1024 * 1024; // bytes
constexpr unsigned long long CpuTimeLimit = 10; // seconds: the helper's life (the caller waits 30)

/**
 * Confines the calling process before it reads an untrusted help file, with
 * the limits above and the helpers' common system calls only (reading files,
 * opening them read-only): see VelmoraHelper::confineProcess().
 */
inline bool confineProcess(std::string *error)
{
    VelmoraHelper::SandboxOptions options;
    options.addressSpaceLimit = AddressSpaceLimit;
    options.cpuTimeLimit = CpuTimeLimit;
    return VelmoraHelper::confineProcess(options, error);
}
}

#endif
