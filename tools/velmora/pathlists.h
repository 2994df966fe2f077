#ifndef VELMORA_TOOL_PATHLISTS_H
#define VELMORA_TOOL_PATHLISTS_H

#include <QString>
#include <QStringList>

// Paths that do not come as arguments: a list of names, and standard input itself.

// The names listed in @p listFile ("-" for standard input), one a line, or each
// ended by a NUL byte with @p nulSeparated (as find -print0 writes them). Names
// are bytes: one that is not valid UTF-8 is kept as programArguments() keeps
// one. Empty names are skipped; a name "-" is a file of that name (as "./-"). False with the reason in @p error.
bool readPathList(const QString &listFile, bool nulSeparated, QStringList *paths, QString *error);

// The largest standard input that "velmora extract -" reads.
constexpr qint64 maxStandardInputBytes = qint64(512) << 20;

// A private temporary copy of standard input's bytes, removed at exit, named so
// that its MIME type comes from its content alone; empty with the reason in @p error
// (among them, more than maxStandardInputBytes).
QString standardInputCopy(QString *error);

#endif
