#ifndef VELMORA_HELPERSANDBOX_P_H
#define VELMORA_HELPERSANDBOX_P_H

#include <string>
#include <vector>

namespace VelmoraHelper
{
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

// What one helper program is allowed once confined.
struct SandboxOptions {
    unsigned long long addressSpaceLimit = 1024ULL * 1024 * 1024; // bytes
    // The kernel kills the process at the hard CPU-time limit. At the soft one,
    // when lower, it sends SIGXCPU first (once a second until the hard one), which
    // a helper may catch to answer with what it has.
    unsigned long long cpuTimeLimit = 10; // seconds, hard; 0 for none (a long-lived
        // helper limits each request instead)
    unsigned long long cpuTimeSoftLimit = 0; // seconds; 0 for the hard limit
    // A long-lived helper that gets its files as descriptors: opening any file is
    // refused, and it may receive descriptors on descriptor 3, wait for its input,
    // and set its per-request CPU timers.
    bool handedFilesOnly = false;
    // With handedFilesOnly, directories whose files may still be opened for reading
    // (a library's data files), where the kernel has Landlock to tell paths apart;
    // without it, opening stays refused everywhere.
    std::vector<const char *> readableDirectories;
    // System calls allowed on top of the common set (see confineProcess()), by
    // name; names unknown on this architecture are skipped. Naming a call that
    // writes, opens files, makes sockets or starts programs makes
    // confineProcess() fail.
    std::vector<const char *> extraSystemCalls;
    // Threads may be started (a library that decodes on threads of its own), never
    // new processes: clone is allowed only with CLONE_THREAD.
    bool threads = false;
};

/**
 * Confines the calling process before it parses an untrusted file: lowers the
 * address-space and CPU-time limits, then loads a seccomp filter under which the
 * process may read files, open them read-only, allocate memory, write to standard
 * output and standard error, and make the calls of @p options.extraSystemCalls,
 * and nothing else: opening for writing, creating, renaming or removing files,
 * sockets, new processes and program execution all fail with EPERM. A limit the
 * parent already set lower is kept. Irreversible; applies to every thread created
 * afterwards. With @p options.handedFilesOnly, opening fails too, whatever the
 * flags, except read-only beneath @p options.readableDirectories where Landlock
 * confines it (opening elsewhere then fails with EACCES). Returns true on success; on failure returns false and, when
 * @p error is not null, sets it to a description of the step that failed (the
 * process may then be partly confined and should not go on with the file).
 */
bool confineProcess(const SandboxOptions &options, std::string *error);

// Whether the running kernel has Landlock, which readableDirectories need.
bool landlockAvailable();
}

#endif
