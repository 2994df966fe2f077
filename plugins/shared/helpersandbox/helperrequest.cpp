/*
 * Feeds a helper its requests, either as one JSON object read from standard input to its end or as
 * a series of lines, each paired with a descriptor received over a socket. In the served case,
 * prepareServing() comes first, then nextRequest() is called in a loop; it takes a line, parses it
 * and receives the file into the same Request, which owns that descriptor. Input read past a
 * line's end waits in a process-wide buffer for the next call. RequestCpuLimits holds process CPU
 * timers that are created once, then armed and disarmed around each request.
 */
#include "helperrequest_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace VelmoraHelper
{
namespace
{
constexpr int MaxRequestSize = 1024 * 1024;

// Standard input read but not yet taken as a request line.
QByteArray &pendingInput()
{
    static QByteArray pending;
    return pending;
}

// One read may bring part of a line or several lines, so the buffer is searched before waiting.
// With "A\nB" pending, the line is "A" and "B" stays for the next call.
bool readLine(QByteArray *line)
{
    QByteArray &pending = pendingInput();
    for (;;) {
        const int newline = pending.indexOf('\n');
        if (newline >= 0) {
            *line = pending.left(newline);
            pending.remove(0, newline + 1);
            return true;
        }
        // Reached only when no newline is pending, so a sender that never ends its line cannot
        // grow the buffer further.
        if (pending.size() > MaxRequestSize) {
            return false;
        }
        pollfd in{STDIN_FILENO, POLLIN, 0};
        int rc = 0;
        // A signal restarts the wait with the full idle time.
        while ((rc = ::poll(&in, 1, IdleMilliseconds)) < 0 && errno == EINTR) { }
        if (rc <= 0) {
            return false;
        }
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(STDIN_FILENO, buffer, sizeof buffer)) < 0 && errno == EINTR) { }
        if (got <= 0) {
            return false;
        }
        pending.append(buffer, int(got));
    }
}

int receiveDescriptor()
{
    // On a stream socket, ancillary data has to travel with at least one byte of ordinary data;
    // its value is ignored.
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    while ((got = ::recvmsg(DescriptorChannel, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) { }
    const cmsghdr *header = got == 1 ? CMSG_FIRSTHDR(&message) : nullptr;
    // Accepts exactly one whole descriptor; the length check rules out a message carrying several.
    if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS
        || header->cmsg_len != CMSG_LEN(sizeof(int)) || (message.msg_flags & MSG_CTRUNC)) {
        return -1;
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

// Splits seconds into whole and fractional parts: 2.5 becomes 2 s and 500000000 ns.
timespec toTimespec(double seconds)
{
    timespec value{};
    value.tv_sec = time_t(seconds);
    value.tv_nsec = long((seconds - double(value.tv_sec)) * 1e9);
    return value;
}

bool createTimer(int signal, timer_t *timer)
{
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = signal;
    return timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, timer) == 0;
}

// The interval stays zero, so the timer fires once per setting; zero seconds disarms it.
void setTimer(timer_t timer, double seconds)
{
    itimerspec value{};
    value.it_value = toTimespec(seconds);
    timer_settime(timer, 0, &value, nullptr);
}
}

QByteArray readRequest()
{
    QByteArray data;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        data.append(buffer, int(count));
        if (data.size() > MaxRequestSize) {
            // An empty result parses to an empty path, which the one-shot caller refuses.
            return QByteArray();
        }
    }
    return data;
}

Request::~Request()
{
    if (fd >= 0) {
        ::close(fd);
    }
}

bool Request::wants(const char *flag) const
{
    // A flags array that was sent but is empty therefore asks for nothing.
    return !hasFlags || flags.contains(QLatin1String(flag));
}

bool servedWithDescriptors()
{
    // The library gives a long-lived helper a socket as standard input too, where a
    // one-shot run has a pipe: a socket the host merely leaked as descriptor 3 is not enough.
    auto isSocket = [](int fd) {
        struct stat info {
        };
        return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
    };
    return isSocket(STDIN_FILENO) && isSocket(DescriptorChannel);
}

void closeDescriptorsFrom(int first)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, unsigned(first), ~0U, 0U) == 0) {
        return;
    }
#endif
    const long open = ::sysconf(_SC_OPEN_MAX);
    // Fallback where close_range is missing or fails; the cap keeps the loop finite when the
    // descriptor limit is unlimited or huge.
    for (int fd = first; fd < (open > 0 && open < 65536 ? int(open) : 65536); ++fd) {
        ::close(fd);
    }
}

bool prepareServing()
{
    const pid_t parent = ::getppid();
    // The library sets it too, race-free, before it runs the helper; a helper started
    // any other way gets it here. A host gone before it was set left the helper
    // reparented: the parent changed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    closeDescriptorsFrom(DescriptorChannel + 1);
    // Local dates need the time zone, which glibc reads once; under the filter it could not.
    tzset();
    return ::getppid() == parent;
}

// Invalid JSON gives an empty object, hence empty strings and no flags. All parsed fields are
// overwritten, since a served Request is reused.
void parseRequest(const QByteArray &json, Request *request)
{
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    request->path = object.value(QLatin1String("path")).toString();
    request->mimetype = object.value(QLatin1String("mimetype")).toString();
    const QJsonValue flags = object.value(QLatin1String("flags"));
    request->hasFlags = flags.isArray();
    request->flags.clear();
    for (const QJsonValue &flag : flags.toArray()) {
        request->flags.append(flag.toString());
    }
}

bool nextRequest(Request *request)
{
    QByteArray line;
    if (!readLine(&line)) {
        return false;
    }
    parseRequest(line, request);
    // The previous file stays open until the next line arrives, and must be closed before its
    // number is overwritten.
    if (request->fd >= 0) {
        ::close(request->fd);
    }
    // The library sends the descriptor before the line, so it is there already.
    request->fd = receiveDescriptor();
    return request->fd >= 0;
}

RequestCpuLimits::~RequestCpuLimits()
{
    if (m_created) {
        timer_delete(m_hard);
        if (m_hasSoft) {
            timer_delete(m_soft);
        }
    }
}

// Call once per object. m_created is set only when every requested timer exists, so the destructor
// never deletes one that was not made.
bool RequestCpuLimits::create(double softSeconds, double hardSeconds)
{
    m_softSeconds = softSeconds;
    m_hardSeconds = hardSeconds;
    m_hasSoft = softSeconds > 0;
    if (!createTimer(SIGKILL, &m_hard)) {
        return false;
    }
    if (m_hasSoft && !createTimer(SIGXCPU, &m_soft)) {
        timer_delete(m_hard);
        return false;
    }
    m_created = true;
    return true;
}

void RequestCpuLimits::arm()
{
    if (m_hasSoft) {
        setTimer(m_soft, m_softSeconds);
    }
    setTimer(m_hard, m_hardSeconds);
}

// Stops the countdown but keeps the timers, so the next arm() starts again from the full limits.
void RequestCpuLimits::disarm()
{
    if (m_hasSoft) {
        setTimer(m_soft, 0);
    }
    setTimer(m_hard, 0);
}

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
}
