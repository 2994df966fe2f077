#include <velmora/extraction.h>

namespace Velmora
{
// Placeholders until the date and contact readings are written.
QDateTime ExtractorPlugin::dateTimeFromString(const QString &)
{
    return QDateTime();
}

QStringList ExtractorPlugin::contactsFromString(const QString &string)
{
    return {string.trimmed()};
}
}
