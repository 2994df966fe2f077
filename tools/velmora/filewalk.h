#ifndef VELMORA_TOOL_FILEWALK_H
#define VELMORA_TOOL_FILEWALK_H

#include <QStringList>

// The regular files named by @p paths, directories walked when @p recursive,
// in a stable order. Paths that cannot be used are reported on standard error
// and make *failed true.
QStringList collectFiles(const QStringList &paths, bool recursive, bool *failed);

// Reports why @p path cannot be read as a file, or returns true when it can.
bool checkReadableFile(const QString &path);

#endif
