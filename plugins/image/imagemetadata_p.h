// What the image extractor plug-ins share: the metadata of one photo as exiv2
// holds it, reading it through exiv2, and reporting it as properties. Linked
// statically into each plug-in, so that a JPEG never loads libheif.

#ifndef VELMORA_IMAGEMETADATA_P_H
#define VELMORA_IMAGEMETADATA_P_H

#include <velmora/extraction.h>

#include <QString>
#include <QStringList>

#include <exiv2/exiv2.hpp>

#include <cstddef>

namespace Velmora
{
namespace ImageMetadataReading
{
/// What one file holds, whichever library took it out of its container.
struct ImageMetadata {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    int width = 0;
    int height = 0;
    /// The container's own texts: the JPEG COM segment, PNG text chunks.
    QString comment;
    QString author;
    QString software;
    /// The type the file was handed in as: a TGA has no magic bytes to be known by.
    QString mimeType;
};

/// Metadata blocks larger than this are no honest EXIF or XMP: skip them rather
/// than allocate what a hostile header asks for.
constexpr size_t MaxMetadataBlock = 16 * 1024 * 1024;

/// Fills @p md from the file at @p path; false when it is no image the reader can open.
/// May throw whatever exiv2 throws.
using Reader = bool (*)(const QString &path, ImageMetadata &md);

/// Sets up exiv2's process-wide state (XMP parser with its lock, log handler, BMFF
/// support) the first time. Call it from a plug-in's constructor: exiv2's set-up
/// must not overlap another plug-in's, which the library's serialised loading ensures.
void initializeExiv2();

/// Bytes of an image file exiv2 reads (from a copy, never a mapping of the file).
constexpr qint64 MaxCopy = 128 * 1024 * 1024;
/// Elements an XMP packet may nest; the XMP toolkit walks them by recursion.
constexpr int MaxXmlDepth = 256;
/// XMP packets looked at in one file; more is no image anyone made.
constexpr int MaxXmpPackets = 16;
/// Bytes of one packet scanned for its nesting; no real packet is longer.
constexpr int MaxXmpScan = 4 * 1024 * 1024;

/// Reads the file through exiv2, from a copy of at most MaxCopy bytes (headers
/// and metadata segments only are parsed; imagereading.cpp). May throw.
bool readWithExiv2(const QString &path, ImageMetadata &md);

/**
 * True when no XMP packet in @p data nests its elements deeper than MaxXmlDepth
 * or declares a document type: checked before exiv2 hands a packet to the XMP
 * toolkit, whose parser recurses once per level and would overflow the stack.
 * A cheap scan of the raw bytes: a compressed packet is not seen.
 */
bool xmpWithinLimits(const char *data, size_t size);
/// The element that starts at @p from in @p bytes nests no deeper than MaxXmlDepth (within MaxXmpScan bytes).
bool xmlWithinLimits(const QByteArray &bytes, int from);

/// Adds the image type and every property found in @p md to @p result
/// (imagemapping.cpp). May throw.
void report(ExtractionResult *result, const ImageMetadata &md);

/// A text of EXIF, IPTC or a JPEG comment: UTF-8 where it is valid UTF-8, else
/// Latin-1, without the padding of fixed-length fields.
QString decodeText(const std::string &bytes);

/// The whole extraction for a plug-in: checks the flags and that the input is a
/// regular file, reads it with @p reader and reports what was read. Nothing
/// exiv2 or the reader throws leaves this function.
void extract(ExtractionResult *result, Reader reader);
}
}

#endif
