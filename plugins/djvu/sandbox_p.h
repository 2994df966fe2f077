#ifndef VELMORA_DJVU_SANDBOX_P_H
#define VELMORA_DJVU_SANDBOX_P_H

#include <helpersandbox_p.h>

#include <string>

namespace VelmoraDjvu
{
// Resource limits applied by confineProcess(); a limit already lower is kept.
constexpr unsigned long long AddressSpaceLimit = 1024ULL * 1024 * 1024; // bytes
constexpr unsigned long long CpuTimeLimit = 10; // seconds: the helper's life (the caller waits 30)

/**
 * Confines the calling process before it reads an untrusted document, with the
 * limits above and the helpers' common system calls (reading files, opening
 * them read-only), plus starting threads, never processes: see
 * VelmoraHelper::confineProcess().
 */
inline bool confineProcess(std::string *error)
{
    VelmoraHelper::SandboxOptions options;
    options.addressSpaceLimit = AddressSpaceLimit;
    options.cpuTimeLimit = CpuTimeLimit;
    // djvulibre decodes on threads of its own.
    options.threads = true;
    return VelmoraHelper::confineProcess(options, error);
}
}

#endif
