#ifndef VELMORA_VIDEO_SANDBOX_P_H
#define VELMORA_VIDEO_SANDBOX_P_H

#include <string>

namespace VelmoraVideo
{
// Resource limits applied by confineProcess(); a limit already lower is kept.
constexpr unsigned long long AddressSpaceLimit = 1024ULL * 1024 * 1024; // bytes

// AddressSanitizer reserves terabytes of address space up front, so a
// sanitized build (tests only) runs without the address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSpaceLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSpaceLimited = false;
#else
constexpr bool AddressSpaceLimited = true;
#endif
#else
constexpr bool AddressSpaceLimited = true;
#endif
constexpr unsigned long long CpuTimeLimit = 10; // seconds (the caller waits 30)

/*
 * Confines the calling process before it parses an untrusted file: lowers the
 * address-space and CPU-time limits, then loads a seccomp filter under which the
 * process may read files, open them read-only, allocate memory and write to
 * standard output and standard error, and nothing else: opening for writing,
 * creating, renaming or removing files, sockets, new processes and program
 * execution all fail with EPERM. Irreversible; applies to every thread created
 * afterwards. Returns true on success; on failure returns false and, when
 * @p error is not null, sets it to a description of the step that failed (the
 * process may then be partly confined and should not go on with the file).
 */
bool confineProcess(std::string *error);
}

#endif
