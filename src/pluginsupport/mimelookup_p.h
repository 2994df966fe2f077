#ifndef VELMORA_MIMELOOKUP_P_H
#define VELMORA_MIMELOOKUP_P_H

#include <velmora/velmora_export.h>

#include <QList>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

namespace Velmora
{
namespace MimeLookup
{
/**
 * Checks the MIME caches before QMimeDatabase first reads one, so that a
 * damaged cache never reaches it (see MimeCache::instance()). Thread-safe;
 * called before the library's first use of the database, and by the tool
 * before anything else.
 */
VELMORA_EXPORT void checkCaches();

/**
 * What QMimeDatabase::mimeTypesForFileName(@p path) answers, matched from the
 * MIME cache without the database's process-wide lock where that is possible
 * (see MimeCache). Where the database has no type for the name, the library's
 * own MIME definition (src/mime/velmora-mime.xml, installed beside the shared
 * database's packages) answers, as the database would if it had read it: it
 * reads only the data directories on the XDG search path, where the library's
 * prefix may not be. Thread-safe. Exported for the velmora tool.
 */
VELMORA_EXPORT QList<QMimeType> typesForFileName(const QString &path, const QMimeDatabase &db);

/**
 * QMimeType::inherits, completed with the few parents the database does not declare
 * (OLE2 storage for Excel and PowerPoint 97-2003), remembered by each thread (the
 * database locks for every answer).
 */
VELMORA_EXPORT bool inherits(const QMimeType &type, const QString &ancestor);
}
}

#endif
