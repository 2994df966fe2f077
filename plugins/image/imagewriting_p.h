// Storing descriptive metadata into a photo through exiv2: the keys the image
// extractor reads, written so that it reads them back as given.

#ifndef VELMORA_IMAGEWRITING_P_H
#define VELMORA_IMAGEWRITING_P_H

#include <velmora/extraction.h>

#include <QByteArray>
#include <QList>
#include <QString>

namespace Velmora
{
namespace ImageMetadataWriting
{
/// The properties a photo can hold, in table order.
const QList<Property::Property> &writableProperties();

/**
 * Why a value cannot be stored, or an empty string when every value of
 * @p properties that this writer stores is one it can store. Checked before
 * anything is written, so that a bad value leaves the file untouched.
 */
QString invalidValue(const PropertyValueMap &properties);

/**
 * The image file @p original with @p properties stored into it, in @p edited.
 * An empty text removes the property. Returns an empty string on success, else
 * the reason. Nothing exiv2 throws leaves this function.
 */
QString writeMetadata(const QByteArray &original, const PropertyValueMap &properties, QByteArray *edited);
}
}

#endif
