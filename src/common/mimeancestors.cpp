#include "common/mimeancestors_p.h"

#include <QMimeDatabase>

namespace Velmora
{
QStringList mimeTypeAncestors(const QString &mimetype)
{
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
