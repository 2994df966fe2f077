// What some image containers hold outside EXIF, XMP and IPTC, read without exiv2:
// PNG text chunks, and the frame header of a JPEG that exiv2 gives up on.

#ifndef VELMORA_CONTAINERTEXT_P_H
#define VELMORA_CONTAINERTEXT_P_H

#include <QHash>
#include <QString>

namespace Velmora
{
namespace ImageMetadataReading
{
/// The uncompressed text chunks (tEXt, iTXt) of the PNG file at @p path, by keyword:
/// the first of each keyword, each cut to 64 KiB. Empty for a file that is no PNG.
QHash<QString, QString> readPngText(const QString &path);

/// The picture size from the frame header of the JPEG file at @p path, found by
/// walking its segments; false when there is none before the scan data.
bool readJpegFrameSize(const QString &path, int *width, int *height);
}
}

#endif
