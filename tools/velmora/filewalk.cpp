/*
 * Turns the raw bytes of path names into entries that can be opened, or into the reason why not.
 * collectFiles takes the arguments in order and either checks each as a single file or walks it; a
 * walk first gathers raw paths and error texts, sorts them, and only then builds entries. Failures
 * travel as text inside the result, so one bad path does not stop the rest, whereas the check
 * functions report a failure at once and return false.
 */
#include "filewalk.h"
#include "console.h"
#include "filenames.h"
#include "fileproblems.h"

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

namespace
{
// An entry with an error leaves path empty, so callers must test error before they open path.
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

struct Found {
    QByteArray raw;
    QString error;
};

// One directory's entries: subdirectories to walk, files, and what failed.
void readDirectory(const QByteArray &directory, QVector<QByteArray> *pending, QVector<Found> *found)
{
    DIR *dir = opendir(directory.constData());
    if (!dir) {
        // A directory that cannot be opened becomes an entry itself, and the walk goes on with the
        // others.
        found->append({directory, systemErrorText(errno)});
        return;
    }
    // Keeps "a" and "a/" alike, both giving "a/b", and "/" from giving "//b".
    const QByteArray prefix = directory.endsWith('/') ? directory : directory + '/';
    while (const dirent *item = readdir(dir)) {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0) {
            continue;
        }
        const QByteArray path = prefix + item->d_name;
        struct stat info;
        // lstat() does not follow links, so a link to a directory is never queued and a loop of
        // links cannot make the walk endless.
        if (lstat(path.constData(), &info) != 0) {
            found->append({path, systemErrorText(errno)});
        } else if (S_ISDIR(info.st_mode)) {
            pending->append(path);
        } else if (S_ISLNK(info.st_mode) && stat(path.constData(), &info) != 0) {
            found->append({path, systemErrorText(errno)});
        } else if (S_ISREG(info.st_mode)) {
            // For a link, the stat() above has replaced info with the target's data: a link to a
            // regular file is listed here, one to a directory matches no branch.
            found->append({path, readProblem(path).reason});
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
    // Compares bytes, not path components: "a-b" comes before "a/b" because '-' is 0x2D and '/' is
    // 0x2F.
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
    const FileProblem problem = readProblem(raw);
    if (problem.error == EISDIR && canWalk) {
        return i18n("Is a directory (use -r to walk it)").toString();
    }
    return problem.reason;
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
    const QString error = writeProblem(rawPath(path)).reason;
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
        // stat() follows links, so a link to a directory named as an argument is walked, unlike
        // one met during a walk. If stat() fails, fileError below supplies the reason.
        if (recursive && stat(raw.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            entries += walk(raw);
            continue;
        }
        entries.append(entryFor(raw, fileError(raw, canWalk)));
    }
    return entries;
}
