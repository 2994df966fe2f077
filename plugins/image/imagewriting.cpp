// Descriptive metadata written through exiv2, into the same keys the image
// extractor reads, EXIF, XMP and IPTC together so that no stale copy of an old
// value in one of them wins over the new one in another.

#include "imagemetadata_p.h"
#include "imagewriting_p.h"
#include "prescan_p.h"

#include "photokeys_p.h"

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

using PhotoKeys::Block;
using PhotoKeys::Form;
using PhotoKeys::Key;

// Stores @p values under every key the writer stores @p property in: one text where a
// key holds one (the first value, none removing it), every value where it holds a list.
void writeTexts(Targets &t, Property::Property property, const QStringList &values)
{
    const QString text = values.value(0);
    const QList<Key> keys = PhotoKeys::keysOf(property);
    for (const Key &key : keys) {
        if (!key.written) {
            continue;
        }
        switch (PhotoKeys::blockOf(key)) {
        case Block::Xmp:
            if (key.form == Form::LangAlt)
                setXmpLangAlt(t.xmp, key.name, text);
            else if (key.form == Form::Seq || key.form == Form::Bag)
                setXmpArray(t.xmp, key.name, key.form == Form::Seq ? Exiv2::xmpSeq : Exiv2::xmpBag, values);
            else
                setXmpText(t.xmp, key.name, text);
            break;
        case Block::Iptc:
            if (t.iptcWritable)
                setIptcTexts(t.iptc, key.name, values);
            break;
        case Block::Exif:
            setExifText(t.exif, key.name, text);
            break;
        }
    }
}

// The embedded rating counts half stars from 0 to 10; XMP counts stars.
QStringList starsOf(int rating)
{
    return {QString::number(rating / 2.0)};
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
// a zone stays a local clock time without an offset, as cameras write it. An
// invalid @p dateTime removes the date.
void writeDateTimeOriginal(Targets &t, const QDateTime &dateTime)
{
    const bool zoned = dateTime.timeSpec() != Qt::LocalTime;
    const QList<Key> keys = PhotoKeys::keysOf(Property::PhotoDateTimeOriginal);
    for (const Key &key : keys) {
        if (!key.written) {
            continue;
        }
        if (PhotoKeys::blockOf(key) == Block::Exif) {
            setExifText(t.exif, key.name, dateTime.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
            setExifText(t.exif, key.companion, zoned && dateTime.isValid() ? offsetText(dateTime) : QString());
        } else {
            const QString iso = dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            setXmpText(t.xmp, key.name, zoned && dateTime.isValid() ? iso + offsetText(dateTime) : iso);
        }
    }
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
void writeCoordinate(Targets &t, const Key &key, double degrees)
{
    ensureGpsVersion(t.exif);
    const double magnitude = std::fabs(degrees);
    const uint64_t microseconds = uint64_t(std::llround(magnitude * 3600.0 * 1e6));
    const auto whole = uint32_t(microseconds / 3600000000u);
    const auto minutes = uint32_t((microseconds / 60000000u) % 60);
    const auto seconds = uint32_t(microseconds % 60000000u);
    setRationals(t.exif, key.name, {{whole, 1}, {minutes, 1}, {seconds, 1000000}});
    const char *references = PhotoKeys::hemispheresOf(key.property).references;
    setExifText(t.exif, key.companion, QString(QLatin1Char(degrees < 0 ? references[1] : references[0])));
}

void writeAltitude(Targets &t, const Key &key, double metres)
{
    ensureGpsVersion(t.exif);
    setRationals(t.exif, key.name, {{uint32_t(std::llround(std::fabs(metres) * 1000)), 1000}});
    setByte(t.exif, key.companion, metres < 0 ? "1" : "0");
}

// A place is one EXIF tag and its reference.
void writePlace(Targets &t, const Key &key, const PropertyValueMap &p)
{
    if (isRemoval(p, key.property)) {
        eraseAll(t.exif, Exiv2::ExifKey(key.name));
        eraseAll(t.exif, Exiv2::ExifKey(key.companion));
    } else if (key.form == Form::Altitude) {
        writeAltitude(t, key, p.value(key.property).toDouble());
    } else {
        writeCoordinate(t, key, p.value(key.property).toDouble());
    }
}

// Writes the value of @p property that @p p holds (an empty one removes it), as the
// form of its keys says.
void writeProperty(Targets &t, Property::Property property, const PropertyValueMap &p)
{
    const Key key = PhotoKeys::keysOf(property).first();
    const bool removal = isRemoval(p, property);
    switch (key.form) {
    case Form::Bag:
        writeTexts(t, property, texts(p, property));
        break;
    case Form::Stars:
        writeTexts(t, property, removal ? QStringList() : starsOf(p.value(property).toInt()));
        break;
    case Form::Date:
        writeDateTimeOriginal(t, removal ? QDateTime() : p.value(property).toDateTime());
        break;
    case Form::Coordinate:
    case Form::Altitude:
        writePlace(t, key, p);
        break;
    default: {
        const QString text = newestText(p, property);
        writeTexts(t, property, text.isEmpty() ? QStringList() : QStringList{text});
        break;
    }
    }
}

void writeAll(Targets &t, const PropertyValueMap &p)
{
    for (Property::Property property : PhotoKeys::writtenProperties()) {
        if (p.contains(property))
            writeProperty(t, property, p);
    }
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
    return PhotoKeys::writtenProperties();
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
