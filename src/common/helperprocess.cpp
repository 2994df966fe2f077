#include "common/helperprocess_p.h"

#include "common/installpaths_p.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Velmora
{
namespace HelperIo
{
void closeDescriptor(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

QString errorText(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    pollfd entry{fd, events, 0};
    int rc = 0;
    while ((rc = ::poll(&entry, 1, int(std::min<qint64>(deadline.remainingTime(), INT_MAX)))) < 0 && errno == EINTR) { }
    return rc > 0;
}

bool drain(int fd, QByteArray *into, int limit)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into->append(buffer, int(std::min<qint64>(got, std::max<qint64>(0, limit - into->size()))));
            if (into->size() >= limit) {
                return true;
            }
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return got < 0 && errno == EAGAIN;
        }
    }
}

namespace
{
// write() with SIGPIPE blocked on this thread, and the one it raised taken back, so
// that a helper that closed its input costs the host nothing; the process-wide
// disposition is left alone.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t written = 0;
    while ((written = ::write(fd, data, size)) < 0 && errno == EINTR) { }
    const int error = errno;
    if (written < 0 && error == EPIPE && !wasPending) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) { }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}
}

bool writeSome(int fd, const QByteArray &data, int *offset)
{
    while (*offset < data.size()) {
        const ssize_t written = writeWithoutSigpipe(fd, data.constData() + *offset, size_t(data.size() - *offset));
        if (written < 0) {
            return errno == EAGAIN;
        }
        *offset += int(written);
    }
    return true;
}
}

using HelperIo::closeDescriptor;
using HelperIo::errorText;

namespace
{
// The descriptor socket of a helper that takes descriptors, after its standard streams.
constexpr int DescriptorChannel = 3;

// Marks every descriptor from @p first on close-on-exec. Runs in the child, before
// its exec: only async-signal-safe calls.
void closeOnExecFrom(int first)
{
#ifdef SYS_close_range
    constexpr unsigned CloseRangeCloexec = 1U << 2; // CLOSE_RANGE_CLOEXEC, Linux 5.11
    if (::syscall(SYS_close_range, unsigned(first), ~0U, CloseRangeCloexec) == 0) {
        return;
    }
#endif
    const long open = ::sysconf(_SC_OPEN_MAX);
    const int last = open > 0 && open < 65536 ? int(open) : 65536;
    for (int fd = first; fd < last; ++fd) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

// Gives every signal the host catches its default action again; the child gets
// them all blocked, so none reaches a handler of the host in the child.
void dropSignalHandlers()
{
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {
        };
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL
            && action.sa_handler != SIG_IGN) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            ::sigaction(signal, &action, nullptr);
        }
    }
}

// Lays out the child's descriptors and starts the program; never returns. Runs in
// the child, which shares the host's memory until its exec: only async-signal-safe
// calls, and nothing written but its own stack.
[[noreturn]] void execChild(const char *program, pid_t parent, const int (&targets)[4], int execReport)
{
    dropSignalHandlers();
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    // An ignored SIGPIPE would carry over the exec; the helper gets the default.
    ::signal(SIGPIPE, SIG_DFL);
    // Dies with the host, even when the host is killed with SIGKILL; if the host is
    // already gone, the parent is someone else and the helper must not run.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(127);
    }
    // Moved out of the way first, so that no dup2 overwrites a descriptor still to be moved.
    int high[4];
    for (int i = 0; i < 4; ++i) {
        high[i] = targets[i] >= 0 ? ::fcntl(targets[i], F_DUPFD, 10) : -1;
    }
    for (int i = 0; i < 4; ++i) {
        if (high[i] >= 0) {
            ::dup2(high[i], i);
        }
    }
    closeOnExecFrom(high[DescriptorChannel] >= 0 ? DescriptorChannel + 1 : DescriptorChannel);
    char *const argv[] = {const_cast<char *>(program), nullptr};
    ::execv(program, argv);
    const int error = errno;
    while (::write(execReport, &error, sizeof error) < 0 && errno == EINTR) { }
    ::_exit(127);
}

// The channel of the child's standard input: @p ends[0] ours, @p ends[1] the child's.
bool makeInput(bool socket, int (&ends)[2])
{
    if (socket) {
        return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0;
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return false;
    }
    ends[0] = pipeEnds[1];
    ends[1] = pipeEnds[0];
    return true;
}

// Starts the child with vfork(): the calling thread waits until the child's exec,
// and nothing else of the host stops. fork() would hold every malloc arena and
// stdio lock of the process while it copies the host's page tables, stalling the
// other threads; the child needs none of that, since it only execs. All signals
// stay blocked across the call, so that none runs a host handler in the child.
__attribute__((noinline)) pid_t startChild(const char *program, pid_t parent, const int (&targets)[4], int execReport)
{
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        execChild(program, parent, targets, execReport);
    }
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return pid;
}

int openExitWatch(pid_t pid)
{
#ifdef SYS_pidfd_open
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return fd;
#else
    Q_UNUSED(pid)
    return -1;
#endif
}
}

HelperProcess::~HelperProcess()
{
    stop();
}

bool HelperProcess::start(const QString &program, const HelperChannels &channels, QString *error)
{
    if (program.isEmpty()) {
        *error = QStringLiteral("No program defined");
        return false;
    }
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int channel[2] = {-1, -1};
    int execReport[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *pair : {in, out, err, channel, execReport}) {
            closeDescriptor(pair[0]);
            closeDescriptor(pair[1]);
        }
    };
    const bool made = makeInput(channels.socketInput, in) && ::pipe2(out, O_CLOEXEC) == 0
        && ::pipe2(err, O_CLOEXEC) == 0 && ::pipe2(execReport, O_CLOEXEC) == 0
        && (!channels.descriptorChannel || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) == 0);
    if (!made) {
        *error = errorText(errno);
        closeAll();
        return false;
    }
    const QByteArray path = QFile::encodeName(program);
    const int targets[4] = {in[1], out[1], err[1], channel[1]};
    const pid_t parent = ::getpid();
    const pid_t pid = startChild(path.constData(), parent, targets, execReport[1]);
    if (pid < 0) {
        *error = errorText(errno);
        closeAll();
        return false;
    }
    m_pid = pid;
    m_exitWatch = openExitWatch(pid);
    std::swap(input, in[0]);
    std::swap(output, out[0]);
    std::swap(errors, err[0]);
    std::swap(descriptors, channel[0]);
    closeDescriptor(execReport[1]);
    // The report is written when the exec fails and closed when it succeeds.
    int execError = 0;
    ssize_t got = 0;
    const bool reported =
        HelperIo::waitFor(execReport[0], POLLIN, QDeadlineTimer(InstallPaths::helperWaitMilliseconds()));
    while (reported && (got = ::read(execReport[0], &execError, sizeof execError)) < 0 && errno == EINTR) { }
    closeAll();
    if (!reported || got == ssize_t(sizeof execError)) {
        *error = reported ? errorText(execError) : QStringLiteral("Process operation timed out");
        stop();
        return false;
    }
    for (int fd : {input, output, errors}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

void HelperProcess::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        m_killed = true;
        reap(0);
    }
}

void HelperProcess::stop()
{
    kill();
    closeDescriptor(input);
    closeDescriptor(output);
    closeDescriptor(errors);
    closeDescriptor(descriptors);
    closeDescriptor(m_exitWatch);
}

bool HelperProcess::reap(int flags)
{
    if (m_pid <= 0) {
        return true;
    }
    int status = 0;
    pid_t rc = 0;
    while ((rc = ::waitpid(m_pid, &status, flags)) < 0 && errno == EINTR) { }
    // ECHILD: someone else reaped it (SIGCHLD ignored, or a wait for any child).
    if (rc == m_pid || (rc < 0 && errno == ECHILD)) {
        exitedCleanly = rc == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        crashed = rc == m_pid && WIFSIGNALED(status) && !m_killed;
        m_pid = -1;
        return true;
    }
    return false;
}

bool HelperProcess::running() const
{
    return m_pid > 0;
}

int HelperProcess::exitWatch() const
{
    return m_exitWatch;
}
}
