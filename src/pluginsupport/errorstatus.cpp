#include "pluginsupport/errorstatus_p.h"

#include <cerrno>

namespace Velmora
{
WriteStatus::Code writeStatusCodeForError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return WriteStatus::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: // a program being run cannot be opened for writing
        return WriteStatus::PermissionDenied;
    case ENOTSUP: // the file system cannot hold what the file carries (extended attributes)
        return WriteStatus::NotSupported;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case E2BIG: // an extended attribute larger than the file system takes
    case ERANGE:
        return WriteStatus::NoSpace;
    default:
        return WriteStatus::Failed;
    }
}
}
