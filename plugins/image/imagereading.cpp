// Reading a photo's metadata out of its file through exiv2.

#include "imagemetadata_p.h"

#include "containertext_p.h"
#include "prescan_p.h"
#include "simpleimages_p.h"

#include "regularfile_p.h"

#include <QDateTime>

#include <mutex>

namespace Velmora
{
namespace ImageMetadataReading
{
namespace
{
// A CRW counts the time of the shot in seconds as if the camera's clock were
// UTC; exiv2 turns those into a date through this machine's time zone, which
// moves the clock time by the zone's offset. Undone here: back to the seconds,
// then read as UTC.
void restoreCrwClockTime(Exiv2::ExifData &exif)
{
    const auto datum = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    if (datum == exif.end()) {
        return;
    }
    const QString format = QStringLiteral("yyyy:MM:dd HH:mm:ss");
    const QDateTime shifted = QDateTime::fromString(QString::fromStdString(datum->toString()), format);
    if (shifted.isValid()) {
        datum->setValue(shifted.toUTC().toString(format).toStdString());
    }
}

// exiv2 dates a CRW's shot through localtime(), whose result lives in one buffer
// for the whole process: two threads reading CRW files at once would overwrite
// each other's date. Such files are rare enough to be read one at a time.
void readMetadataOf(Exiv2::Image &image)
{
    if (image.imageType() == Exiv2::ImageType::crw) {
        static std::mutex crwDating;
        const std::lock_guard<std::mutex> lock(crwDating);
        image.readMetadata();
    } else {
        image.readMetadata();
    }
}
}

// exiv2 maps TIFF-based files into memory, where another process truncating the
// file would raise SIGBUS in ours: it reads a copy instead, of the whole file or,
// for a larger one, of its first MaxCopy bytes (where the metadata of such files is).
bool readWithExiv2(const QString &path, ImageMetadata &md)
{
    const QByteArray data = RegularFile::readHead(path, MaxCopy);
    if (data.isEmpty() || !xmpWithinLimits(data.constData(), size_t(data.size())) || !pngTextWithinLimits(data)
        || !tiffWithinLimits(data) || !ciffWithinLimits(data)) {
        return false;
    }
    const SimpleFormat simple = simpleFormatOf(data, md.mimeType);
    if (simple != SimpleFormat::None) {
        return readSimpleFormat(simple, data, md);
    }
    // The image reads the copy in place: it lives until the image is gone.
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(data.constData()), long(data.size()));
    if (!image.get()) {
        return false;
    }
    const int type = image->imageType();
    if (type == Exiv2::ImageType::png) {
        const QHash<QString, QString> texts = readPngText(path);
        md.author = texts.value(QStringLiteral("Author"));
        md.software = texts.value(QStringLiteral("Software"));
        md.comment = texts.value(QStringLiteral("Comment"));
    }
    try {
        readMetadataOf(*image);
    } catch (const std::exception &) {
        // A damaged JPEG whose metadata exiv2 refuses may still have an intact frame header.
        if (type == Exiv2::ImageType::jpeg && readJpegFrameSize(path, &md.width, &md.height)) {
            return true;
        }
        throw;
    }
    md.xmp = image->xmpData();
    // A sidecar holds XMP alone: one that exiv2 could not decode holds nothing, and
    // the EXIF and IPTC that it derives from a packet drop the dates' zones, while
    // the mapping takes the XMP counterparts itself.
    if (type == Exiv2::ImageType::xmp) {
        return !md.xmp.empty();
    }
    md.exif = image->exifData();
    if (type == Exiv2::ImageType::crw) {
        restoreCrwClockTime(md.exif);
    }
    md.iptc = image->iptcData();
    md.width = image->pixelWidth();
    md.height = image->pixelHeight();
    if (type == Exiv2::ImageType::jpeg) {
        md.comment = decodeText(image->comment());
        if (md.width <= 0 || md.height <= 0) {
            readJpegFrameSize(path, &md.width, &md.height);
        }
    }
    return true;
}
}
}
