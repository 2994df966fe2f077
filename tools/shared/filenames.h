#ifndef VELMORA_TOOL_FILENAMES_H
#define VELMORA_TOOL_FILENAMES_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// File names are bytes; Qt holds them as text decoded from UTF-8, which loses the
// bytes of a name that is not valid UTF-8. The tool keeps such names as bytes and
// shows every name the same reversible way: a byte that is not part of valid UTF-8
// as \xHH, a backslash as \\ (bash's printf '%b' gives back the bytes).

// The program's arguments after its name. An argument that text cannot hold comes
// in its shown form and is remembered, so that rawPath() finds its bytes again.
QStringList programArguments(int argc, char **argv);

// A name read as bytes (from a list of paths), held the way programArguments() holds one.
// Not thread-safe: called before the workers start.
QString nameFromBytes(const QByteArray &raw);

// The bytes of a path given as an argument or built by the tool.
QByteArray rawPath(const QString &path);

// How a name is printed.
QString shownName(const QByteArray &raw);

// A path Qt and the plug-ins can open for @p raw: the decoded name when it keeps the
// bytes, else an alias (a symbolic link with the same suffix in a private temporary
// directory); empty when no alias could be made.
QString openablePath(const QByteArray &raw);

#endif
