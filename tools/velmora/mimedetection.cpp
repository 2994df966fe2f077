/*
 * Looks up a file's MIME type strictly, using the detector's own database.
 */
#include "mimedetection.h"

#include <velmora/mimeutils.h>

QString MimeDetector::mimeTypeOf(const QString &path) const
{
    return Velmora::MimeUtils::strictMimeType(path, m_database).name();
}
