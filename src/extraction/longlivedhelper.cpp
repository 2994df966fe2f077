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
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <condition_variable>
#include <map>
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
// How long a request waits for a busy helper before it starts another, and how
// long at most while another helper is still starting.
constexpr std::chrono::milliseconds StartWait(20);
constexpr std::chrono::milliseconds StartingWait(500);

// A helper of the pool, and what the pool knows of it.
struct PooledHelper {
    HelperProcess process;
    std::thread::id owner;
    QElapsedTimer idle;
    int answered = 0;
    bool warming = false; // started for a request, which it has not answered yet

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

namespace
{
// The helpers a thread started die with it (their parent-death signal follows
// the thread): when the thread ends, each pool it started helpers for retires them.
class StartedHelpers
{
public:
    ~StartedHelpers()
    {
        for (const std::weak_ptr<LongLivedHelperPoolPrivate> &pool : m_pools) {
            if (const std::shared_ptr<LongLivedHelperPoolPrivate> alive = pool.lock()) {
                retire(*alive);
            }
        }
    }

    void add(const std::shared_ptr<LongLivedHelperPoolPrivate> &pool)
    {
        for (const std::weak_ptr<LongLivedHelperPoolPrivate> &known : m_pools) {
            if (!known.owner_before(pool) && !pool.owner_before(known)) {
                return;
            }
        }
        m_pools.push_back(pool);
    }

private:
    static void retire(LongLivedHelperPoolPrivate &pool);
    std::vector<std::weak_ptr<LongLivedHelperPoolPrivate>> m_pools;
};

thread_local StartedHelpers startedHelpers;
}

struct LongLivedHelperPoolPrivate : std::enable_shared_from_this<LongLivedHelperPoolPrivate> {
    QString program;
    bool handDescriptors = false;
    LongLivedHelperTimeouts timeouts;
    std::mutex mutex; // guards everything below and timeouts
    std::condition_variable returned; // for requests waiting for a helper: one came back, or a start ended
    std::condition_variable released; // for threads retiring their helpers: a helper in use came back
    std::vector<std::unique_ptr<PooledHelper>> idle;
    std::vector<std::thread::id> inUse; // the owner of each helper in use, once per helper
    std::vector<std::thread::id> ended; // owners gone while a helper of theirs was in use
    bool startingAhead = false; // startAhead() is starting one
    int warming = 0; // helpers in use that have not answered their first request

    std::unique_ptr<PooledHelper> acquire(bool reuse, const LongLivedHelperTimeouts &wanted, QString *error);
    std::unique_ptr<PooledHelper> takeIdle(const LongLivedHelperTimeouts &wanted);
    std::unique_ptr<PooledHelper> awaitIdle(const LongLivedHelperTimeouts &wanted);
    bool exchange(HelperProcess &helper, const QByteArray &requestLine, int file, int requestMilliseconds,
                  LongLivedHelperReply *reply, QByteArray *output);
    void release(std::unique_ptr<PooledHelper> helper, bool keep);
    void retireOwner(std::thread::id owner);
};

namespace
{
int requestWait(const LongLivedHelperTimeouts &timeouts)
{
    return timeouts.requestMilliseconds > 0 ? timeouts.requestMilliseconds : InstallPaths::helperWaitMilliseconds();
}
}

void StartedHelpers::retire(LongLivedHelperPoolPrivate &pool)
{
    pool.retireOwner(std::this_thread::get_id());
}

// An idle helper, the calling thread's own first, else any other: a helper is
// started only when every one of the program is busy. Helpers idle for too long,
// gone, or with unasked-for output are dropped; the caller stops them once the
// lock is released, since reaping one may take a moment.
std::unique_ptr<PooledHelper> LongLivedHelperPoolPrivate::takeIdle(const LongLivedHelperTimeouts &wanted)
{
    std::vector<std::unique_ptr<PooledHelper>> stale;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto kept =
        std::stable_partition(idle.begin(), idle.end(), [&wanted](const std::unique_ptr<PooledHelper> &helper) {
            return !helper->idle.hasExpired(wanted.reuseMilliseconds) && helper->usable();
        });
    std::move(kept, idle.end(), std::back_inserter(stale));
    idle.erase(kept, idle.end());
    if (idle.empty()) {
        return nullptr;
    }
    auto chosen = std::find_if(idle.begin(), idle.end(), [](const std::unique_ptr<PooledHelper> &helper) {
        return helper->owner == std::this_thread::get_id();
    });
    if (chosen == idle.end()) {
        chosen = idle.end() - 1; // the one used last
    }
    std::unique_ptr<PooledHelper> helper = std::move(*chosen);
    idle.erase(chosen);
    inUse.push_back(helper->owner);
    return helper;
}

// When every helper is busy: one of them that comes back, or none (the caller then
// starts one). A helper's start (loading its libraries) costs 15 to 50 ms, most
// requests a millisecond or two, so a request waits StartWait for a busy helper
// before it starts another, and while another helper is still starting, for that
// one (StartingWait at most): many threads reading small files keep a few helpers
// busy, added one at a time while they stay busy, instead of starting one each.
std::unique_ptr<PooledHelper> LongLivedHelperPoolPrivate::awaitIdle(const LongLivedHelperTimeouts &wanted)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (idle.empty()) {
                const auto now = std::chrono::steady_clock::now();
                if (inUse.empty() || now >= start + StartingWait || (warming == 0 && now >= start + StartWait)) {
                    return nullptr;
                }
                returned.wait_until(lock, warming == 0 ? start + StartWait : start + StartingWait);
            }
        }
        if (std::unique_ptr<PooledHelper> helper = takeIdle(wanted)) {
            return helper;
        }
    }
}

std::unique_ptr<PooledHelper> LongLivedHelperPoolPrivate::acquire(bool reuse, const LongLivedHelperTimeouts &wanted,
                                                                  QString *error)
{
    if (reuse) {
        if (std::unique_ptr<PooledHelper> helper = takeIdle(wanted)) {
            return helper;
        }
        if (std::unique_ptr<PooledHelper> helper = awaitIdle(wanted)) {
            return helper;
        }
    }
    std::unique_ptr<PooledHelper> helper = startHelper(program, handDescriptors, error);
    if (helper) {
        startedHelpers.add(shared_from_this());
        const std::lock_guard<std::mutex> lock(mutex);
        inUse.push_back(helper->owner);
        helper->warming = true;
        ++warming;
        // A new thread may have the id of one that ended.
        ended.erase(std::remove(ended.begin(), ended.end(), helper->owner), ended.end());
    }
    return helper;
}

// Gives back a helper taken by acquire(), to be reused when @p keep, else stopped
// (once the lock is released). One whose thread ended meanwhile is stopped too.
void LongLivedHelperPoolPrivate::release(std::unique_ptr<PooledHelper> helper, bool keep)
{
    bool onlyBackInPool = false;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        inUse.erase(std::find(inUse.begin(), inUse.end(), helper->owner));
        const bool wasWarming = helper->warming;
        if (helper->warming) {
            helper->warming = false;
            --warming;
        }
        const bool ownerEnded = std::find(ended.begin(), ended.end(), helper->owner) != ended.end();
        if (ownerEnded && std::find(inUse.begin(), inUse.end(), helper->owner) == inUse.end()) {
            ended.erase(std::remove(ended.begin(), ended.end(), helper->owner), ended.end());
        }
        if (keep && !ownerEnded) {
            helper->idle.start();
            idle.push_back(std::move(helper));
            onlyBackInPool = !wasWarming;
        }
    }
    // A helper back in the pool serves one waiting request: waking them all makes
    // the thread handing it back wait in the broadcast until the woken ones have run.
    // A helper gone or a start ended changes what each waiting request decides.
    if (onlyBackInPool) {
        returned.notify_one();
    } else {
        returned.notify_all();
    }
    released.notify_all();
}

// The thread @p owner ends, and with it every helper it started: those idle are
// stopped now; one another thread is using is waited for (as long as a request may
// take), so that it does not die in the middle of that request.
void LongLivedHelperPoolPrivate::retireOwner(std::thread::id owner)
{
    std::vector<std::unique_ptr<PooledHelper>> retired;
    {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, std::chrono::milliseconds(requestWait(timeouts)),
                          [&] { return std::find(inUse.begin(), inUse.end(), owner) == inUse.end(); });
        const auto others =
            std::stable_partition(idle.begin(), idle.end(), [owner](const std::unique_ptr<PooledHelper> &helper) {
                return helper->owner != owner;
            });
        std::move(others, idle.end(), std::back_inserter(retired));
        idle.erase(others, idle.end());
        if (std::find(inUse.begin(), inUse.end(), owner) != inUse.end()) {
            ended.push_back(owner);
        }
    }
}

LongLivedHelperPool::LongLivedHelperPool(const QString &program, bool handDescriptors)
    : d(std::make_shared<LongLivedHelperPoolPrivate>())
{
    d->program = program;
    d->handDescriptors = handDescriptors;
}

LongLivedHelperPool::~LongLivedHelperPool() = default;

std::shared_ptr<LongLivedHelperPool> LongLivedHelperPool::shared(const QString &program, bool handDescriptors)
{
    static std::mutex mutex;
    static std::map<std::pair<QString, bool>, std::weak_ptr<LongLivedHelperPool>> pools;
    const std::lock_guard<std::mutex> lock(mutex);
    for (auto it = pools.begin(); it != pools.end();) {
        it = it->second.expired() ? pools.erase(it) : std::next(it);
    }
    std::weak_ptr<LongLivedHelperPool> &entry = pools[{program, handDescriptors}];
    std::shared_ptr<LongLivedHelperPool> pool = entry.lock();
    if (!pool) {
        pool = std::make_shared<LongLivedHelperPool>(program, handDescriptors);
        entry = pool;
    }
    return pool;
}

void LongLivedHelperPool::startAhead()
{
    {
        const std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->idle.empty() || !d->inUse.empty() || d->startingAhead) {
            return;
        }
        d->startingAhead = true;
    }
    QString error;
    std::unique_ptr<PooledHelper> helper = startHelper(d->program, d->handDescriptors, &error);
    if (helper) {
        startedHelpers.add(d);
        helper->idle.start();
    }
    {
        const std::lock_guard<std::mutex> lock(d->mutex);
        d->startingAhead = false;
        if (helper) {
            d->idle.push_back(std::move(helper));
        }
    }
    d->returned.notify_all(); // for requests waiting on a busy helper
}

void LongLivedHelperPool::setTimeouts(const LongLivedHelperTimeouts &timeouts)
{
    const std::lock_guard<std::mutex> lock(d->mutex);
    d->timeouts = timeouts;
}

// One request to @p helper; true when it answered with one JSON object line.
bool LongLivedHelperPoolPrivate::exchange(HelperProcess &helper, const QByteArray &requestLine, int file,
                                          int requestMilliseconds, LongLivedHelperReply *reply, QByteArray *output)
{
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
    LongLivedHelperTimeouts timeouts;
    {
        const std::lock_guard<std::mutex> lock(d->mutex);
        timeouts = d->timeouts;
    }
    return request(requestLine, path, timeouts);
}

LongLivedHelperReply LongLivedHelperPool::request(const QByteArray &requestLine, const QString &path,
                                                  const LongLivedHelperTimeouts &timeouts)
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
        std::unique_ptr<PooledHelper> helper = d->acquire(reuse, timeouts, &reply.error);
        if (!helper) {
            reply.outcome = LongLivedHelperReply::Outcome::NotStarted;
            break;
        }
        QByteArray output;
        if (d->exchange(helper->process, requestLine, file, requestWait(timeouts), &reply, &output)) {
            reply.outcome = LongLivedHelperReply::Outcome::Answered;
            reply.answer = output;
            ++helper->answered;
            d->release(std::move(helper), true);
            break;
        }
        helper->process.kill();
        if (helper->process.errors >= 0) {
            drain(helper->process.errors, &reply.standardError, MaxErrorSize);
        }
        const bool wentAway = helper->answered > 0 && helper->process.exitedCleanly && output.isEmpty();
        helper->process.stop();
        d->release(std::move(helper), false);
        if (!wentAway) {
            break;
        }
    }
    closeDescriptor(file);
    return reply;
}
}
