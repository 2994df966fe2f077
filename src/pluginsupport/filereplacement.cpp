#include "pluginsupport/filereplacement_p.h"

#include "pluginsupport/errorstatus_p.h"
#include "pluginsupport/filelock_p.h"
#include "pluginsupport/logging_p.h"
#include "pluginsupport/translation_p.h"
#include "usermetadata/xattr_p.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora
{
namespace
{
QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes @p fd, retrying when a signal interrupts; the descriptor is gone either way.
int closeDescriptor(int fd)
{
    const int result = ::close(fd);
    return result == 0 || errno == EINTR ? 0 : -1;
}

ssize_t writeAll(int fd, const char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return -1;
        }
        done += size_t(written);
    }
    return ssize_t(done);
}

// Copies all of @p from into @p to; -1 with errno set on failure.
int copyContent(int from, int to)
{
    // copy_file_range shares extents where the file system can; plain reads otherwise.
    for (;;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
        if (copied == 0) {
            return 0;
        }
        if (copied > 0) {
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            return -1;
        }
        break;
    }
    // Nothing was copied when the call is refused outright: start over with reads.
    if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0 || ::ftruncate(to, 0) < 0) {
        return -1;
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            return 0;
        }
        if (writeAll(to, buffer.constData(), size_t(got)) < 0) {
            return -1;
        }
    }
}

QByteArray directoryOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

const QByteArray replacementPrefix(".velmora-");
constexpr int uniqueLength = 6; // the XXXXXX of mkostemps

// What follows ".velmora-XXXXXX": "-<name>", so that the copy ends like the original for
// libraries that look at the suffix; only the extension when the name is long.
QByteArray replacementSuffix(const QByteArray &original)
{
    const QByteArray name = original.mid(original.lastIndexOf('/') + 1);
    const QByteArray suffix = QByteArray("-") + name;
    if (suffix.size() <= 200) {
        return suffix;
    }
    const int dot = name.lastIndexOf('.');
    return dot > 0 && name.size() - dot < 32 ? name.mid(dot) : QByteArray();
}

bool isReplacementName(const char *entry, const QByteArray &suffix)
{
    const QByteArray name(entry);
    return name.size() == replacementPrefix.size() + uniqueLength + suffix.size() && name.startsWith(replacementPrefix)
        && name.endsWith(suffix);
}

// A writer killed midway cannot remove its copy. Every copy is locked while its writer
// lives, so one that can be locked has no writer left and goes; unless it is only
// seconds old, since a writer locks its copy just after creating it.
void removeAbandonedCopies(const QByteArray &directory, const QByteArray &suffix, const QByteArray &own)
{
    constexpr time_t youngSeconds = 5;
    const time_t now = ::time(nullptr);
    DIR *dir = ::opendir(directory.constData());
    if (!dir) {
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (!isReplacementName(entry->d_name, suffix)) {
            continue;
        }
        const QByteArray candidate = directory + '/' + entry->d_name;
        if (candidate == own) {
            continue;
        }
        const int fd = ::open(candidate.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            continue;
        }
        struct stat held = {};
        struct stat named = {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)
            && held.st_ctime + youngSeconds < now && ::lstat(candidate.constData(), &named) == 0
            && named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
            ::unlink(candidate.constData());
        }
        ::close(fd);
    }
    ::closedir(dir);
}
}

struct FileReplacementPrivate {
    QByteArray original; // resolved
    QByteArray path;
    int fd = -1;
    struct stat originalInfo = {};
    // The original as its content was read: compared again just before the rename.
    struct stat readInfo = {};
    // The new file as it was created: only this inode is ever committed.
    struct stat copyInfo = {};
    bool committed = false;
    WriteStatus status;
    FileReplacement::Check check;

    // Callers capture errno first: building the message may change it.
    bool fail(int error, const QString &reason)
    {
        status = WriteStatus(writeStatusCodeForError(error), reason);
        qCDebug(VELMORA_LOG) << "Replacing failed" << QFile::decodeName(original) << reason;
        return false;
    }
    bool failWith(WriteStatus::Code code, const QString &reason)
    {
        status = WriteStatus(code, reason);
        qCDebug(VELMORA_LOG) << "Replacing failed" << QFile::decodeName(original) << reason;
        return false;
    }

    bool checkOriginal(const QString &given);
    bool readOriginal(QByteArray *bytes, qint64 maxBytes);
    bool write(const QByteArray &bytes);
    bool create(FileReplacement::Content content);
    bool openOriginal(int *from);
    bool isOurCopy() const;
    bool checkNewFile();
    bool checkOriginalUnchanged();
    bool exchangeIntoPlace();
    bool carryOverOwnerAndMode();
    bool carryOverAttributes();
    bool flush();
    bool checkNewVersion();
    bool putInPlace();
    void removeNewFile();
};

bool FileReplacementPrivate::checkOriginal(const QString &given)
{
    original = QFile::encodeName(given);
    char *resolved = ::realpath(original.constData(), nullptr);
    if (!resolved) {
        const int error = errno;
        return fail(error, systemMessage(error));
    }
    original = QByteArray(resolved);
    std::free(resolved);
    if (::lstat(original.constData(), &originalInfo) < 0) {
        const int error = errno;
        return fail(error, systemMessage(error));
    }
    if (!S_ISREG(originalInfo.st_mode)) {
        return failWith(WriteStatus::NotSupported, i18n("Not a regular file").toString());
    }
    readInfo = originalInfo;
    if (originalInfo.st_nlink > 1) {
        return failWith(WriteStatus::NotSupported,
                        i18n("The file has %1 hard links; it is left unchanged, since replacing it would separate them")
                            .subs(qlonglong(originalInfo.st_nlink))
                            .toString());
    }
    // Renaming needs only the directory's permission: a read-only file must stay read-only.
    if (::faccessat(AT_FDCWD, original.constData(), W_OK, AT_EACCESS) < 0) {
        const int error = errno;
        return fail(error, systemMessage(error));
    }
    return true;
}

bool FileReplacementPrivate::create(FileReplacement::Content content)
{
    const QByteArray suffix = replacementSuffix(original);
    QByteArray name = directoryOf(original) + '/' + replacementPrefix + QByteArray(uniqueLength, 'X') + suffix;
    // A new file (O_EXCL) that no link planted at its name can redirect; everything
    // done to it from here on goes through its descriptor.
    fd = ::mkostemps(name.data(), suffix.size(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || ::fstat(fd, &copyInfo) < 0) {
        const int error = errno;
        return fail(error, i18n("Cannot create the new version beside the file: %1").subs(systemMessage(error)).toString());
    }
    path = name;
    // Held until the descriptor closes: the copy is in use, whoever else looks at it.
    ::flock(fd, LOCK_EX | LOCK_NB);
    removeAbandonedCopies(directoryOf(original), suffix, path);
    if (content == FileReplacement::Empty) {
        return true;
    }
    int from = -1;
    if (!openOriginal(&from)) {
        return false;
    }
    const int copied = copyContent(from, fd);
    const int error = errno;
    ::close(from);
    if (copied < 0 || ::lseek(fd, 0, SEEK_SET) < 0) {
        return fail(error, i18n("Cannot copy the file: %1").subs(systemMessage(error)).toString());
    }
    return true;
}

// The original, opened for reading its content: it must still be the file that
// was checked, and how it was then (size and times) is what the rename expects.
bool FileReplacementPrivate::openOriginal(int *from)
{
    *from = ::open(original.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (*from < 0 || ::fstat(*from, &readInfo) < 0) {
        const int error = errno;
        if (*from >= 0) {
            ::close(*from);
        }
        return fail(error, systemMessage(error));
    }
    if (readInfo.st_dev != originalInfo.st_dev || readInfo.st_ino != originalInfo.st_ino) {
        ::close(*from);
        return failWith(WriteStatus::Failed, i18n("The file was replaced by another program meanwhile").toString());
    }
    return true;
}

// Whether path() still names the file this object created.
bool FileReplacementPrivate::isOurCopy() const
{
    struct stat named = {};
    return !path.isEmpty() && ::lstat(path.constData(), &named) == 0 && named.st_dev == copyInfo.st_dev
        && named.st_ino == copyInfo.st_ino;
}

// Whoever may write the directory may rename another file to the new file's
// name: that file is never committed, nor given the original's owner or content.
bool FileReplacementPrivate::checkNewFile()
{
    if (!isOurCopy()) {
        return failWith(
            WriteStatus::Failed,
            i18n("The new version was replaced by another program meanwhile; the file is left unchanged").toString());
    }
    return true;
}

// Under the lock, just before the rename: a program that wrote to the original
// since it was read (a download still arriving, an editor saving) would lose
// what it wrote.
bool FileReplacementPrivate::checkOriginalUnchanged()
{
    struct stat now = {};
    if (::lstat(original.constData(), &now) < 0 || now.st_dev != originalInfo.st_dev
        || now.st_ino != originalInfo.st_ino) {
        return failWith(WriteStatus::Failed, i18n("The file was replaced by another program meanwhile").toString());
    }
    const auto same = [](const timespec &a, const timespec &b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (now.st_size != readInfo.st_size || !same(now.st_mtim, readInfo.st_mtim)
        || !same(now.st_ctim, readInfo.st_ctim)) {
        return failWith(WriteStatus::Failed,
                        i18n("The file was changed by another program meanwhile; it is left unchanged").toString());
    }
    return true;
}

bool FileReplacementPrivate::carryOverOwnerAndMode()
{
    // Only the owner's own or a privileged process may give a file away; keep the group
    // at least when that is allowed, and otherwise the new file is simply the caller's.
    if (::fchown(fd, originalInfo.st_uid, originalInfo.st_gid) < 0) {
        (void)::fchown(fd, uid_t(-1), originalInfo.st_gid);
    }
    // After chown, which clears the set-user-ID bits.
    if (::fchmod(fd, originalInfo.st_mode & 07777) < 0) {
        const int error = errno;
        return fail(error, i18n("Cannot keep the file's permissions: %1").subs(systemMessage(error)).toString());
    }
    return true;
}

bool FileReplacementPrivate::carryOverAttributes()
{
    // Set last, so that an access ACL decides the group bits as it did on the original.
    Xattr::CopyFailure failure;
    if (Xattr::copyXattrs(original, fd, &failure)) {
        return true;
    }
    const QString name = QString::fromUtf8(failure.name);
    const QString reason = systemMessage(failure.error);
    switch (failure.step) {
    case Xattr::CopyFailure::Listing:
        return fail(failure.error, i18n("Cannot read the file's extended attributes: %1").subs(reason).toString());
    case Xattr::CopyFailure::Reading:
        return fail(failure.error,
                    i18n("Cannot read the extended attribute %1: %2").subs(name).subs(reason).toString());
    case Xattr::CopyFailure::Writing:
        break;
    }
    return fail(failure.error, i18n("Cannot keep the extended attribute %1: %2").subs(name).subs(reason).toString());
}

bool FileReplacementPrivate::flush()
{
    // Delayed allocation reports a full disk only here.
    if (::fsync(fd) < 0) {
        const int error = errno;
        return fail(error, i18n("Cannot write the new version to disk: %1").subs(systemMessage(error)).toString());
    }
    return true;
}

bool FileReplacementPrivate::checkNewVersion()
{
    if (!check) {
        return true;
    }
    const WriteStatus checked = check(QFile::decodeName(path));
    if (!checked.isOk()) {
        status = checked;
        qCDebug(VELMORA_LOG) << "Replacing refused" << QFile::decodeName(original) << checked.errorString();
        return false;
    }
    return true;
}

/*
 * Swaps the new file and the original (RENAME_EXCHANGE), then checks that the
 * original's name now holds the new file: should another program have put a
 * file of its own at the new file's name between the check and the swap, the
 * swap is undone and the original keeps its name and content. The original,
 * now at the new file's name, is removed. Where the file system cannot swap,
 * a plain rename follows the check.
 */
bool FileReplacementPrivate::exchangeIntoPlace()
{
    if (::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, original.constData(), RENAME_EXCHANGE) < 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            const int error = errno;
            return fail(error, i18n("Cannot put the new version in place: %1").subs(systemMessage(error)).toString());
        }
        if (::rename(path.constData(), original.constData()) < 0) {
            const int error = errno;
            return fail(error, i18n("Cannot put the new version in place: %1").subs(systemMessage(error)).toString());
        }
        return true;
    }
    struct stat placed = {};
    if (::lstat(original.constData(), &placed) < 0 || placed.st_dev != copyInfo.st_dev
        || placed.st_ino != copyInfo.st_ino) {
        ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, original.constData(), RENAME_EXCHANGE);
        path.clear(); // holds another program's file now, which is not ours to remove
        return failWith(
            WriteStatus::Failed,
            i18n("The new version was replaced by another program meanwhile; the file is left unchanged").toString());
    }
    struct stat old = {};
    if (::lstat(path.constData(), &old) == 0 && old.st_dev == originalInfo.st_dev
        && old.st_ino == originalInfo.st_ino) {
        ::unlink(path.constData());
    }
    return true;
}

bool FileReplacementPrivate::putInPlace()
{
    if (!checkOriginalUnchanged() || !checkNewFile() || !exchangeIntoPlace()) {
        return false;
    }
    committed = true;
    // Open until now, so that the copy's lock kept other writers from taking it for abandoned.
    closeDescriptor(fd);
    fd = -1;
    // The rename is done; a failed flush of the directory only means that a power cut
    // may bring back the old version, which is whole as well.
    const int dir = ::open(directoryOf(original).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (::fsync(dir) < 0) {
            qCDebug(VELMORA_LOG) << "Flushing the directory failed" << QFile::decodeName(directoryOf(original));
        }
        ::close(dir);
    }
    return true;
}

bool FileReplacementPrivate::readOriginal(QByteArray *bytes, qint64 maxBytes)
{
    int from = -1;
    if (!openOriginal(&from))
        return false;
    const struct stat info = readInfo;
    if (info.st_size > maxBytes) {
        ::close(from);
        return failWith(WriteStatus::NotSupported, i18n("The file is too large to be rewritten").toString());
    }
    bytes->resize(int(info.st_size));
    qint64 done = 0;
    while (done < info.st_size) {
        const ssize_t got = ::read(from, bytes->data() + done, size_t(info.st_size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A file cut short meanwhile reads as an input/output error, never as a shorter file.
            const int error = got < 0 ? errno : EIO;
            ::close(from);
            return fail(error, i18n("Cannot read the file: %1").subs(systemMessage(error)).toString());
        }
        done += got;
    }
    ::close(from);
    return true;
}

bool FileReplacementPrivate::write(const QByteArray &bytes)
{
    if (writeAll(fd, bytes.constData(), size_t(bytes.size())) < 0) {
        const int error = errno;
        return fail(error, i18n("Cannot write the new version: %1").subs(systemMessage(error)).toString());
    }
    return true;
}

void FileReplacementPrivate::removeNewFile()
{
    if (fd >= 0) {
        closeDescriptor(fd);
        fd = -1;
    }
    // Only the file this object made: another program may have put one at its name.
    if (!committed && isOurCopy()) {
        ::unlink(path.constData());
    }
    path.clear();
}

FileReplacement::FileReplacement(const QString &originalPath, Content content)
    : d(new FileReplacementPrivate)
{
    if (!d->checkOriginal(originalPath) || !d->create(content)) {
        d->removeNewFile();
    }
}

FileReplacement::~FileReplacement()
{
    d->removeNewFile();
}

bool FileReplacement::isOpen() const
{
    return d->fd >= 0;
}

QString FileReplacement::originalPath() const
{
    return QFile::decodeName(d->original);
}

QString FileReplacement::path() const
{
    return QFile::decodeName(d->path);
}

int FileReplacement::handle() const
{
    return d->fd;
}

WriteStatus FileReplacement::rewrite(const QString &path, qint64 maxBytes, const Edit &edit, const Check &check)
{
    FileReplacement replacement(path);
    replacement.setCheck(check);
    QByteArray original;
    if (!replacement.isOpen() || !replacement.d->readOriginal(&original, maxBytes))
        return replacement.status();
    QByteArray edited;
    const WriteStatus status = edit(original, &edited);
    if (!status.isOk())
        return status;
    if (!replacement.d->write(edited) || !replacement.commit())
        return replacement.status();
    return WriteStatus();
}

bool FileReplacement::commit()
{
    if (d->committed) {
        return true;
    }
    if (d->fd < 0) {
        if (d->status.isOk()) {
            d->failWith(WriteStatus::Failed, i18n("The new version was discarded").toString());
        }
        return false;
    }
    // Holds back "velmora user", UserMetaData and other replacements from before the
    // attributes travel over until the new version has the name: an attribute set
    // meanwhile would land on the old file and be lost.
    const FileLock lock(QFile::decodeName(d->original));
    if (!lock.isLocked()) {
        const int error = lock.systemError();
        d->fail(error, i18n("Cannot lock the file: %1").subs(systemMessage(error)).toString());
        d->removeNewFile();
        return false;
    }
    const bool done = d->checkNewFile() && d->carryOverOwnerAndMode() && d->carryOverAttributes() && d->flush()
        && d->checkNewVersion() && d->putInPlace();
    if (!done) {
        d->removeNewFile();
    }
    return done;
}

void FileReplacement::setCheck(const Check &check)
{
    d->check = check;
}

void FileReplacement::discard()
{
    d->removeNewFile();
}

WriteStatus FileReplacement::status() const
{
    return d->status;
}

QString FileReplacement::errorString() const
{
    return d->status.errorString();
}
}
