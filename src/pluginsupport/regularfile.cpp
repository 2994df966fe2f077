#include "pluginsupport/regularfile_p.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora
{
namespace RegularFile
{
bool isRegular(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

int open(const QString &path)
{
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting;
    // it changes nothing for a regular file, the only kind kept.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace
{
// Up to @p length bytes from the descriptor's start; fewer when the file shrank.
QByteArray readFrom(int fd, qint64 length)
{
    QByteArray data(int(length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t got = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += got;
    }
    data.resize(int(done));
    return data;
}

QByteArray readUpTo(const QString &path, qint64 maxBytes, bool whole)
{
    const int fd = open(path);
    if (fd < 0) {
        return QByteArray();
    }
    struct stat status {};
    QByteArray data;
    maxBytes = qMin<qint64>(maxBytes, INT_MAX - 1);
    if (::fstat(fd, &status) == 0 && (!whole || status.st_size <= maxBytes)) {
        data = readFrom(fd, qMin<qint64>(status.st_size, maxBytes));
    }
    ::close(fd);
    return data;
}
}

QByteArray read(const QString &path, qint64 maxBytes)
{
    return readUpTo(path, maxBytes, true);
}

QByteArray readHead(const QString &path, qint64 maxBytes)
{
    return readUpTo(path, maxBytes, false);
}
}
}
