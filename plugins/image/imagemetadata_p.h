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

/// exiv2 reads only the headers and metadata segments; pixel data stays on disk.
/// May throw.
bool readWithExiv2(const QString &path, ImageMetadata &md);

/// Adds the image type and every property found in @p md to @p result.
/// May throw.
void report(ExtractionResult *result, const ImageMetadata &md);

/// The whole extraction for a plug-in: checks the flags and that the input is a
/// regular file, reads it with @p reader and reports what was read. Nothing
/// exiv2 or the reader throws leaves this function.
void extract(ExtractionResult *result, Reader reader);
}
}

#endif
