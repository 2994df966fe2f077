#ifndef VELMORA_OLE_PRESENTATIONTEXT_P_H
#define VELMORA_OLE_PRESENTATIONTEXT_P_H

#include <QByteArray>
#include <QString>

namespace VelmoraOle
{
/**
 * The text of a PowerPoint 97-2003 presentation's slides and notes, from its
 * "PowerPoint Document" stream @p stream: every text atom (UTF-16 or 8-bit) in
 * the records, in their order, a line each, but those of the slide masters and
 * the handout and the placeholders of fields; at most @p limit characters.
 * Returns false when a record runs beyond the one holding it or beyond the
 * stream (a damaged or cut-off file); @p text then holds what came before.
 */
bool readPresentationText(const QByteArray &stream, int limit, QString *text);
}

#endif
