#ifndef VELMORA_BOUNDEDRUN_H
#define VELMORA_BOUNDEDRUN_H

// Runs a piece of a plug-in test in a child process with its address space
// limited, so that a hostile file that makes a reader allocate without bound
// fails the test (an allocation failure, an abort) instead of taking the machine
// with it, and a crash shows as the signal that ended the child. Nothing here is
// timed: a reader that loops forever is left to the test runner's time-out.

#include <QString>

#include <cerrno>
#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_TEST_ASAN 1
#endif
#endif

namespace BoundedRun
{
/// What a reader may use beyond the test's own start-up: 1 GiB of address space.
constexpr rlim_t AddressSpaceLimit = rlim_t(1) << 30;

/**
 * Runs @p body in a forked child whose address space is limited to
 * AddressSpaceLimit (not under AddressSanitizer, whose shadow memory needs
 * terabytes of it: there its own allocation checks stand in). @p body returns
 * an empty string when all is well, else what went wrong. Returns an empty
 * string when the child finished with an empty answer, else a description.
 */
inline QString run(const std::function<QString()> &body)
{
    int channel[2];
    if (pipe(channel) != 0) {
        return QStringLiteral("cannot create a pipe");
    }
    const pid_t child = fork();
    if (child < 0) {
        return QStringLiteral("cannot fork");
    }
    if (child == 0) {
        // The test library's crash handler would try to print a stack trace from
        // here and hang on a lock; a plain signal is what the parent reports.
        for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
            std::signal(signal, SIG_DFL);
        }
        close(channel[0]);
#ifndef VELMORA_TEST_ASAN
        const rlimit limit {AddressSpaceLimit, AddressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
#endif
        const QByteArray answer = body().toUtf8();
        const bool written = write(channel[1], answer.constData(), size_t(answer.size())) == answer.size();
        _exit(written ? 0 : 3);
    }
    close(channel[1]);
    QByteArray answer;
    char buffer[4096];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, int(got));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        return QStringLiteral("the reader was killed by signal %1").arg(WTERMSIG(status));
    }
    if (WEXITSTATUS(status) != 0) {
        return QStringLiteral("the reader exited with status %1").arg(WEXITSTATUS(status));
    }
    return QString::fromUtf8(answer);
}
}

#endif
