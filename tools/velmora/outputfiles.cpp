/*
 * Replaces a file as a whole: the bytes go into a temporary file in the target's directory, are
 * synced, and the temporary is then renamed over the target, so a failure before the rename leaves
 * the old contents in place. The steps work relative to one open directory descriptor and so stay
 * in the same directory even if its path changes meanwhile. makeDirectories is separate and
 * creates the missing parts of a path. Both return false with the reason in *error.
 */
#include "outputfiles.h"
#include "filenames.h"
#include "fileproblems.h"

#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Closes a descriptor when it goes out of scope.
struct Descriptor {
    // -1 means there is nothing to close. Do not copy a Descriptor, since both copies would close
    // the same number.
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        // write() may take only part: if 4 of 10 bytes went out, the next turn starts at offset 4
        // with 6 left.
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// A fresh file in @p dirFd, created exclusively so that nothing planted can stand in for it.
int createTemporary(int dirFd, const QByteArray &name, QByteArray *temporaryName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporaryName =
            ".velmora-" + QByteArray::number(QRandomGenerator::global()->generate(), 36) + '-' + name.left(200);
        // The name stays within 9 + 7 + 1 + 200 = 217 bytes, below the usual limit of 255. Only a
        // name already in use leads to another attempt; other errors return with errno intact.
        const int fd =
            ::openat(dirFd, temporaryName->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The permissions of a regular file of the caller's that the new file replaces.
void keepPermissions(int dirFd, const QByteArray &name, int fd)
{
    struct stat old;
    if (::fstatat(dirFd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)
        && old.st_uid == ::geteuid()) {
        ::fchmod(fd, old.st_mode & 07777);
    }
}

// Whether @p temporaryName still names the file behind @p fd (nobody swapped it meanwhile).
bool stillOurs(int dirFd, const QByteArray &temporaryName, int fd)
{
    struct stat held;
    struct stat named;
    return ::fstat(fd, &held) == 0 && ::fstatat(dirFd, temporaryName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}
}

bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const QByteArray raw = rawPath(path);
    const int slash = raw.lastIndexOf('/');
    // "out.png" gives ".", "/out.png" gives "/", and "a/b/out.png" gives "a/b".
    const QByteArray directory = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : raw.left(slash);
    const QByteArray name = raw.mid(slash + 1);
    Descriptor dir{::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0 || name.isEmpty() || name == "." || name == "..") {
        *error = systemErrorText(dir.fd < 0 ? errno : EISDIR);
        return false;
    }
    QByteArray temporaryName;
    Descriptor file{createTemporary(dir.fd, name, &temporaryName)};
    if (file.fd < 0) {
        *error = systemErrorText(errno);
        return false;
    }
    // Even an old mode of 0444 does not hinder the writing below, as access was settled when the
    // descriptor was opened.
    keepPermissions(dir.fd, name, file.fd);
    int failure = 0;
    // Synced before the rename, so that after a crash the target's name does not lead to data that
    // never reached the disk.
    if (!writeAll(file.fd, bytes) || ::fsync(file.fd) != 0) {
        // Saved at once, because the unlinkat() below may overwrite errno.
        failure = errno;
    } else if (!stillOurs(dir.fd, temporaryName, file.fd)) {
        failure = EEXIST;
    } else if (::renameat(dir.fd, temporaryName.constData(), dir.fd, name.constData()) == 0) {
        return true;
    } else {
        failure = errno;
    }
    ::unlinkat(dir.fd, temporaryName.constData(), 0);
    *error = systemErrorText(failure);
    return false;
}

bool makeDirectories(const QString &path, QString *error)
{
    const QByteArray raw = rawPath(path);
    // The search starts at 1 to skip a leading slash: "/a/b" is handled as "/a", then "/a/b".
    for (int end = raw.indexOf('/', 1);; end = raw.indexOf('/', end + 1)) {
        const QByteArray part = end < 0 ? raw : raw.left(end);
        struct stat info;
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) {
            *error = systemErrorText(errno);
            return false;
        }
        // EEXIST alone does not prove a directory; stat() follows links, so a link to a directory
        // is accepted and a plain file ends in ENOTDIR.
        if (::stat(part.constData(), &info) != 0) {
            *error = systemErrorText(errno);
            return false;
        }
        if (!S_ISDIR(info.st_mode)) {
            *error = systemErrorText(ENOTDIR);
            return false;
        }
        if (end < 0) {
            return true;
        }
    }
}
