/*
 * Settles a file's MIME type from its content, letting the name only refine it.
 */
#include <velmora/mimeutils.h>

namespace Velmora
{
QMimeType MimeUtils::strictMimeType(const QString &filePath, const QMimeDatabase &db)
{
    const QList<QMimeType> nameCandidates = db.mimeTypesForFileName(filePath);
    const QMimeType contentType = db.mimeTypeForFile(filePath, QMimeDatabase::MatchContent);
    if (nameCandidates.contains(contentType)) {
        return contentType;
    }
    const QString contentName = contentType.name();
    for (const QMimeType &candidate : nameCandidates) {
        // Content read as text/plain under a .cpp name yields the C++ type, which inherits it.
        if (candidate.inherits(contentName)) {
            return candidate;
        }
    }
    // Reached also when the name matches no pattern.
    return contentType;
}
}
