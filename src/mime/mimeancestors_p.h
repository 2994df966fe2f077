#ifndef VELMORA_MIMEANCESTORS_P_H
#define VELMORA_MIMEANCESTORS_P_H

#include "pluginsupport/logging_p.h"

#include <QString>
#include <QStringList>

namespace Velmora
{
/**
 * The ancestors of @p mimetype in the MIME database, nearest first, and the few
 * parents the database does not declare (OLE2 storage for the Office 97-2003
 * types it leaves without), without the root "application/octet-stream" that
 * every type has. An unknown name has none. Thread-safe.
 */
QStringList mimeTypeAncestors(const QString &mimetype);

/**
 * What @p lookup answers for @p mimetype, else for its nearest ancestor that gets
 * a non-empty answer, else an empty answer: how both collections fall back from
 * a type they do not serve to the types it is a kind of.
 */
template<typename Lookup>
auto lookupWithAncestors(const QString &mimetype, Lookup lookup) -> decltype(lookup(mimetype))
{
    auto found = lookup(mimetype);
    if (!found.isEmpty()) {
        return found;
    }
    for (const QString &ancestor : mimeTypeAncestors(mimetype)) {
        found = lookup(ancestor);
        if (!found.isEmpty()) {
            qCDebug(VELMORA_LOG) << "Using inherited mimetype" << ancestor << "for" << mimetype;
            return found;
        }
    }
    return {};
}
}

#endif
