#ifndef VELMORA_MIMEUTILS_H
#define VELMORA_MIMEUTILS_H

/**
 * @file mimeutils.h
 * MimeUtils::strictMimeType(), the MIME type of a file from its name and content together.
 */

#include <velmora/velmora_export.h>

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

namespace Velmora
{
/// The strict MIME type helper.
namespace MimeUtils
{
/**
 * The MIME type of the file at @p filePath, settled from its name and its
 * content together. The content decides whenever the types claimed by the
 * name disagree with it; a name-based type wins only when it is the content's
 * type or a subtype of it (a C source whose content reads as plain text is
 * text/x-csrc, an Excel 97-2003 workbook whose content reads as OLE2 storage
 * is application/vnd.ms-excel, although the database leaves that kinship
 * undeclared). Among several such name-based types the first in the
 * database's order wins. Compressed content yields likewise to a name that
 * says it is that compressed form of a format ("letter.abw.gz" or
 * "letter.zabw" whose content reads as gzip is application/x-abiword), but not
 * to a name that claims the plain format ("letter.abw" holding gzip stays
 * application/gzip). Where the database's magic gives one type to formats
 * that begin alike, the name tells which it is (a Numbers spreadsheet or a
 * Keynote presentation whose content reads as a Pages document keeps its
 * name's type). An ID3v2 tag, which reads as MP3, counts for the
 * content only when no other audio format follows it (a TrueAudio file with an
 * ID3v2 tag is audio/x-tta). The name's types are the database's, and where it
 * has none for the name, those of the MIME definition the library installs
 * (an XMP sidecar ".xmp" is "application/rdf+xml"), which a database reads only
 * when the library's prefix is among its data directories.
 *
 * @p db is owned by the caller and only read. A file that cannot be read is
 * judged by the database's answer for unreadable content. Thread-safe: Qt's
 * QMimeDatabase objects share one locked database, so one @p db may serve
 * several threads at once.
 */
VELMORA_EXPORT QMimeType strictMimeType(const QString &filePath, const QMimeDatabase &db);
}
}

#endif
