#include "photokeys_p.h"

#include <cstring>
#include <iterator>

namespace Velmora
{
namespace PhotoKeys
{
namespace
{
constexpr bool R = false; // read only
constexpr bool W = true; // read and written
}

// Descriptive texts are trusted XMP first, then IPTC, then EXIF, except the
// generator, which the camera or tool that made the file writes into EXIF.
// Dates are EXIF's first: a camera's own clock time.
const Key keys[] = {
    {Property::Author, "Xmp.dc.creator", Form::Seq, W, nullptr},
    {Property::Author, "Iptc.Application2.Byline", Form::Text, W, nullptr},
    {Property::Author, "Exif.Image.Artist", Form::Text, W, nullptr},
    {Property::Description, "Xmp.dc.description", Form::LangAlt, W, nullptr},
    {Property::Description, "Iptc.Application2.Caption", Form::Text, W, nullptr},
    {Property::Description, "Exif.Image.ImageDescription", Form::Text, W, nullptr},
    {Property::Copyright, "Xmp.dc.rights", Form::LangAlt, W, nullptr},
    {Property::Copyright, "Iptc.Application2.Copyright", Form::Text, W, nullptr},
    {Property::Copyright, "Exif.Image.Copyright", Form::Text, W, nullptr},
    {Property::Generator, "Exif.Image.Software", Form::Text, R, nullptr},
    {Property::Generator, "Xmp.xmp.CreatorTool", Form::Text, R, nullptr},
    {Property::ImageDateTime, "Exif.Image.DateTime", Form::Date, R, "Exif.Photo.OffsetTime"},
    {Property::ImageDateTime, "Xmp.xmp.ModifyDate", Form::Date, R, nullptr},
    {Property::Manufacturer, "Exif.Image.Make", Form::Text, R, nullptr},
    {Property::Model, "Exif.Image.Model", Form::Text, R, nullptr},
    {Property::ImageOrientation, "Exif.Image.Orientation", Form::Integer, R, nullptr},
    {Property::Keywords, "Xmp.dc.subject", Form::Bag, W, nullptr},
    {Property::Keywords, "Iptc.Application2.Keywords", Form::Bag, W, nullptr},
    {Property::PhotoApertureValue, "Exif.Photo.ApertureValue", Form::Apex, R, nullptr},
    {Property::PhotoDateTimeOriginal, "Exif.Photo.DateTimeOriginal", Form::Date, W, "Exif.Photo.OffsetTimeOriginal"},
    {Property::PhotoDateTimeOriginal, "Xmp.exif.DateTimeOriginal", Form::Date, W, nullptr},
    {Property::PhotoDateTimeOriginal, "Xmp.photoshop.DateCreated", Form::Date, R, nullptr},
    {Property::PhotoDateTimeOriginal, "Exif.Photo.DateTimeDigitized", Form::Date, R, "Exif.Photo.OffsetTimeDigitized"},
    {Property::PhotoDateTimeOriginal, "Xmp.xmp.CreateDate", Form::Date, R, nullptr},
    {Property::PhotoExposureBiasValue, "Exif.Photo.ExposureBiasValue", Form::Number, R, nullptr},
    {Property::PhotoExposureTime, "Exif.Photo.ExposureTime", Form::PositiveNumber, R, nullptr},
    {Property::PhotoFlash, "Exif.Photo.Flash", Form::Integer, R, nullptr},
    {Property::PhotoFNumber, "Exif.Photo.FNumber", Form::PositiveNumber, R, nullptr},
    {Property::PhotoFocalLength, "Exif.Photo.FocalLength", Form::PositiveNumber, R, nullptr},
    {Property::PhotoFocalLengthIn35mmFilm, "Exif.Photo.FocalLengthIn35mmFilm", Form::PositiveNumber, R, nullptr},
    {Property::PhotoGpsLatitude, "Exif.GPSInfo.GPSLatitude", Form::Coordinate, W, "Exif.GPSInfo.GPSLatitudeRef"},
    {Property::PhotoGpsLongitude, "Exif.GPSInfo.GPSLongitude", Form::Coordinate, W, "Exif.GPSInfo.GPSLongitudeRef"},
    {Property::PhotoGpsAltitude, "Exif.GPSInfo.GPSAltitude", Form::Altitude, W, "Exif.GPSInfo.GPSAltitudeRef"},
    {Property::PhotoISOSpeedRatings, "Exif.Photo.ISOSpeedRatings", Form::Integer, R, nullptr},
    {Property::PhotoMeteringMode, "Exif.Photo.MeteringMode", Form::Integer, R, nullptr},
    {Property::PhotoPixelXDimension, "Exif.Photo.PixelXDimension", Form::Integer, R, nullptr},
    {Property::PhotoPixelYDimension, "Exif.Photo.PixelYDimension", Form::Integer, R, nullptr},
    {Property::PhotoSaturation, "Exif.Photo.Saturation", Form::Integer, R, nullptr},
    {Property::PhotoSharpness, "Exif.Photo.Sharpness", Form::Integer, R, nullptr},
    {Property::PhotoWhiteBalance, "Exif.Photo.WhiteBalance", Form::Integer, R, nullptr},
    {Property::Title, "Xmp.dc.title", Form::LangAlt, W, nullptr},
    {Property::Title, "Iptc.Application2.ObjectName", Form::Text, W, nullptr},
    // The place a photo shows, as editors name it: the city of its IPTC location fields.
    {Property::Location, "Xmp.photoshop.City", Form::Text, R, nullptr},
    {Property::Location, "Iptc.Application2.City", Form::Text, R, nullptr},
    {Property::EmbeddedRating, "Xmp.xmp.Rating", Form::Stars, W, nullptr},
};
const int keyCount = int(std::size(keys));

Block blockOf(const Key &key)
{
    if (std::strncmp(key.name, "Xmp.", 4) == 0) {
        return Block::Xmp;
    }
    return std::strncmp(key.name, "Iptc.", 5) == 0 ? Block::Iptc : Block::Exif;
}

const QList<QList<Key>> &keysByProperty()
{
    static const QList<QList<Key>> groups = [] {
        QList<QList<Key>> grouped;
        for (const Key &key : keys) {
            if (grouped.isEmpty() || grouped.last().first().property != key.property) {
                grouped.append(QList<Key>());
            }
            grouped.last().append(key);
        }
        return grouped;
    }();
    return groups;
}

QList<Key> keysOf(Property::Property property)
{
    for (const QList<Key> &group : keysByProperty()) {
        if (group.first().property == property) {
            return group;
        }
    }
    return QList<Key>();
}

const QList<Property::Property> &writtenProperties()
{
    static const QList<Property::Property> properties = [] {
        QList<Property::Property> written;
        for (const Key &key : keys) {
            if (key.written && !written.contains(key.property)) {
                written.append(key.property);
            }
        }
        return written;
    }();
    return properties;
}

Hemispheres hemispheresOf(Property::Property coordinate)
{
    return coordinate == Property::PhotoGpsLatitude ? Hemispheres{"NS", 90} : Hemispheres{"EW", 180};
}
}
}
