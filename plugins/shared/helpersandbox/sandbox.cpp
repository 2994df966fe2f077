#include "helpersandbox_p.h"

#include <seccomp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace VelmoraHelper
{
namespace
{
void setError(std::string *error, const std::string &step, int errnum)
{
    if (error) {
        *error = step + ": " + std::strerror(errnum);
    }
}

// Sets the soft limit to @p soft and the hard one to @p hard (soft <= hard),
// never raising either above what the parent already chose.
bool lowerLimit(int resource, rlim_t soft, rlim_t hard, const char *name, std::string *error)
{
    rlimit limit {};
    if (getrlimit(resource, &limit) != 0) {
        setError(error, std::string("cannot read the ") + name + " limit", errno);
        return false;
    }
    for (rlim_t current : {limit.rlim_cur, limit.rlim_max}) {
        if (current != RLIM_INFINITY && current < hard) {
            hard = current;
        }
    }
    limit.rlim_cur = soft < hard ? soft : hard;
    limit.rlim_max = hard;
    if (setrlimit(resource, &limit) != 0) {
        setError(error, std::string("cannot set the ") + name + " limit", errno);
        return false;
    }
    return true;
}

// System calls every helper needs to read a file and print an answer: reading,
// seeking and inspecting open descriptors, memory management, time, signal
// return and exit. Names unknown on this architecture are skipped.
const char *const commonAllowed[] = {
    "read", "readv", "pread64", "preadv", "preadv2", "lseek", "_llseek",
    "close", "fstat", "fstat64", "newfstatat", "fstatat64", "stat", "stat64", "lstat",
    "lstat64", "statx", "fstatfs", "fstatfs64", "access", "faccessat", "faccessat2",
    "readlink", "readlinkat", "getcwd", "fcntl", "fcntl64",
    "brk", "mmap", "mmap2", "munmap", "mremap", "mprotect", "madvise",
    "futex", "futex_time64", "sched_yield", "sched_getaffinity", "getrandom",
    "clock_gettime", "clock_gettime64", "clock_getres", "gettimeofday", "time",
    "getpid", "gettid", "getuid", "geteuid", "getgid", "getegid",
    "rt_sigreturn", "rt_sigprocmask", "rt_sigaction", "sigaltstack",
    "exit", "exit_group",
};

// Calls the filter restricts or refuses, which no helper may add back: writing
// beyond the standard streams, opening for writing, sockets, new processes and
// program execution.
const char *const neverAllowed[] = {
    "write", "writev", "pwrite64", "pwritev", "pwritev2", "open", "openat", "openat2", "creat",
    "socket", "socketpair", "connect", "bind", "accept", "accept4", "sendto", "sendmsg",
    "fork", "vfork", "clone", "clone3", "execve", "execveat", "ptrace",
};

// The first of @p names that may not be added, or null.
const char *refusedAddition(const std::vector<const char *> &names)
{
    for (const char *name : names) {
        for (const char *refused : neverAllowed) {
            if (std::strcmp(name, refused) == 0) {
                return name;
            }
        }
    }
    return nullptr;
}

bool allow(scmp_filter_ctx ctx, const char *name, unsigned count = 0,
           const scmp_arg_cmp *args = nullptr)
{
    const int nr = seccomp_syscall_resolve_name(name);
    if (nr == __NR_SCMP_ERROR) {
        return true;
    }
    return seccomp_rule_add_array(ctx, SCMP_ACT_ALLOW, nr, count, args) == 0;
}

// Writing is allowed on standard output and standard error only: every other
// descriptor the process can obtain under the filter was opened read-only, and the
// kernel refuses writes on those anyway; this keeps inherited ones closed too.
bool allowWritesToStandardStreams(scmp_filter_ctx ctx)
{
    for (const char *name : {"write", "writev"}) {
        for (scmp_datum_t fd : {1, 2}) {
            const scmp_arg_cmp onFd = SCMP_A0(SCMP_CMP_EQ, fd);
            if (!allow(ctx, name, 1, &onFd)) {
                return false;
            }
        }
    }
    return true;
}

// Opening is allowed read-only: any flag that writes, creates or truncates makes
// the call fail.
bool allowReadOnlyOpen(scmp_filter_ctx ctx)
{
    const scmp_datum_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    const scmp_arg_cmp openFlags = SCMP_A1(SCMP_CMP_MASKED_EQ, writing, 0);
    const scmp_arg_cmp openatFlags = SCMP_A2(SCMP_CMP_MASKED_EQ, writing, 0);
    return allow(ctx, "open", 1, &openFlags) && allow(ctx, "openat", 1, &openatFlags);
}

// What a long-lived helper needs between requests: waiting for a request,
// receiving its file on the descriptor channel, and re-arming its CPU timers;
// SIGXCPU left pending by a request that ended is found with sigpending.
bool allowServing(scmp_filter_ctx ctx)
{
    const scmp_arg_cmp onChannel = SCMP_A0(SCMP_CMP_EQ, 3);
    return allow(ctx, "recvmsg", 1, &onChannel) && allow(ctx, "poll") && allow(ctx, "ppoll")
        && allow(ctx, "timer_settime") && allow(ctx, "rt_sigpending");
}

// Starting threads, never processes: clone only with CLONE_THREAD, which a new
// process cannot have. clone3 passes its flags in memory the filter cannot read:
// it fails with ENOSYS, on which the C library falls back to clone.
bool allowThreads(scmp_filter_ctx ctx)
{
    const scmp_arg_cmp thread = SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD);
    const int clone3 = seccomp_syscall_resolve_name("clone3");
    return allow(ctx, "clone", 1, &thread) && allow(ctx, "set_robust_list") && allow(ctx, "rseq")
        && (clone3 == __NR_SCMP_ERROR || seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), clone3, 0) == 0);
}

int landlockAbi()
{
#ifdef SYS_landlock_create_ruleset
    return int(::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION));
#else
    return -1;
#endif
}

// Every file-system access Landlock knows at @p abi, all refused unless a rule allows them.
__u64 landlockAccess(int abi)
{
    __u64 access = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE
        | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE
        | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG
        | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK
        | LANDLOCK_ACCESS_FS_MAKE_SYM;
#ifdef LANDLOCK_ACCESS_FS_REFER
    if (abi >= 2) {
        access |= LANDLOCK_ACCESS_FS_REFER;
    }
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
    if (abi >= 3) {
        access |= LANDLOCK_ACCESS_FS_TRUNCATE;
    }
#endif
    return access;
}

// Leaves the process able to read beneath @p directories and to touch nothing else
// by path. False when the kernel lacks Landlock or a step fails.
bool restrictToDirectories(const std::vector<const char *> &directories)
{
#ifdef SYS_landlock_create_ruleset
    const int abi = landlockAbi();
    if (abi < 1) {
        return false;
    }
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs = landlockAccess(abi);
    // Only the fields this ABI knows: the structure grew with later ones.
    const int fd = int(::syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset.handled_access_fs, 0));
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (const char *directory : directories) {
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
        beneath.parent_fd = ::open(directory, O_PATH | O_CLOEXEC);
        // A missing directory has nothing to read: no rule, not a failure.
        if (beneath.parent_fd >= 0) {
            ok = ok && ::syscall(SYS_landlock_add_rule, fd, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
            ::close(beneath.parent_fd);
        }
    }
    ok = ok && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::syscall(SYS_landlock_restrict_self, fd, 0) == 0;
    ::close(fd);
    return ok;
#else
    (void)directories;
    return false;
#endif
}

bool loadFilter(const std::vector<const char *> &extraAllowed, bool handedFilesOnly, bool threads, bool openByLandlock,
                std::string *error)
{
    // Everything not allowed below fails with EPERM rather than killing the process,
    // so that a library probing for an optional call carries on.
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!ctx) {
        setError(error, "cannot create the seccomp filter", ENOMEM);
        return false;
    }
    bool ok = allowWritesToStandardStreams(ctx) && (!handedFilesOnly || allowServing(ctx))
        && (!handedFilesOnly || openByLandlock ? allowReadOnlyOpen(ctx) : true) && (!threads || allowThreads(ctx));
    for (const char *name : commonAllowed) {
        ok = ok && allow(ctx, name);
    }
    for (const char *name : extraAllowed) {
        ok = ok && allow(ctx, name);
    }
    if (!ok) {
        seccomp_release(ctx);
        setError(error, "cannot build the seccomp filter", EINVAL);
        return false;
    }
    const int rc = seccomp_load(ctx);
    seccomp_release(ctx);
    if (rc != 0) {
        setError(error, "cannot load the seccomp filter", -rc);
        return false;
    }
    return true;
}
}

bool confineProcess(const SandboxOptions &options, std::string *error)
{
    const rlim_t cpuHard = options.cpuTimeLimit;
    const rlim_t cpuSoft = options.cpuTimeSoftLimit ? options.cpuTimeSoftLimit : cpuHard;
    // Checked first, so that a refused addition changes nothing.
    if (const char *refused = refusedAddition(options.extraSystemCalls)) {
        setError(error, std::string("the system call ") + refused + " may not be allowed", EINVAL);
        return false;
    }
    return (!AddressSpaceLimited
            || lowerLimit(RLIMIT_AS, options.addressSpaceLimit, options.addressSpaceLimit, "address-space", error))
        && (cpuHard == 0 || lowerLimit(RLIMIT_CPU, cpuSoft, cpuHard, "CPU-time", error))
        && loadFilter(options.extraSystemCalls, options.handedFilesOnly, options.threads,
                      // Read-only opens pass the filter only where Landlock then confines them.
                      options.handedFilesOnly && !options.readableDirectories.empty()
                          && restrictToDirectories(options.readableDirectories),
                      error);
}

bool landlockAvailable()
{
    return landlockAbi() >= 1;
}
}
