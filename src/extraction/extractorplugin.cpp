/*
 * Base of the extractor plug-ins; it matches a MIME type against mimetypes(), trying the exact
 * name before any ancestor, and returns the supported name or a null string.
 */
#include <velmora/extraction.h>

#include <QMimeDatabase>

namespace Velmora
{
ExtractorPlugin::ExtractorPlugin(QObject *parent)
    : QObject(parent)
{
}

ExtractorPlugin::~ExtractorPlugin() = default;

QString ExtractorPlugin::getSupportedMimeType(const QString &mimetype) const
{
    const QStringList supported = mimetypes();
    if (supported.contains(mimetype)) {
        return mimetype;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimetype);
    // An unknown name has no ancestors (Qt would still report the octet-stream root).
    const QStringList ancestors = type.isValid() ? type.allAncestors() : QStringList();
    // The first supported ancestor in Qt's order wins.
    for (const QString &ancestor : ancestors) {
        if (supported.contains(ancestor)) {
            return ancestor;
        }
    }
    return QString();
}
}
