/*
 * Maps the platform calls of the attribute layer onto the Linux xattr system calls and sorts their
 * error codes. The calls with Link in their names act on a symbolic link itself, the other path
 * calls on its target. On failure each call answers -1 and leaves the code in errno, for the
 * predicates and statusForError() to classify.
 */
#include "usermetadata/xattr_p.h"

#include "pluginsupport/errorstatus_p.h"

#include <cerrno>

#include <sys/xattr.h>

namespace Velmora
{
namespace Xattr
{
qint64 platformGet(const QByteArray &path, const QByteArray &name, char *buffer, qint64 size)
{
    // A null buffer goes with size 0, which makes the kernel report the needed size without
    // copying anything.
    return ::getxattr(path.constData(), name.constData(), buffer, buffer ? size_t(size) : 0);
}

int platformSet(const QByteArray &path, const QByteArray &name, const QByteArray &value)
{
    // Flags of 0 create the attribute or replace an existing value.
    return ::setxattr(path.constData(), name.constData(), value.constData(), size_t(value.size()), 0);
}

int platformRemove(const QByteArray &path, const QByteArray &name)
{
    return ::removexattr(path.constData(), name.constData());
}

qint64 platformList(const QByteArray &path, char *buffer, qint64 size)
{
    return ::listxattr(path.constData(), buffer, buffer ? size_t(size) : 0);
}

qint64 platformGetLink(const QByteArray &path, const QByteArray &name, char *buffer, qint64 size)
{
    return ::lgetxattr(path.constData(), name.constData(), buffer, buffer ? size_t(size) : 0);
}

qint64 platformListLink(const QByteArray &path, char *buffer, qint64 size)
{
    return ::llistxattr(path.constData(), buffer, buffer ? size_t(size) : 0);
}

int platformSetOnFile(int fd, const QByteArray &name, const QByteArray &value)
{
    return ::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0);
}

bool isMissingError(int error)
{
    return error == ENODATA;
}

bool isSystemAttributeRefusal(const QByteArray &name, int error)
{
    // Both name and code must match: EPERM for "security.selinux" counts as a refusal by the
    // system, while EPERM for a "user." name stays a real failure.
    const bool systemOwned = name.startsWith("security.") || name.startsWith("trusted.");
    return systemOwned && (error == EPERM || error == EACCES || error == ENOTSUP);
}

bool isNotSupportedError(int error)
{
    // The same number on Linux, but not by any promise.
    return error == ENOTSUP || error == EOPNOTSUPP;
}

bool isRangeError(int error)
{
    return error == ERANGE;
}

bool isTooBigError(int error)
{
    // listxattr() fails this way when the names together exceed the kernel's limit, so a larger
    // buffer would not help.
    return error == E2BIG;
}

UserMetaData::Status statusForError(int error)
{
    if (error == ENODATA) { // removing what is not there
        return UserMetaData::StatusOk;
    }
    // Classified as the writers classify it, so that both report one error alike.
    switch (writeStatusCodeForError(error)) {
    case WriteStatus::FileNotFound:
        return UserMetaData::StatusFileNotFound;
    case WriteStatus::PermissionDenied:
        return UserMetaData::StatusPermissionDenied;
    case WriteStatus::NotSupported:
        return UserMetaData::StatusNotSupported;
    case WriteStatus::NoSpace:
        return UserMetaData::StatusNoSpace;
    default:
        return UserMetaData::StatusOtherError;
    }
}
}
}
