#ifndef VELMORA_FILELOCK_P_H
#define VELMORA_FILELOCK_P_H

#include <velmora/velmora_export.h>

#include <QString>

#include <memory>

namespace Velmora
{
struct FileLockPrivate;

/**
 * An exclusive advisory lock (flock) on a file, for read-modify-write updates of
 * its extended attributes: "velmora user" holds it while it updates tags, and
 * FileReplacement while it carries attributes over and renames. The lock is on
 * the file the path names when it is taken: when the path is replaced
 * meanwhile, the new file is locked instead. Released on destruction.
 */
class VELMORA_EXPORT FileLock
{
public:
    /// Tries for at most @p timeoutMs milliseconds; isLocked() tells whether it succeeded.
    explicit FileLock(const QString &path, int timeoutMs = 10000);
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

    bool isLocked() const;
    /// The system's error code when the lock could not be taken (EWOULDBLOCK after the timeout).
    int systemError() const;

private:
    std::unique_ptr<FileLockPrivate> d;
};
}

#endif
