#include "extraction/longlivedhelper_p.h"

#include "common/installpaths_p.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Velmora
{
namespace
{
// Standard error kept of one request, for the warning of a failed one.
constexpr int MaxErrorSize = 64 * 1024;
// The descriptor socket of a helper that takes descriptors, after its standard streams.
constexpr int DescriptorChannel = 3;

QString errorText(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

void closeDescriptor(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Marks every descriptor from @p first on close-on-exec. Runs in the forked child:
// only async-signal-safe calls.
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

// Lays out the child's descriptors and starts the program; never returns.
[[noreturn]] void execChild(const char *program, pid_t parent, const int (&targets)[4], int execReport)
{
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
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

struct HelperProcess {
    pid_t pid = -1;
    int input = -1; // our end of its standard input, a socket so that writing never raises SIGPIPE
    int output = -1;
    int errors = -1;
    int descriptors = -1; // our end of its descriptor channel, or -1
    std::thread::id owner;
    QElapsedTimer idle;
    int answered = 0;
    bool exitedCleanly = false; // once reaped: it exited by itself with code 0

    ~HelperProcess()
    {
        stop();
    }

    // Kills and reaps the process; its standard error can still be read to its end.
    void kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            reap(0);
        }
    }

    // Kills and reaps the process and closes our ends of its channels.
    void stop()
    {
        kill();
        closeDescriptor(input);
        closeDescriptor(output);
        closeDescriptor(errors);
        closeDescriptor(descriptors);
    }

    // Waits for the process to end (flags 0) or checks (WNOHANG); true once it is reaped.
    bool reap(int flags)
    {
        int status = 0;
        pid_t rc = 0;
        while ((rc = ::waitpid(pid, &status, flags)) < 0 && errno == EINTR) { }
        // ECHILD: someone else reaped it (SIGCHLD ignored, or a wait for any child).
        if (rc == pid || (rc < 0 && errno == ECHILD)) {
            exitedCleanly = rc == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            pid = -1;
            return true;
        }
        return false;
    }

    // Still running, with nothing unasked for waiting on its standard output.
    bool usable()
    {
        if (pid <= 0 || reap(WNOHANG)) {
            return false;
        }
        pollfd out{output, POLLIN, 0};
        return ::poll(&out, 1, 0) == 0;
    }
};

std::unique_ptr<HelperProcess> startHelper(const QString &program, bool handDescriptors, QString *error)
{
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    int descriptors[2] = {-1, -1};
    int execReport[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *pair : {input, output, errors, descriptors, execReport}) {
            closeDescriptor(pair[0]);
            closeDescriptor(pair[1]);
        }
    };
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0 || ::pipe2(output, O_CLOEXEC) != 0
        || ::pipe2(errors, O_CLOEXEC) != 0 || ::pipe2(execReport, O_CLOEXEC) != 0
        || (handDescriptors && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, descriptors) != 0)) {
        *error = errorText(errno);
        closeAll();
        return nullptr;
    }
    const QByteArray path = QFile::encodeName(program);
    const int targets[4] = {input[1], output[1], errors[1], descriptors[1]};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        execChild(path.constData(), parent, targets, execReport[1]);
    }
    if (pid < 0) {
        *error = errorText(errno);
        closeAll();
        return nullptr;
    }
    auto helper = std::make_unique<HelperProcess>();
    helper->pid = pid;
    std::swap(helper->input, input[0]);
    std::swap(helper->output, output[0]);
    std::swap(helper->errors, errors[0]);
    std::swap(helper->descriptors, descriptors[0]);
    closeDescriptor(execReport[1]);
    int execError = 0;
    ssize_t got = 0;
    while ((got = ::read(execReport[0], &execError, sizeof execError)) < 0 && errno == EINTR) { }
    closeAll();
    if (got == ssize_t(sizeof execError)) {
        *error = errorText(execError);
        return nullptr; // the destructor reaps the child
    }
    for (int fd : {helper->input, helper->output, helper->errors}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return helper;
}

// Opens @p path read-only to be handed to a helper; only regular files, so that
// neither the host nor the helper blocks on a FIFO or reads a device.
int openForHelper(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = errorText(errno);
        return -1;
    }
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = QStringLiteral("not a regular file");
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool sendDescriptor(int channel, int fd)
{
    char byte = 'F';
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    ssize_t sent = 0;
    while ((sent = ::sendmsg(channel, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) { }
    return sent == 1;
}

bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    pollfd entry{fd, events, 0};
    int rc = 0;
    while ((rc = ::poll(&entry, 1, int(std::min<qint64>(deadline.remainingTime(), INT_MAX)))) < 0 && errno == EINTR) { }
    return rc > 0;
}

bool writeLine(int fd, const QByteArray &line, const QDeadlineTimer &deadline)
{
    const QByteArray bytes = line + '\n';
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t sent = ::send(fd, data, left, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            left -= size_t(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Reads what is there now; false at end of input or on an error.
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

enum class LineRead { Line, Closed, TooLong, TimedOut };

// Reads the answer line, collecting standard error meanwhile so the helper never
// blocks on it. Everything the helper wrote on standard output lands in @p output,
// so the caller sees whether it wrote more than the line.
LineRead readLine(HelperProcess &helper, const QDeadlineTimer &deadline, QByteArray *output, QByteArray *errors)
{
    for (;;) {
        if (output->contains('\n')) {
            return LineRead::Line;
        }
        if (output->size() > LongLivedHelperPool::MaxAnswerSize) {
            return LineRead::TooLong;
        }
        pollfd entries[2] = {{helper.output, POLLIN, 0}, {helper.errors, POLLIN, 0}};
        const int rc = ::poll(entries, 2, int(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc <= 0) {
            return LineRead::TimedOut;
        }
        if (entries[1].revents && !drain(helper.errors, errors, MaxErrorSize)) {
            closeDescriptor(helper.errors);
        }
        if (entries[0].revents && !drain(helper.output, output, LongLivedHelperPool::MaxAnswerSize + 1)) {
            return output->contains('\n') ? LineRead::Line : LineRead::Closed;
        }
    }
}

bool isOneObjectLine(const QByteArray &output)
{
    // Exactly one line: anything after it would be read as the next answer.
    if (output.indexOf('\n') != output.size() - 1) {
        return false;
    }
    return QJsonDocument::fromJson(output).isObject();
}
}

struct LongLivedHelperPoolPrivate {
    QString program;
    bool handDescriptors = false;
    LongLivedHelperTimeouts timeouts;
    std::mutex mutex; // guards idle and timeouts
    std::vector<std::unique_ptr<HelperProcess>> idle;

    std::unique_ptr<HelperProcess> acquire(bool reuse, QString *error);
    bool exchange(HelperProcess &helper, const QByteArray &requestLine, int file, LongLivedHelperReply *reply,
                  QByteArray *output);
    void release(std::unique_ptr<HelperProcess> helper);
};

std::unique_ptr<HelperProcess> LongLivedHelperPoolPrivate::acquire(bool reuse, QString *error)
{
    // Helpers idle for too long, gone, or with unasked-for output are stopped, once
    // the lock is released: reaping one may take a moment.
    std::vector<std::unique_ptr<HelperProcess>> stale;
    if (reuse) {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto kept =
            std::stable_partition(idle.begin(), idle.end(), [this](const std::unique_ptr<HelperProcess> &helper) {
                return !helper->idle.hasExpired(timeouts.reuseMilliseconds) && helper->usable();
            });
        std::move(kept, idle.end(), std::back_inserter(stale));
        idle.erase(kept, idle.end());
        const auto mine = std::find_if(idle.begin(), idle.end(), [](const std::unique_ptr<HelperProcess> &helper) {
            return helper->owner == std::this_thread::get_id();
        });
        if (mine != idle.end()) {
            std::unique_ptr<HelperProcess> helper = std::move(*mine);
            idle.erase(mine);
            return helper;
        }
    }
    std::unique_ptr<HelperProcess> helper = startHelper(program, handDescriptors, error);
    if (helper) {
        helper->owner = std::this_thread::get_id();
    }
    return helper;
}

void LongLivedHelperPoolPrivate::release(std::unique_ptr<HelperProcess> helper)
{
    helper->idle.start();
    const std::lock_guard<std::mutex> lock(mutex);
    idle.push_back(std::move(helper));
}

LongLivedHelperPool::LongLivedHelperPool(const QString &program, bool handDescriptors)
    : d(new LongLivedHelperPoolPrivate)
{
    d->program = program;
    d->handDescriptors = handDescriptors;
}

LongLivedHelperPool::~LongLivedHelperPool() = default;

void LongLivedHelperPool::setTimeouts(const LongLivedHelperTimeouts &timeouts)
{
    const std::lock_guard<std::mutex> lock(d->mutex);
    d->timeouts = timeouts;
}

// One request to @p helper; true when it answered with one JSON object line.
bool LongLivedHelperPoolPrivate::exchange(HelperProcess &helper, const QByteArray &requestLine, int file,
                                          LongLivedHelperReply *reply, QByteArray *output)
{
    int requestMilliseconds = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        requestMilliseconds = timeouts.requestMilliseconds;
    }
    if (requestMilliseconds <= 0) {
        requestMilliseconds = InstallPaths::helperWaitMilliseconds();
    }
    const QDeadlineTimer deadline(requestMilliseconds);
    // Left over from an earlier request, which answered: not this file's.
    if (helper.errors >= 0 && !drain(helper.errors, &reply->standardError, MaxErrorSize)) {
        closeDescriptor(helper.errors);
    }
    reply->standardError.clear();
    const bool sent =
        (file < 0 || sendDescriptor(helper.descriptors, file)) && writeLine(helper.input, requestLine, deadline);
    return sent && readLine(helper, deadline, output, &reply->standardError) == LineRead::Line
        && isOneObjectLine(*output);
}

LongLivedHelperReply LongLivedHelperPool::request(const QByteArray &requestLine, const QString &path)
{
    LongLivedHelperReply reply;
    int file = -1;
    if (d->handDescriptors && (file = openForHelper(path, &reply.error)) < 0) {
        reply.outcome = LongLivedHelperReply::Outcome::NotOpened;
        return reply;
    }
    reply.outcome = LongLivedHelperReply::Outcome::Failed;
    // A reused helper may have been on its way out (having answered, a helper may
    // exit): one that ends cleanly without a byte of answer gets the request again,
    // once, in a fresh process.
    for (bool reuse : {true, false}) {
        std::unique_ptr<HelperProcess> helper = d->acquire(reuse, &reply.error);
        if (!helper) {
            reply.outcome = LongLivedHelperReply::Outcome::NotStarted;
            break;
        }
        QByteArray output;
        if (d->exchange(*helper, requestLine, file, &reply, &output)) {
            reply.outcome = LongLivedHelperReply::Outcome::Answered;
            reply.answer = output;
            ++helper->answered;
            d->release(std::move(helper));
            break;
        }
        helper->kill();
        if (helper->errors >= 0) {
            drain(helper->errors, &reply.standardError, MaxErrorSize);
        }
        const bool wentAway = helper->answered > 0 && helper->exitedCleanly && output.isEmpty();
        helper->stop();
        if (!wentAway) {
            break;
        }
    }
    closeDescriptor(file);
    return reply;
}
}
