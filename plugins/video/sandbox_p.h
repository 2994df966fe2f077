#ifndef VELMORA_VIDEO_SANDBOX_P_H
#define VELMORA_VIDEO_SANDBOX_P_H

#include <helpersandbox_p.h>

namespace VelmoraVideo
{
// Resource limits of the confinement; a limit already lower is kept.
constexpr unsigned long long AddressSpaceLimit = 1024ULL * 1024 * 1024; // bytes
constexpr bool AddressSpaceLimited = VelmoraHelper::AddressSpaceLimited;
constexpr unsigned long long CpuTimeLimit = 10; // seconds (the caller waits 30): a
    // one-shot helper's life, a long-lived one's request
// A request that has used this much answers with an error (a sane file's headers
// take milliseconds; MediaInfoLib loops for minutes over some crafted MP4 tables).
constexpr unsigned long long CpuTimeSoftLimit = 3; // seconds

/**
 * The confinement of a video helper before it parses an untrusted file: the limits
 * above (at the soft CPU limit the helper answers with an error, see
 * VelmoraHelper::runHelper()) and the helpers' common system calls only (a demuxer reads files and
 * allocates memory, nothing more); see VelmoraHelper::confineProcess(), and
 * VelmoraHelper::servedOptions() for the long-lived helper's.
 */
inline VelmoraHelper::SandboxOptions sandboxOptions()
{
    VelmoraHelper::SandboxOptions options;
    options.addressSpaceLimit = AddressSpaceLimit;
    options.cpuTimeLimit = CpuTimeLimit;
    options.cpuTimeSoftLimit = CpuTimeSoftLimit;
    return options;
}
}

#endif
