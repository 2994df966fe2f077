#ifndef VELMORA_REGULARFILE_P_H
#define VELMORA_REGULARFILE_P_H

#include <velmora/velmora_export.h>

#include <QByteArray>
#include <QString>

namespace Velmora
{
/**
 * Opening input files so that no name can make a reader block or see bytes vanish.
 * Exported for the in-tree plug-ins; not part of the public interface.
 *
 * A FIFO, a device or a socket named like a document would block a reader
 * forever (opening a FIFO waits for a writer) or never end, so only regular
 * files are opened: the file is opened without blocking and checked on the
 * descriptor, never by name before opening, so that a rename in between
 * changes nothing.
 */
namespace RegularFile
{
/// True when @p path names a regular file (after symbolic links). Thread-safe.
VELMORA_EXPORT bool isRegular(const QString &path);

/**
 * A read-only descriptor (close-on-exec) of the regular file @p path, or -1 when
 * it cannot be opened or is no regular file. The caller owns and closes it.
 */
VELMORA_EXPORT int open(const QString &path);

/**
 * The bytes of the regular file @p path, read through a buffer (never mapped, so
 * another process truncating the file cannot raise SIGBUS in ours). Null when it
 * cannot be opened, is no regular file, or holds more than @p maxBytes; a file
 * that shrinks while being read gives what it still had.
 */
VELMORA_EXPORT QByteArray read(const QString &path, qint64 maxBytes);

/// Like read(), but a file larger than @p maxBytes gives its first @p maxBytes.
VELMORA_EXPORT QByteArray readHead(const QString &path, qint64 maxBytes);
}
}

#endif
