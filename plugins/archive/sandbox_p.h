#ifndef VELMORA_ARCHIVE_SANDBOX_P_H
#define VELMORA_ARCHIVE_SANDBOX_P_H

namespace VelmoraArchive
{
// The helper's resource limits (see VelmoraHelper::runHelperProgram()); a limit
// already lower is kept. Listing an archive reads and allocates, nothing more, so
// the helpers' common system calls are all it is allowed.
constexpr unsigned long long AddressSpaceLimit = 1024ULL * 1024 * 1024; // bytes
constexpr unsigned long long CpuTimeLimit = 10; // seconds (the caller waits 30): a
    // one-shot helper's life, a long-lived one's request
}

#endif
