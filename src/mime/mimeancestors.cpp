#include "mime/mimeancestors_p.h"

#include "pluginsupport/mimelookup_p.h"

#include <QHash>
#include <QMimeDatabase>

namespace Velmora
{
namespace
{
// What some types are a kind of, where shared-mime-info does not say it: Excel
// and PowerPoint 97-2003 files are OLE2 compound files, as Word's are, which it
// declares one. Without this, the content's generic type would pass for more
// precise than the name's, and such a file would reach no reader meant for it.
QString undeclaredParent(const QString &mimetype)
{
    if (mimetype == QLatin1String("application/vnd.ms-excel")
        || mimetype == QLatin1String("application/vnd.ms-powerpoint")) {
        return QStringLiteral("application/x-ole-storage");
    }
    return {};
}

QStringList askDatabase(const QString &mimetype)
{
    MimeLookup::checkCaches();
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(mimetype);
    // An unknown name has no ancestors (Qt would still report the octet-stream root).
    if (!type.isValid()) {
        return {};
    }
    QStringList ancestors = type.allAncestors();
    // The type or any ancestor may have an undeclared parent, which brings its own ancestors.
    for (int i = -1; i < ancestors.size(); ++i) {
        const QString parent = undeclaredParent(i < 0 ? type.name() : ancestors.at(i));
        if (!parent.isEmpty() && !ancestors.contains(parent)) {
            ancestors.append(parent);
            ancestors.append(db.mimeTypeForName(parent).allAncestors());
        }
    }
    ancestors.removeDuplicates();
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
