// What some image containers hold outside EXIF, XMP and IPTC, read without exiv2:
// PNG text chunks, and the frame header of a JPEG that exiv2 gives up on.

#ifndef VELMORA_CONTAINERTEXT_P_H
#define VELMORA_CONTAINERTEXT_P_H

#include <QByteArray>
#include <QHash>
#include <QString>

namespace Velmora
{
namespace ImageMetadataReading
{
/// The text chunks (tEXt, zTXt, iTXt) of the PNG file at @p path, by keyword: the
/// first of each keyword, each of at most 64 KiB. Empty for a file that is no PNG.
QHash<QString, QString> readPngText(const QString &path);

/**
 * Inflates the zlib stream @p compressed into @p inflated; false (and
 * @p inflated untouched) when it is damaged, ends early or would inflate to
 * more than @p limit bytes, which is found out without inflating more.
 */
bool inflateBounded(const QByteArray &compressed, qint64 limit, QByteArray *inflated);

/// The picture size from the frame header of the JPEG file at @p path, found by
/// walking its segments; false when there is none before the scan data.
bool readJpegFrameSize(const QString &path, int *width, int *height);
}
}

#endif
