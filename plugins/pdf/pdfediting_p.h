#ifndef VELMORA_PDFEDITING_P_H
#define VELMORA_PDFEDITING_P_H

#include <velmora/writing.h>

#include <QByteArray>

namespace Velmora
{
namespace PdfEditing
{
/// The properties a PDF document stores, in table order.
const QList<Property::Property> &writableProperties();

/**
 * The PDF document @p original with @p properties stored in its Info
 * dictionary and XMP stream, into @p result. Refuses encrypted and damaged
 * documents. In memory only; nothing qpdf or exiv2 throws leaves it. Call
 * Exiv2::XmpParser::initialize() once, on one thread, before the first call.
 */
WriteStatus edit(const QByteArray &original, const PropertyValueMap &properties, QByteArray *result);
}
}

#endif
