#ifndef VELMORA_ISODATETIME_H
#define VELMORA_ISODATETIME_H

#include <QDateTime>
#include <QString>

namespace Velmora
{
/**
 * Reads an ISO 8601 / W3C date-time as document metadata writes it: a year, a
 * year and month, a date, or a date and time with an optional fraction and zone.
 * An offset or "Z" is kept as given; a value without a zone is local clock time;
 * missing parts are the first of the month or of January at midnight.
 * Invalid when the text is not of that form.
 */
QDateTime parseIsoDateTime(const QString &text);
}

#endif
