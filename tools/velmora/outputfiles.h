#ifndef VELMORA_TOOL_OUTPUTFILES_H
#define VELMORA_TOOL_OUTPUTFILES_H

#include <QByteArray>
#include <QString>

// Files the tool itself writes (saved pictures), made safe against whoever else
// can write their directory.

// Puts @p bytes at @p path as a new file: written under a fresh name beside it
// (created exclusively, never through a link) and renamed into place, so that a
// link planted at @p path is replaced rather than written through, and an
// interrupted run leaves no cut file. An existing regular file of the caller's
// keeps its permissions. False with the reason in @p error.
bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error);

// Creates @p path and its missing parents, as "mkdir -p" does; false with the
// system's reason (such as "Not a directory") in @p error.
bool makeDirectories(const QString &path, QString *error);

#endif
