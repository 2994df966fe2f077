/*
 * Takes the lock by polling: each round opens the path afresh, tries flock without blocking and
 * compares the descriptor's inode with the path's. Contention or a mismatch closes the descriptor
 * and retries until the timeout. Once constructed, an open descriptor means a held lock, which
 * isLocked() and the destructor rely on.
 */
#include "pluginsupport/filelock_p.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora
{
struct FileLockPrivate {
    int fd = -1;
    int error = 0;
};

FileLock::FileLock(const QString &path, int timeoutMs)
    : d(new FileLockPrivate)
{
    const QByteArray encoded = QFile::encodeName(path);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // O_NONBLOCK keeps a FIFO without a writer from stalling the open past the timeout.
        d->fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (d->fd < 0) {
            d->error = errno;
            return;
        }
        if (::flock(d->fd, LOCK_EX | LOCK_NB) == 0) {
            // Locked: but if the path was replaced while we waited, our file is no longer the file.
            struct stat held = {};
            struct stat named = {};
            if (::fstat(d->fd, &held) == 0 && ::stat(encoded.constData(), &named) == 0 && held.st_dev == named.st_dev
                && held.st_ino == named.st_ino) {
                d->error = 0;
                return;
            }
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
            d->error = errno;
            ::close(d->fd);
            d->fd = -1;
            return;
        }
        ::close(d->fd);
        d->fd = -1;
        // Tested after the attempt, so a timeout of 0 still tries once.
        if (timer.elapsed() >= timeoutMs) {
            d->error = EWOULDBLOCK;
            return;
        }
        QThread::msleep(5);
    }
}

FileLock::~FileLock()
{
    if (d->fd >= 0) {
        ::close(d->fd);
    }
}

bool FileLock::isLocked() const
{
    return d->fd >= 0;
}

int FileLock::systemError() const
{
    return d->error;
}
}
