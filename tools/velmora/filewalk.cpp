#include "filewalk.h"
#include "console.h"

#include "common/translation_p.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

using Velmora::i18n;

namespace
{
QStringList walk(const QString &directory)
{
    QStringList files;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    std::sort(files.begin(), files.end());
    return files;
}
}

bool checkReadableFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        reportFileError(path, i18n("No such file or directory").toString());
        return false;
    }
    if (info.isDir()) {
        reportFileError(path, i18n("Is a directory (use -r to walk it)").toString());
        return false;
    }
    if (!info.isReadable()) {
        reportFileError(path, i18n("Permission denied").toString());
        return false;
    }
    return true;
}

QStringList collectFiles(const QStringList &paths, bool recursive, bool *failed)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (recursive && info.isDir()) {
            if (!info.isReadable() || !info.isExecutable()) {
                reportFileError(path, i18n("Permission denied").toString());
                *failed = true;
                continue;
            }
            files += walk(path);
            continue;
        }
        if (!checkReadableFile(path)) {
            *failed = true;
            continue;
        }
        files.append(path);
    }
    return files;
}
