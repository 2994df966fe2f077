// Image formats whose few facts lie in a small header or block structure,
// read here rather than through exiv2: GIF (exiv2 gives its size only, not its
// comments or XMP), BMP (exiv2 misreads the OS/2 header and top-down heights),
// TGA (exiv2 knows it only by its file name) and ICO/CUR (exiv2 has no reader).

#ifndef VELMORA_SIMPLEIMAGES_P_H
#define VELMORA_SIMPLEIMAGES_P_H

#include "imagemetadata_p.h"

#include <QByteArray>

namespace Velmora
{
namespace ImageMetadataReading
{
/// Bytes of comment text kept from one file, all its comment blocks together.
constexpr int MaxImageComment = 64 * 1024;

enum class SimpleFormat { None, Gif, Bmp, Tga, Icon };

/**
 * The format of @p data when it is one read here: GIF, BMP and ICO/CUR by their
 * magic bytes, TGA (which has none) only when @p mimeType says so.
 */
SimpleFormat simpleFormatOf(const QByteArray &data, const QString &mimeType);

/// Fills @p md from @p data of the given format; false when its header is damaged.
bool readSimpleFormat(SimpleFormat format, const QByteArray &data, ImageMetadata &md);
}
}

#endif
