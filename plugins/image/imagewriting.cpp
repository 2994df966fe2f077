// Descriptive metadata written through exiv2, into the same keys the image
// extractor reads, EXIF, XMP and IPTC together so that no stale copy of an old
// value in one of them wins over the new one in another.

#include "imagemetadata_p.h"
#include "imagewriting_p.h"
#include "prescan_p.h"

#include "writtenvalues_p.h"

#include <QDateTime>
#include <QStringList>

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include <cmath>
#include <optional>

namespace Velmora
{
namespace ImageMetadataWriting
{
namespace
{
using namespace WrittenValues;

// Texts longer than this are no photo caption; a value that large would also
// outgrow the 64 KiB segment that holds EXIF or XMP in a JPEG.
constexpr int MaxTextLength = 16 * 1024;
constexpr int MaxKeywords = 1000;

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

template<typename Data, typename Key>
void eraseAll(Data &data, const Key &key)
{
    for (auto it = data.begin(); it != data.end();) {
        if (it->key() == key.key())
            it = data.erase(it);
        else
            ++it;
    }
}

void setExifText(Exiv2::ExifData &exif, const char *key, const QString &text)
{
    const Exiv2::ExifKey exifKey(key);
    eraseAll(exif, exifKey);
    if (!text.isEmpty())
        exif[key] = utf8(text);
}

void setXmpLangAlt(Exiv2::XmpData &xmp, const char *key, const QString &text)
{
    const Exiv2::XmpKey xmpKey(key);
    eraseAll(xmp, xmpKey);
    if (text.isEmpty())
        return;
    Exiv2::LangAltValue value;
    value.value_["x-default"] = utf8(text);
    xmp.add(xmpKey, &value);
}

void setXmpArray(Exiv2::XmpData &xmp, const char *key, Exiv2::TypeId type, const QStringList &items)
{
    const Exiv2::XmpKey xmpKey(key);
    eraseAll(xmp, xmpKey);
    if (items.isEmpty())
        return;
    Exiv2::XmpArrayValue value(type);
    for (const QString &item : items)
        value.read(utf8(item));
    xmp.add(xmpKey, &value);
}

void setXmpText(Exiv2::XmpData &xmp, const char *key, const QString &text)
{
    const Exiv2::XmpKey xmpKey(key);
    eraseAll(xmp, xmpKey);
    if (text.isEmpty())
        return;
    Exiv2::XmpTextValue value(utf8(text));
    xmp.add(xmpKey, &value);
}

void setIptcTexts(Exiv2::IptcData &iptc, const char *key, const QStringList &texts)
{
    const Exiv2::IptcKey iptcKey(key);
    eraseAll(iptc, iptcKey);
    for (const QString &text : texts) {
        Exiv2::StringValue value(utf8(text));
        iptc.add(iptcKey, &value);
    }
}

// IPTC texts are read as UTF-8 when they are valid UTF-8; the envelope says so
// too, for readers that go by it.
void markIptcAsUtf8(Exiv2::IptcData &iptc)
{
    if (!iptc.empty())
        iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
}

struct Targets {
    Exiv2::ExifData &exif;
    Exiv2::XmpData &xmp;
    Exiv2::IptcData &iptc;
    bool iptcWritable;
};

void setIptcText(Targets &t, const char *key, const QString &text)
{
    if (t.iptcWritable)
        setIptcTexts(t.iptc, key, text.isEmpty() ? QStringList() : QStringList{text});
}

void writeTitle(Targets &t, const QString &text)
{
    setXmpLangAlt(t.xmp, "Xmp.dc.title", text);
    setIptcText(t, "Iptc.Application2.ObjectName", text);
}

void writeDescription(Targets &t, const QString &text)
{
    setXmpLangAlt(t.xmp, "Xmp.dc.description", text);
    setIptcText(t, "Iptc.Application2.Caption", text);
    setExifText(t.exif, "Exif.Image.ImageDescription", text);
}

void writeCopyright(Targets &t, const QString &text)
{
    setXmpLangAlt(t.xmp, "Xmp.dc.rights", text);
    setIptcText(t, "Iptc.Application2.Copyright", text);
    setExifText(t.exif, "Exif.Image.Copyright", text);
}

void writeAuthor(Targets &t, const QString &text)
{
    setXmpArray(t.xmp, "Xmp.dc.creator", Exiv2::xmpSeq, text.isEmpty() ? QStringList() : QStringList{text});
    setIptcText(t, "Iptc.Application2.Byline", text);
    setExifText(t.exif, "Exif.Image.Artist", text);
}

void writeKeywords(Targets &t, const QStringList &words)
{
    setXmpArray(t.xmp, "Xmp.dc.subject", Exiv2::xmpBag, words);
    if (t.iptcWritable)
        setIptcTexts(t.iptc, "Iptc.Application2.Keywords", words);
}

// The embedded rating counts half stars from 0 to 10; XMP counts stars.
void writeRating(Targets &t, int rating)
{
    setXmpText(t.xmp, "Xmp.xmp.Rating", QString::number(rating / 2.0));
}

QString offsetText(const QDateTime &dateTime)
{
    const int seconds = dateTime.offsetFromUtc();
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// EXIF keeps the clock time and, in a tag of its own, the offset; a time without
// a zone stays a local clock time without an offset, as cameras write it.
void writeDateTimeOriginal(Targets &t, const QDateTime &dateTime)
{
    const bool zoned = dateTime.timeSpec() != Qt::LocalTime;
    setExifText(t.exif, "Exif.Photo.DateTimeOriginal", dateTime.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
    setExifText(t.exif, "Exif.Photo.OffsetTimeOriginal", zoned ? offsetText(dateTime) : QString());
    const QString iso = dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    setXmpText(t.xmp, "Xmp.exif.DateTimeOriginal", zoned ? iso + offsetText(dateTime) : iso);
}

void setRationals(Exiv2::ExifData &exif, const char *key, const std::vector<Exiv2::URational> &parts)
{
    Exiv2::URationalValue value;
    value.value_ = parts;
    const Exiv2::ExifKey exifKey(key);
    eraseAll(exif, exifKey);
    exif.add(exifKey, &value);
}

void setByte(Exiv2::ExifData &exif, const char *key, const char *bytes)
{
    const Exiv2::ExifKey exifKey(key);
    eraseAll(exif, exifKey);
    const auto value = Exiv2::Value::create(Exiv2::unsignedByte);
    value->read(bytes);
    exif.add(exifKey, value.get());
}

void ensureGpsVersion(Exiv2::ExifData &exif)
{
    if (exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID")) == exif.end())
        setByte(exif, "Exif.GPSInfo.GPSVersionID", "2 3 0 0");
}

// Degrees, minutes and seconds, the seconds in millionths: a millimetre on the
// ground, and the same double again when read back.
void writeCoordinate(Targets &t, const char *key, const char *refKey, double degrees, const char *refs)
{
    ensureGpsVersion(t.exif);
    const double magnitude = std::fabs(degrees);
    const uint64_t microseconds = uint64_t(std::llround(magnitude * 3600.0 * 1e6));
    const auto whole = uint32_t(microseconds / 3600000000u);
    const auto minutes = uint32_t((microseconds / 60000000u) % 60);
    const auto seconds = uint32_t(microseconds % 60000000u);
    setRationals(t.exif, key, {{whole, 1}, {minutes, 1}, {seconds, 1000000}});
    setExifText(t.exif, refKey, QString(QLatin1Char(degrees < 0 ? refs[1] : refs[0])));
}

void writeAltitude(Targets &t, double metres)
{
    ensureGpsVersion(t.exif);
    setRationals(t.exif, "Exif.GPSInfo.GPSAltitude", {{uint32_t(std::llround(std::fabs(metres) * 1000)), 1000}});
    setByte(t.exif, "Exif.GPSInfo.GPSAltitudeRef", metres < 0 ? "1" : "0");
}

void removeExif(Exiv2::ExifData &exif, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        eraseAll(exif, Exiv2::ExifKey(key));
}

void writeGps(Targets &t, const PropertyValueMap &p)
{
    if (isRemoval(p, Property::PhotoGpsLatitude))
        removeExif(t.exif, {"Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef"});
    else if (p.contains(Property::PhotoGpsLatitude))
        writeCoordinate(t, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef",
                        p.value(Property::PhotoGpsLatitude).toDouble(), "NS");
    if (isRemoval(p, Property::PhotoGpsLongitude))
        removeExif(t.exif, {"Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef"});
    else if (p.contains(Property::PhotoGpsLongitude))
        writeCoordinate(t, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef",
                        p.value(Property::PhotoGpsLongitude).toDouble(), "EW");
    if (isRemoval(p, Property::PhotoGpsAltitude))
        removeExif(t.exif, {"Exif.GPSInfo.GPSAltitude", "Exif.GPSInfo.GPSAltitudeRef"});
    else if (p.contains(Property::PhotoGpsAltitude))
        writeAltitude(t, p.value(Property::PhotoGpsAltitude).toDouble());
}

void writeTexts(Targets &t, const PropertyValueMap &p)
{
    if (p.contains(Property::Title))
        writeTitle(t, newestText(p, Property::Title));
    if (p.contains(Property::Description))
        writeDescription(t, newestText(p, Property::Description));
    if (p.contains(Property::Copyright))
        writeCopyright(t, newestText(p, Property::Copyright));
    if (p.contains(Property::Author))
        writeAuthor(t, newestText(p, Property::Author));
    if (p.contains(Property::Keywords))
        writeKeywords(t, texts(p, Property::Keywords));
}

void writeAll(Targets &t, const PropertyValueMap &p)
{
    writeTexts(t, p);
    if (isRemoval(p, Property::EmbeddedRating))
        setXmpText(t.xmp, "Xmp.xmp.Rating", QString());
    else if (p.contains(Property::EmbeddedRating))
        writeRating(t, p.value(Property::EmbeddedRating).toInt());
    if (isRemoval(p, Property::PhotoDateTimeOriginal)) {
        removeExif(t.exif, {"Exif.Photo.DateTimeOriginal", "Exif.Photo.OffsetTimeOriginal"});
        setXmpText(t.xmp, "Xmp.exif.DateTimeOriginal", QString());
    } else if (p.contains(Property::PhotoDateTimeOriginal)) {
        writeDateTimeOriginal(t, p.value(Property::PhotoDateTimeOriginal).toDateTime());
    }
    writeGps(t, p);
    if (t.iptcWritable)
        markIptcAsUtf8(t.iptc);
}

std::optional<double> numberOf(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

QString checkNumber(const PropertyValueMap &p, Property::Property property, double low, double high)
{
    if (!p.contains(property) || isRemoval(p, property))
        return QString();
    const std::optional<double> number = numberOf(p.value(property));
    if (!number || *number < low || *number > high)
        return PropertyInfo(property).name() + QStringLiteral(" must be a number from %1 to %2").arg(low).arg(high);
    return QString();
}

QString checkTexts(const PropertyValueMap &p)
{
    for (Property::Property property :
         {Property::Title, Property::Description, Property::Copyright, Property::Author}) {
        if (newestText(p, property).size() > MaxTextLength)
            return PropertyInfo(property).name() + QStringLiteral(" is too long");
    }
    const QStringList words = texts(p, Property::Keywords);
    if (words.size() > MaxKeywords || words.join(QString()).size() > MaxTextLength)
        return QStringLiteral("keywords are too long");
    return QString();
}

// exiv2 0.27 hands its I/O objects over in the auto_ptr of its own interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Exiv2::BasicIo::AutoPtr memoryCopy(const Exiv2::byte *bytes, long size)
{
    Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo);
    io->write(bytes, size);
    return io;
}
#pragma GCC diagnostic pop

// exiv2 writes these formats in full; every other one it can read (camera raw
// files above all) is left alone.
bool isWritableFormat(int type)
{
    namespace T = Exiv2::ImageType;
    return type == T::jpeg || type == T::png || type == T::tiff || type == T::webp;
}
}

const QList<Property::Property> &writableProperties()
{
    static const QList<Property::Property> properties = {
        Property::Author,           Property::Description,       Property::Copyright,
        Property::Keywords,         Property::PhotoDateTimeOriginal, Property::PhotoGpsLatitude,
        Property::PhotoGpsLongitude, Property::PhotoGpsAltitude,  Property::Title,
        Property::EmbeddedRating,
    };
    return properties;
}

QString invalidValue(const PropertyValueMap &p)
{
    QString reason = checkTexts(p);
    if (reason.isEmpty())
        reason = checkNumber(p, Property::EmbeddedRating, 0, 10);
    if (reason.isEmpty())
        reason = checkNumber(p, Property::PhotoGpsLatitude, -90, 90);
    if (reason.isEmpty())
        reason = checkNumber(p, Property::PhotoGpsLongitude, -180, 180);
    if (reason.isEmpty())
        reason = checkNumber(p, Property::PhotoGpsAltitude, -100000, 100000);
    if (reason.isEmpty() && p.contains(Property::PhotoDateTimeOriginal)
        && !isRemoval(p, Property::PhotoDateTimeOriginal)) {
        const QDateTime dateTime = p.value(Property::PhotoDateTimeOriginal).toDateTime();
        if (!dateTime.isValid() || dateTime.date().year() < 1 || dateTime.date().year() > 9999)
            reason = QStringLiteral("photoDateTimeOriginal must be a date and time");
    }
    return reason;
}

QString writeMetadata(const QByteArray &original, const PropertyValueMap &properties, QByteArray *edited)
{
    try {
        const auto *bytes = reinterpret_cast<const Exiv2::byte *>(original.constData());
        if (!isWritableFormat(Exiv2::ImageFactory::getType(bytes, long(original.size()))))
            return QStringLiteral("not an image of a format that can be written");
        // The checks the extractors make: exiv2 parses the same structures by recursion.
        if (!ImageMetadataReading::xmpWithinLimits(original.constData(), size_t(original.size()))
            || !ImageMetadataReading::pngTextWithinLimits(original)
            || !ImageMetadataReading::tiffWithinLimits(original))
            return QStringLiteral("the image's metadata nests deeper than any photo's");
        // In memory: exiv2 writing through a file would put a new file in its place itself.
        // A memory buffer of its own: exiv2 writes into the buffer it opened, which
        // must not be the caller's.
        auto image = Exiv2::ImageFactory::open(memoryCopy(bytes, long(original.size())));
        if (!image.get())
            return QStringLiteral("not an image of a format that can be written");
        image->readMetadata();
        const bool iptcWritable = image->checkMode(Exiv2::mdIptc) & Exiv2::amWrite;
        Targets targets{image->exifData(), image->xmpData(), image->iptcData(), iptcWritable};
        writeAll(targets, properties);
        image->writeMetadata();
        Exiv2::BasicIo &io = image->io();
        if (io.open() != 0)
            return QStringLiteral("the image cannot be written");
        *edited = QByteArray(reinterpret_cast<const char *>(io.mmap(false)), int(io.size()));
        io.munmap();
        io.close();
        return QString();
    } catch (const std::exception &error) {
        return QStringLiteral("the image cannot be written: %1").arg(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return QStringLiteral("the image cannot be written");
    }
}
}
}
