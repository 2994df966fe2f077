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
 * What QMimeDatabase::mimeTypesForFileName(@p path) answers, matched from the
 * MIME cache without the database's process-wide lock where that is possible
 * (see MimeCache). Thread-safe. Exported for the velmora tool.
 */
VELMORA_EXPORT QList<QMimeType> typesForFileName(const QString &path, const QMimeDatabase &db);

/// QMimeType::inherits, remembered by each thread (the database locks for every answer).
VELMORA_EXPORT bool inherits(const QMimeType &type, const QString &ancestor);
}
}

#endif
