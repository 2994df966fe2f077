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
    const QStringList ancestors = QMimeDatabase().mimeTypeForName(mimetype).allAncestors();
    for (const QString &ancestor : ancestors) {
        if (supported.contains(ancestor)) {
            return ancestor;
        }
    }
    return QString();
}
}
