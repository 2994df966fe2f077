#ifndef VELMORA_HELPERPROCESS_P_H
#define VELMORA_HELPERPROCESS_P_H

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <sys/types.h>

namespace Velmora
{
/// How a helper's channels are laid out.
struct HelperChannels {
    /// Its standard input is a local socket rather than a pipe, so that writing to
    /// it with MSG_NOSIGNAL never raises SIGPIPE.
    bool socketInput = false;
    /// It gets a local socket as descriptor 3, on which descriptors are handed over.
    bool descriptorChannel = false;
};

/**
 * A helper program started by the library, and our ends of its channels.
 *
 * Every helper, one-shot or long-lived, starts through start(): without arguments,
 * with its standard input, output and error (and, when asked for, the descriptor
 * channel) and none of the host's other descriptors, inheritable or not, and with
 * SIGKILL as its parent-death signal, so that it dies with the host even when the
 * host is killed with SIGKILL. The signal follows the thread that started it: a
 * helper must not outlive the requests of its thread.
 *
 * The destructor kills and reaps the process and closes our ends. Our ends are
 * non-blocking and close-on-exec.
 */
class HelperProcess
{
public:
    HelperProcess() = default;
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    /// Starts @p program; false, with @p error set, when it could not be started.
    bool start(const QString &program, const HelperChannels &channels, QString *error);

    /// Kills and reaps the process; its output can still be read to its end.
    void kill();
    /// Kills and reaps the process and closes our ends of its channels.
    void stop();
    /// Waits for the process to end (@p flags 0) or checks (WNOHANG); true once it is reaped.
    bool reap(int flags);
    /// Still running, not reaped.
    bool running() const;
    /// A descriptor that polls readable once the process has ended, or -1 where the
    /// system has none (then reap(WNOHANG) tells).
    int exitWatch() const;

    /// Our end of its standard input, output, error and descriptor channel; -1 once closed.
    int input = -1;
    int output = -1;
    int errors = -1;
    int descriptors = -1;

    /// Once reaped: it exited by itself with code 0.
    bool exitedCleanly = false;
    /// Once reaped: it was ended by a signal that we did not send.
    bool crashed = false;

private:
    pid_t m_pid = -1;
    int m_exitWatch = -1; // readable once the process has ended (a pidfd), or -1
    bool m_killed = false;
};

/// Descriptor helpers for talking to a helper.
namespace HelperIo
{
void closeDescriptor(int &fd);
/// strerror() as a QString.
QString errorText(int errnum);
/// Waits for @p events on @p fd until @p deadline; false when they did not come.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline);
/// Reads what is there now into @p into, keeping at most @p limit bytes;
/// false at end of input or on an error.
bool drain(int fd, QByteArray *into, int limit);
/// Writes what it can of @p data at @p offset without blocking and without raising
/// SIGPIPE, advancing @p offset; false when the reader is gone or on an error.
bool writeSome(int fd, const QByteArray &data, int *offset);
}
}

#endif
