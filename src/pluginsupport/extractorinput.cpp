/*
 * Checks the input by its metadata first and reads it second, so that each kind of refusal ends in
 * a null array with its own warning or, for what is no regular file, none.
 */
#include "pluginsupport/extractorinput_p.h"

#include "pluginsupport/logging_p.h"
#include "pluginsupport/regularfile_p.h"

#include <velmora/extraction.h>

#include <QFileInfo>

namespace Velmora
{
namespace ExtractorInput
{
void warn(ExtractionResult *result, const char *reason)
{
    qCWarning(VELMORA_LOG) << reason << result->inputUrl();
    result->addWarning(QLatin1String(reason));
}

QByteArray read(ExtractionResult *result, qint64 maxBytes, const char *tooLarge, const char *unreadable)
{
    const QFileInfo info(result->inputUrl());
    if (!info.isFile()) {
        return QByteArray();
    }
    // Told apart from a file that cannot be read, before reading a byte of it.
    if (info.size() > maxBytes) {
        warn(result, tooLarge);
        return QByteArray();
    }
    const QByteArray data = RegularFile::read(result->inputUrl(), maxBytes);
    // Null, not empty, marks the failure: an empty array that is not null passes without a
    // warning.
    if (data.isNull()) {
        warn(result, unreadable);
    }
    return data;
}
}
}
