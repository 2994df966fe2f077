#ifndef VELMORA_TOOL_FILEWALK_H
#define VELMORA_TOOL_FILEWALK_H

#include <QString>
#include <QStringList>
#include <QVector>

// One path the tool was given or found, in the order it is reported.
struct FileEntry {
    QString path;      // what Qt and the plug-ins open (an alias for a name text cannot hold)
    QString shownPath; // how the tool prints it (see filenames.h)
    QString error;     // why it cannot be read; empty when it can
};

// The files named by @p paths, directories walked when @p recursive (without following
// links to directories), each walk in a stable order. Every path that cannot be read
// (files, directories, broken links) comes as an entry with its error; special files
// found by a walk are left out. @p canWalk adds the hint that -r walks a directory.
QVector<FileEntry> collectFiles(const QStringList &paths, bool recursive, bool canWalk = true);

// Reports why @p path cannot be read as a file, or returns true when it can; a name
// that is not valid UTF-8 counts as unusable. @p canWalk adds the hint that -r walks a directory.
bool checkReadableFile(const QString &path, bool canWalk = false);

// Like checkReadableFile, but a directory passes too (for user metadata, which
// directories may carry).
bool checkReadablePath(const QString &path);

// Reports why a file that is to be changed must be left alone, or returns true: a
// file whose mode grants no one writing is read-only for every user, root included,
// although the system would let root write it.
bool checkWritableFile(const QString &path);

#endif
