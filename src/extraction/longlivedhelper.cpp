#include "extraction/longlivedhelper_p.h"

#include "common/helperprocess_p.h"
#include "common/installpaths_p.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Velmora
{
using HelperIo::closeDescriptor;
using HelperIo::drain;
using HelperIo::errorText;
using HelperIo::waitFor;

namespace
{
// Standard error kept of one request, for the warning of a failed one.
constexpr int MaxErrorSize = 64 * 1024;

// A helper of the pool, and what the pool knows of it.
struct PooledHelper {
    HelperProcess process;
    std::thread::id owner;
    QElapsedTimer idle;
    int answered = 0;

    // Still running, with nothing unasked for waiting on its standard output.
    bool usable()
    {
        if (!process.running() || process.reap(WNOHANG)) {
            return false;
        }
        pollfd out{process.output, POLLIN, 0};
        return ::poll(&out, 1, 0) == 0;
    }
};

std::unique_ptr<PooledHelper> startHelper(const QString &program, bool handDescriptors, QString *error)
{
    auto helper = std::make_unique<PooledHelper>();
    HelperChannels channels;
    channels.socketInput = true;
    channels.descriptorChannel = handDescriptors;
    if (!helper->process.start(program, channels, error)) {
        return nullptr;
    }
    helper->owner = std::this_thread::get_id();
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
    std::vector<std::unique_ptr<PooledHelper>> idle;

    std::unique_ptr<PooledHelper> acquire(bool reuse, QString *error);
    bool exchange(HelperProcess &helper, const QByteArray &requestLine, int file, LongLivedHelperReply *reply,
                  QByteArray *output);
    void release(std::unique_ptr<PooledHelper> helper);
};

std::unique_ptr<PooledHelper> LongLivedHelperPoolPrivate::acquire(bool reuse, QString *error)
{
    // Helpers idle for too long, gone, or with unasked-for output are stopped, once
    // the lock is released: reaping one may take a moment.
    std::vector<std::unique_ptr<PooledHelper>> stale;
    if (reuse) {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto kept =
            std::stable_partition(idle.begin(), idle.end(), [this](const std::unique_ptr<PooledHelper> &helper) {
                return !helper->idle.hasExpired(timeouts.reuseMilliseconds) && helper->usable();
            });
        std::move(kept, idle.end(), std::back_inserter(stale));
        idle.erase(kept, idle.end());
        const auto mine = std::find_if(idle.begin(), idle.end(), [](const std::unique_ptr<PooledHelper> &helper) {
            return helper->owner == std::this_thread::get_id();
        });
        if (mine != idle.end()) {
            std::unique_ptr<PooledHelper> helper = std::move(*mine);
            idle.erase(mine);
            return helper;
        }
    }
    return startHelper(program, handDescriptors, error);
}

void LongLivedHelperPoolPrivate::release(std::unique_ptr<PooledHelper> helper)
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
        std::unique_ptr<PooledHelper> helper = d->acquire(reuse, &reply.error);
        if (!helper) {
            reply.outcome = LongLivedHelperReply::Outcome::NotStarted;
            break;
        }
        QByteArray output;
        if (d->exchange(helper->process, requestLine, file, &reply, &output)) {
            reply.outcome = LongLivedHelperReply::Outcome::Answered;
            reply.answer = output;
            ++helper->answered;
            d->release(std::move(helper));
            break;
        }
        helper->process.kill();
        if (helper->process.errors >= 0) {
            drain(helper->process.errors, &reply.standardError, MaxErrorSize);
        }
        const bool wentAway = helper->answered > 0 && helper->process.exitedCleanly && output.isEmpty();
        helper->process.stop();
        if (!wentAway) {
            break;
        }
    }
    closeDescriptor(file);
    return reply;
}
}
