#include "common/helperrun_p.h"

#include "common/helperprocess_p.h"
#include "common/installpaths_p.h"

#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/wait.h>

namespace Velmora
{
namespace
{
// Without a descriptor telling when the helper ends, it is looked at this often.
constexpr int ExitCheckMilliseconds = 10;
// Standard error is kept for the warning only; its first 64 KiB tell enough.
constexpr int MaxErrorSize = 64 * 1024;
}

struct HelperRunPrivate {
    QString program;
    HelperProcess process;
    QString error;
    QByteArray output;
    QByteArray errors;
    bool tooLong = false;

    void feedAndCollect(const QByteArray &request, const QDeadlineTimer &deadline);
    void collect(int &fd, QByteArray *into, int limit);
    void collectOutput();
};

// Reads what @p fd has now, keeping at most @p limit bytes; closes it at its end.
void HelperRunPrivate::collect(int &fd, QByteArray *into, int limit)
{
    if (fd >= 0 && !HelperIo::drain(fd, into, limit)) {
        HelperIo::closeDescriptor(fd);
    }
}

// One byte past the limit tells an answer that is too long.
void HelperRunPrivate::collectOutput()
{
    collect(process.output, &output, HelperRun::MaxAnswerSize + 1);
    tooLong = output.size() > HelperRun::MaxAnswerSize;
}

// Writes the request, closing the input once it is written, and reads both outputs
// meanwhile, until the helper ends, the deadline passes or the answer is too long.
void HelperRunPrivate::feedAndCollect(const QByteArray &request, const QDeadlineTimer &deadline)
{
    int written = 0;
    while (!tooLong && !process.reap(WNOHANG) && !deadline.hasExpired()) {
        pollfd entries[4] = {{process.exitWatch(), POLLIN, 0},
                             {process.input, POLLOUT, 0},
                             {process.output, POLLIN, 0},
                             {process.errors, POLLIN, 0}};
        qint64 wait = std::min<qint64>(deadline.remainingTime(), INT_MAX);
        if (process.exitWatch() < 0) {
            wait = std::min<qint64>(wait, ExitCheckMilliseconds);
        }
        const int rc = ::poll(entries, 4, int(wait)); // negative descriptors are skipped
        if (rc < 0 && errno != EINTR) {
            return;
        }
        if (rc > 0 && entries[1].revents
            && (!HelperIo::writeSome(process.input, request, &written) || written == request.size())) {
            HelperIo::closeDescriptor(process.input);
        }
        if (rc > 0 && entries[2].revents) {
            collectOutput();
        }
        if (rc > 0 && entries[3].revents) {
            collect(process.errors, &errors, MaxErrorSize);
        }
    }
}

HelperRun::HelperRun(const QString &program)
    : d(new HelperRunPrivate)
{
    d->program = program;
}

// The process is killed and reaped with d, if it still runs.
HelperRun::~HelperRun() = default;

bool HelperRun::start()
{
    return d->process.start(d->program, HelperChannels(), &d->error);
}

QString HelperRun::errorString() const
{
    return d->error;
}

void HelperRun::exchange(const QJsonObject &request)
{
    if (!d->process.running()) {
        return; // it could not be started
    }
    const QDeadlineTimer deadline(InstallPaths::helperWaitMilliseconds());
    d->feedAndCollect(QJsonDocument(request).toJson(QJsonDocument::Indented), deadline);
    // What the helper wrote before it ended or before the wait ran out, without
    // waiting for anyone it left holding its output.
    if (!d->tooLong) {
        d->collectOutput();
    }
    d->collect(d->process.errors, &d->errors, MaxErrorSize);
    if (d->tooLong) {
        // No answer is that long: the helper is killed at destruction, and counts as crashed.
        d->output.clear();
    }
}

QByteArray HelperRun::standardOutput() const
{
    return d->output;
}

QByteArray HelperRun::standardError() const
{
    return d->errors;
}

bool HelperRun::crashed() const
{
    return d->process.crashed || d->tooLong;
}
}
