#include "mime/mimeancestors_p.h"

#include "pluginsupport/mimelookup_p.h"

#include <QHash>
#include <QMimeDatabase>

namespace Velmora
{
namespace
{
QStringList askDatabase(const QString &mimetype)
{
    MimeLookup::checkCaches();
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimetype);
    // An unknown name has no ancestors (Qt would still report the octet-stream root).
    if (!type.isValid()) {
        return {};
    }
    QStringList ancestors = type.allAncestors();
    ancestors.removeAll(QStringLiteral("application/octet-stream"));
    return ancestors;
}
}

// Remembered by each thread: every QMimeDatabase call takes one process-wide
// lock, which threads extracting at once would otherwise queue on.
QStringList mimeTypeAncestors(const QString &mimetype)
{
    thread_local QHash<QString, QStringList> known;
    auto it = known.constFind(mimetype);
    if (it == known.constEnd()) {
        it = known.insert(mimetype, askDatabase(mimetype));
    }
    return it.value();
}
}
