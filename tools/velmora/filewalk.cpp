#include "filewalk.h"
#include "console.h"
#include "filenames.h"

#include "translation_p.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Velmora::i18n;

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

namespace
{
QString reasonFor(int error)
{
    return systemErrorText(error);
}

FileEntry entryFor(const QByteArray &raw, const QString &error = QString())
{
    FileEntry entry{QString(), shownName(raw), error};
    if (error.isEmpty()) {
        entry.path = openablePath(raw);
        if (entry.path.isEmpty()) {
            entry.error = i18n("The name cannot be passed on to the extractors").toString();
        }
    }
    return entry;
}

// A file is usable when it opens for reading; without blocking on a FIFO.
QString openError(const QByteArray &raw)
{
    const int fd = open(raw.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return reasonFor(errno);
    }
    close(fd);
    return QString();
}

struct Found {
    QByteArray raw;
    QString error;
};

// One directory's entries: subdirectories to walk, files, and what failed.
void readDirectory(const QByteArray &directory, QVector<QByteArray> *pending, QVector<Found> *found)
{
    DIR *dir = opendir(directory.constData());
    if (!dir) {
        found->append({directory, reasonFor(errno)});
        return;
    }
    const QByteArray prefix = directory.endsWith('/') ? directory : directory + '/';
    while (const dirent *item = readdir(dir)) {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0) {
            continue;
        }
        const QByteArray path = prefix + item->d_name;
        struct stat info;
        if (lstat(path.constData(), &info) != 0) {
            found->append({path, reasonFor(errno)});
        } else if (S_ISDIR(info.st_mode)) {
            pending->append(path);
        } else if (S_ISLNK(info.st_mode) && stat(path.constData(), &info) != 0) {
            found->append({path, reasonFor(errno)});
        } else if (S_ISREG(info.st_mode)) {
            found->append({path, openError(path)});
        }
    }
    closedir(dir);
}

// Every file below @p top, sorted by path as the walk always was.
QVector<FileEntry> walk(const QByteArray &top)
{
    QVector<QByteArray> pending{top};
    QVector<Found> found;
    while (!pending.isEmpty()) {
        readDirectory(pending.takeLast(), &pending, &found);
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.raw < b.raw; });
    QVector<FileEntry> entries;
    for (const Found &item : qAsConst(found)) {
        entries.append(entryFor(item.raw, item.error));
    }
    return entries;
}

// Why a path named on the command line cannot be read as a file; empty when it can.
QString fileError(const QByteArray &raw, bool canWalk)
{
    struct stat info;
    if (stat(raw.constData(), &info) != 0) {
        return reasonFor(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return canWalk ? i18n("Is a directory (use -r to walk it)").toString() : i18n("Is a directory").toString();
    }
    return openError(raw);
}
}

bool checkReadableFile(const QString &path, bool canWalk)
{
    const QByteArray raw = rawPath(path);
    QString error = fileError(raw, canWalk);
    // Writers replace files by name, which an alias would only redirect to itself.
    if (error.isEmpty() && QFile::encodeName(path) != raw) {
        error = i18n("Only \"velmora extract\" and \"velmora mime\" take names that are not valid UTF-8").toString();
    }
    if (!error.isEmpty()) {
        reportFileError(path, error);
    }
    return error.isEmpty();
}

bool checkReadablePath(const QString &path)
{
    struct stat info;
    const QByteArray raw = rawPath(path);
    if (stat(raw.constData(), &info) == 0 && S_ISDIR(info.st_mode) && QFile::encodeName(path) == raw) {
        return true;
    }
    return checkReadableFile(path);
}

bool checkWritableFile(const QString &path)
{
    const QByteArray raw = rawPath(path);
    struct stat info;
    QString error;
    if (stat(raw.constData(), &info) != 0) {
        error = reasonFor(errno);
    } else if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        error = i18n("The file is read-only").toString();
    } else if (access(raw.constData(), W_OK) != 0) {
        error = reasonFor(errno);
    }
    if (!error.isEmpty()) {
        reportFileError(path, error);
    }
    return error.isEmpty();
}

QVector<FileEntry> collectFiles(const QStringList &paths, bool recursive, bool canWalk)
{
    QVector<FileEntry> entries;
    for (const QString &path : paths) {
        const QByteArray raw = rawPath(path);
        struct stat info;
        if (recursive && stat(raw.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            entries += walk(raw);
            continue;
        }
        entries.append(entryFor(raw, fileError(raw, canWalk)));
    }
    return entries;
}
