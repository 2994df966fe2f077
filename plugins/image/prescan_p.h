// Checks made on a photo's bytes before exiv2 parses them: structures that its
// parsers (and the XMP toolkit beneath them) walk by recursion, bounded here by
// an iterative walk, so that a hostile file is refused instead of overflowing
// the stack.

#ifndef VELMORA_PRESCAN_P_H
#define VELMORA_PRESCAN_P_H

#include <QByteArray>

namespace Velmora
{
namespace ImageMetadataReading
{
/// IFDs a TIFF structure may nest through its pointers (sub-IFDs, EXIF, GPS,
/// interoperability); real files nest three or four.
constexpr int MaxIfdDepth = 8;
/// IFDs in one TIFF structure; raw files have a few dozen.
constexpr int MaxIfds = 512;
/// Heaps a CIFF file (Canon's CRW) may nest inside one another; real files nest three.
constexpr int MaxCiffDepth = 8;

/**
 * True when the compressed and hex-encoded text chunks of the PNG in @p data
 * (zTXt, compressed iTXt, "Raw profile type" profiles), which exiv2 inflates
 * and decodes before parsing, hold no XMP packet beyond the limits of
 * xmpWithinLimits() and inflate to no more than MaxMetadataBlock each. True
 * for data that is no PNG.
 */
bool pngTextWithinLimits(const QByteArray &data);

/**
 * True when the TIFF structure of @p data (a TIFF-based file, or the EXIF
 * block of a JPEG, PNG or WebP) nests its IFDs no deeper than MaxIfdDepth and
 * holds no more than MaxIfds. IFDs reached twice are walked once. True for
 * data without such a structure.
 */
bool tiffWithinLimits(const QByteArray &data);

/**
 * True when the heaps of the CIFF file in @p data nest no deeper than
 * MaxCiffDepth, number no more than MaxIfds and hold no more than 65,536
 * records of heaps: exiv2 reads each nested heap by recursion.
 * True for data that is no CIFF file.
 */
bool ciffWithinLimits(const QByteArray &data);
}
}

#endif
