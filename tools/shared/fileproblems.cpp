/*
 * Finds out before a file is used whether it can be read or changed, and words the reason for the
 * user. Both checks start with stat(), which follows symbolic links, and stop at the first
 * obstacle; an empty result means none was found.
 */
#include "fileproblems.h"

#include "translation_p.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Velmora::i18n;

namespace
{
FileProblem problemOf(int error)
{
    return {error, systemErrorText(error)};
}
}

QString systemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return i18n("No such file or directory").toString();
    case EACCES:
    case EPERM:
        return i18n("Permission denied").toString();
    default:
        return QString::fromLocal8Bit(strerror(error));
    }
}

FileProblem readProblem(const QByteArray &raw)
{
    struct stat info;
    if (stat(raw.constData(), &info) != 0) {
        return problemOf(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return {EISDIR, i18n("Is a directory").toString()};
    }
    // Really opening the file lets the system decide; O_NOCTTY keeps a terminal device from
    // becoming the controlling terminal.
    const int fd = open(raw.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return problemOf(errno);
    }
    close(fd);
    return {};
}

FileProblem writeProblem(const QByteArray &raw)
{
    struct stat info;
    if (stat(raw.constData(), &info) != 0) {
        return problemOf(errno);
    }
    // Has to be asked separately, since access() below can succeed for root whatever the mode
    // says.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return {EACCES, i18n("The file is read-only").toString()};
    }
    if (access(raw.constData(), W_OK) != 0) {
        return problemOf(errno);
    }
    return {};
}
