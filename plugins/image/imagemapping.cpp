// Reporting a photo's metadata as properties: which EXIF, XMP and IPTC values
// each property comes from, and how they are decoded.

#include "imagemetadata_p.h"
#include "photokeys_p.h"
#include "textdecoder.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace Velmora
{
namespace ImageMetadataReading
{
// Cameras and tools write UTF-8 into fields declared ASCII; anything that is
// not valid UTF-8 is taken as Latin-1, the old default of EXIF and IPTC.
QString decodeText(const std::string &bytes)
{
    QString text = utf8OrLatin1(QByteArray::fromStdString(bytes));
    // Fixed-length fields come padded with NULs or blanks.
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0) {
        text.truncate(nul);
    }
    return text.trimmed();
}

namespace
{
bool isRationalType(Exiv2::TypeId type)
{
    return type == Exiv2::unsignedRational || type == Exiv2::signedRational;
}

// Component n of a numeric value; none for a missing component, a zero
// denominator, a text that is no number, or infinity.
std::optional<double> numberAt(const Exiv2::Value &value, long n)
{
    if (n >= value.count()) {
        return std::nullopt;
    }
    double number = 0;
    if (isRationalType(value.typeId())) {
        const Exiv2::Rational r = value.toRational(n);
        if (r.second == 0) {
            return std::nullopt;
        }
        number = double(r.first) / double(r.second);
    } else {
        number = double(value.toFloat(n));
        if (!value.ok()) {
            return std::nullopt;
        }
    }
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

const Exiv2::Exifdatum *findExif(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? nullptr : &*it;
}

const Exiv2::Xmpdatum *findXmp(const Exiv2::XmpData &xmp, const char *key)
{
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    return it == xmp.end() ? nullptr : &*it;
}

QString exifText(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *datum = findExif(exif, key);
    return datum ? decodeText(datum->toString()) : QString();
}

std::optional<double> exifNumber(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *datum = findExif(exif, key);
    return datum ? numberAt(datum->value(), 0) : std::nullopt;
}

std::optional<int> exifInt(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *datum = findExif(exif, key);
    if (!datum || datum->count() < 1 || isRationalType(datum->typeId())) {
        return std::nullopt;
    }
    const long number = datum->value().toLong(0);
    if (!datum->value().ok() || number < INT_MIN || number > INT_MAX) {
        return std::nullopt;
    }
    return int(number);
}

// EXIF offsets are "+HH:MM" or "-HH:MM"; anything else, or a zone outside
// the world's -12 to +14 hours, counts as no offset at all.
std::optional<int> offsetSeconds(const QString &text)
{
    // One per thread: a QRegularExpression takes a lock for every match.
    thread_local const QRegularExpression pattern(QStringLiteral("^([+-])(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int hours = match.capturedView(2).toInt();
    const int minutes = match.capturedView(3).toInt();
    if (minutes >= 60 || hours > 14) {
        return std::nullopt;
    }
    const int seconds = (hours * 60 + minutes) * 60;
    return match.capturedView(1) == QLatin1String("-") ? -seconds : seconds;
}

// EXIF dates have the fixed form "YYYY:MM:DD HH:MM:SS" and no zone; the zone,
// if any, is in a separate offset tag. Without one the clock time stays local.
// The form every camera writes, "yyyy:MM:dd HH:mm:ss", read digit by digit:
// QDateTime::fromString builds a whole format parser for each call. Anything
// else (other separators, fewer digits, an impossible date) is left to it.
QDateTime exactExifDateTime(const QString &text)
{
    static const char shape[] = "dddd:dd:dd dd:dd:dd";
    if (text.size() != 19) {
        return QDateTime();
    }
    int fields[6] = {};
    int field = 0;
    for (int i = 0; i < 19; ++i) {
        const QChar c = text.at(i);
        if (shape[i] != 'd') {
            if (c != QLatin1Char(shape[i])) {
                return QDateTime();
            }
            ++field;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            fields[field] = fields[field] * 10 + (c.unicode() - '0');
        } else {
            return QDateTime();
        }
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

QDateTime exifDateTime(const Exiv2::ExifData &exif, const char *dateKey, const char *offsetKey)
{
    const QString text = exifText(exif, dateKey).left(19);
    QDateTime parsed = exactExifDateTime(text);
    if (!parsed.isValid()) {
        parsed = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    }
    if (!parsed.isValid()) {
        parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (!parsed.isValid()) {
        return QDateTime();
    }
    const std::optional<int> offset = offsetSeconds(exifText(exif, offsetKey));
    if (offset) {
        return QDateTime(parsed.date(), parsed.time(), Qt::OffsetFromUTC, *offset);
    }
    // Already in local time: building it again would convert it again, under the
    // lock Qt takes around every conversion of local time.
    return parsed;
}

// Degrees, minutes and seconds as three rationals, negated for the southern
// or western reference.
std::optional<double> gpsCoordinate(const Exiv2::ExifData &exif, const PhotoKeys::Key &key)
{
    const Exiv2::Exifdatum *datum = findExif(exif, key.name);
    if (!datum || datum->count() != 3) {
        return std::nullopt;
    }
    double degrees = 0;
    double scale = 1;
    for (long n = 0; n < 3; ++n, scale *= 60) {
        const std::optional<double> part = numberAt(datum->value(), n);
        if (!part || *part < 0) {
            return std::nullopt;
        }
        degrees += *part / scale;
    }
    const PhotoKeys::Hemispheres hemispheres = PhotoKeys::hemispheresOf(key.property);
    if (degrees > hemispheres.limit) {
        return std::nullopt;
    }
    const QString ref = exifText(exif, key.companion).toUpper();
    return ref.startsWith(QLatin1Char(hemispheres.references[1])) ? -degrees : degrees;
}

std::optional<double> gpsAltitude(const Exiv2::ExifData &exif, const PhotoKeys::Key &key)
{
    const std::optional<double> altitude = exifNumber(exif, key.name);
    if (!altitude) {
        return std::nullopt;
    }
    // Reference 1 means below sea level.
    return exifInt(exif, key.companion).value_or(0) == 1 ? -*altitude : *altitude;
}

void addInt(ExtractionResult *result, Property::Property property, std::optional<int> value)
{
    if (value) {
        result->add(property, *value);
    }
}

void addDouble(ExtractionResult *result, Property::Property property, std::optional<double> value)
{
    if (value) {
        result->add(property, *value);
    }
}

void addText(ExtractionResult *result, Property::Property property, const QString &value)
{
    if (!value.isEmpty()) {
        result->add(property, value);
    }
}

void addDate(ExtractionResult *result, Property::Property property, const QDateTime &value)
{
    if (value.isValid()) {
        result->add(property, value);
    }
}

// Many cameras leave ISO out of EXIF and keep it in their maker note; exiv2's own
// look-up knows where each maker puts it and how it is coded.
std::optional<int> isoSpeedOf(const Exiv2::ExifData &exif, const char *key)
{
    if (const std::optional<int> iso = exifInt(exif, key)) {
        return iso;
    }
    const auto it = Exiv2::isoSpeed(exif);
    if (it == exif.end()) {
        return std::nullopt;
    }
    bool ok = false;
    const int iso = QString::fromStdString(it->print(&exif)).trimmed().toInt(&ok);
    return ok && iso > 0 ? std::optional<int>(iso) : std::nullopt;
}

// EXIF knows only automatic (0) and manual (1) white balance; a maker note names the
// setting ("AUTO", "Daylight", "Preset"), and anything but automatic was set by hand.
std::optional<int> whiteBalanceOf(const Exiv2::ExifData &exif, const char *key)
{
    if (const std::optional<int> balance = exifInt(exif, key)) {
        return balance;
    }
    const auto it = Exiv2::whiteBalance(exif);
    if (it == exif.end()) {
        return std::nullopt;
    }
    const QString setting = QString::fromStdString(it->print(&exif)).trimmed();
    if (setting.isEmpty()) {
        return std::nullopt;
    }
    return setting.startsWith(QLatin1String("auto"), Qt::CaseInsensitive) ? 0 : 1;
}

// A camera setting of one integer; ISO speed and white balance fall back on the maker note.
std::optional<int> integerSetting(const Exiv2::ExifData &exif, const PhotoKeys::Key &key)
{
    if (key.property == Property::PhotoISOSpeedRatings) {
        return isoSpeedOf(exif, key.name);
    }
    if (key.property == Property::PhotoWhiteBalance) {
        return whiteBalanceOf(exif, key.name);
    }
    return exifInt(exif, key.name);
}

// A zero or negative f-number, focal length or exposure is a placeholder, not a setting.
std::optional<double> positive(std::optional<double> value)
{
    return value && *value > 0 ? value : std::nullopt;
}

// EXIF stores the aperture as an APEX value; it is shown as an f-number,
// so it is reported as one: N = 2^(AV/2).
std::optional<double> fNumberOfApex(std::optional<double> apex)
{
    return apex && *apex >= 0 && *apex < 64 ? std::optional<double>(std::pow(2.0, *apex / 2)) : std::nullopt;
}

// XMP texts are UTF-8; a language alternative yields its default entry, or the first.
QString xmpText(const Exiv2::XmpData &xmp, const char *key)
{
    const Exiv2::Xmpdatum *datum = findXmp(xmp, key);
    if (!datum) {
        return QString();
    }
    if (const auto *alternatives = dynamic_cast<const Exiv2::LangAltValue *>(&datum->value())) {
        const auto &entries = alternatives->value_;
        const auto it = entries.find("x-default");
        if (it != entries.end()) {
            return QString::fromStdString(it->second).trimmed();
        }
        return entries.empty() ? QString() : QString::fromStdString(entries.begin()->second).trimmed();
    }
    return QString::fromStdString(datum->toString()).trimmed();
}

// An XMP date is ISO 8601 text with or without a zone.
QDateTime xmpDateTime(const Exiv2::XmpData &xmp, const char *key)
{
    const QString text = xmpText(xmp, key);
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODate);
}

QString iptcText(const Exiv2::IptcData &iptc, const char *key)
{
    const auto it = iptc.findKey(Exiv2::IptcKey(key));
    return it == iptc.end() ? QString() : decodeText(it->toString());
}

using PhotoKeys::Block;
using PhotoKeys::Form;
using PhotoKeys::Key;

QString keyText(const ImageMetadata &md, const Key &key)
{
    switch (PhotoKeys::blockOf(key)) {
    case Block::Xmp:
        return xmpText(md.xmp, key.name);
    case Block::Iptc:
        return iptcText(md.iptc, key.name);
    case Block::Exif:
        return exifText(md.exif, key.name);
    }
    return QString();
}

// What the container itself says (PNG text chunks), trusted after every key.
QString containerText(const ImageMetadata &md, Property::Property property)
{
    if (property == Property::Author) {
        return md.author;
    }
    return property == Property::Generator ? md.software : QString();
}

// The first text that the keys of one property hold, in the table's order, else the container's.
QString firstText(const ImageMetadata &md, const QList<Key> &keys)
{
    for (const Key &key : keys) {
        const QString text = key.form == Form::Seq ? QString() : keyText(md, key);
        if (!text.isEmpty()) {
            return text;
        }
    }
    return containerText(md, keys.first().property);
}

QDateTime firstDate(const ImageMetadata &md, const QList<Key> &keys)
{
    for (const Key &key : keys) {
        const QDateTime date = PhotoKeys::blockOf(key) == Block::Xmp ? xmpDateTime(md.xmp, key.name)
                                                                     : exifDateTime(md.exif, key.name, key.companion);
        if (date.isValid()) {
            return date;
        }
    }
    return QDateTime();
}

// Every item of every key, each once, in the table's order.
QStringList keywords(const ImageMetadata &md, const QList<Key> &keys)
{
    QStringList words;
    const auto append = [&words](const QString &word) {
        if (!word.isEmpty() && !words.contains(word)) {
            words.append(word);
        }
    };
    for (const Key &key : keys) {
        if (PhotoKeys::blockOf(key) == Block::Xmp) {
            if (const Exiv2::Xmpdatum *subject = findXmp(md.xmp, key.name)) {
                for (long n = 0; n < subject->count(); ++n) {
                    append(QString::fromStdString(subject->toString(n)).trimmed());
                }
            }
            continue;
        }
        const Exiv2::IptcKey iptcKey(key.name);
        for (const Exiv2::Iptcdatum &datum : md.iptc) {
            if (datum.tag() == iptcKey.tag() && datum.record() == iptcKey.record()) {
                append(decodeText(datum.toString()));
            }
        }
    }
    return words;
}

// XMP lists every creator; IPTC, EXIF and PNG have one text, which may name several.
QStringList creators(const ImageMetadata &md, const QList<Key> &keys)
{
    QStringList names;
    for (const Key &key : keys) {
        const Exiv2::Xmpdatum *creator = key.form == Form::Seq ? findXmp(md.xmp, key.name) : nullptr;
        for (long n = 0; creator && n < creator->count(); ++n) {
            const QString name = QString::fromStdString(creator->toString(n)).trimmed();
            if (!name.isEmpty()) {
                names.append(name);
            }
        }
    }
    const QString text = names.isEmpty() ? firstText(md, keys) : QString();
    if (!text.isEmpty()) {
        const QStringList contacts = ExtractorPlugin::contactsFromString(text);
        for (const QString &name : contacts) {
            if (!name.trimmed().isEmpty()) {
                names.append(name.trimmed());
            }
        }
    }
    return names;
}

void addAll(ExtractionResult *result, Property::Property property, const QStringList &values)
{
    for (const QString &value : values) {
        result->add(property, value);
    }
}

// XMP rates 0 to 5 stars (-1 for rejected); the embedded rating counts
// half stars from 0 to 10, as the user rating does.
void addRating(ExtractionResult *result, const ImageMetadata &md, const Key &key)
{
    bool ok = false;
    const double stars = xmpText(md.xmp, key.name).toDouble(&ok);
    if (ok && stars >= 0 && stars <= 5) {
        result->add(key.property, int(std::lround(stars * 2)));
    }
}

// One property, read from its keys as their form says.
void addProperty(ExtractionResult *result, const ImageMetadata &md, const QList<Key> &keys)
{
    const Key &key = keys.first();
    switch (key.form) {
    case Form::Text:
    case Form::LangAlt:
        addText(result, key.property, firstText(md, keys));
        break;
    case Form::Seq:
        addAll(result, key.property, creators(md, keys));
        break;
    case Form::Bag:
        addAll(result, key.property, keywords(md, keys));
        break;
    case Form::Stars:
        addRating(result, md, key);
        break;
    case Form::Date:
        addDate(result, key.property, firstDate(md, keys));
        break;
    case Form::Coordinate:
        addDouble(result, key.property, gpsCoordinate(md.exif, key));
        break;
    case Form::Altitude:
        addDouble(result, key.property, gpsAltitude(md.exif, key));
        break;
    case Form::Integer:
        addInt(result, key.property, integerSetting(md.exif, key));
        break;
    case Form::Number:
        addDouble(result, key.property, exifNumber(md.exif, key.name));
        break;
    case Form::PositiveNumber:
        addDouble(result, key.property, positive(exifNumber(md.exif, key.name)));
        break;
    case Form::Apex:
        addDouble(result, key.property, fNumberOfApex(exifNumber(md.exif, key.name)));
        break;
    }
}

// Editors and raw converters often keep camera settings in XMP only (tiff:Make,
// exif:Flash, exif:GPSLatitude, ...). exiv2 converts them to their EXIF tags; each
// fills in where the EXIF tag itself is absent. Dates stay out: their XMP form
// keeps a zone that the conversion would drop, and they are read from XMP directly.
void addXmpCounterparts(Exiv2::ExifData &exif, const Exiv2::XmpData &xmp)
{
    if (xmp.empty()) {
        return;
    }
    Exiv2::ExifData converted;
    try {
        Exiv2::copyXmpToExif(xmp, converted);
    } catch (...) {
        return;
    }
    for (const Exiv2::Exifdatum &datum : converted) {
        const std::string key = datum.key();
        if (key.find("DateTime") != std::string::npos || key.find("SubSec") != std::string::npos) {
            continue;
        }
        if (exif.findKey(Exiv2::ExifKey(key)) == exif.end()) {
            exif.add(datum);
        }
    }
}
}

void report(ExtractionResult *result, const ImageMetadata &md)
{
    result->addType(Type::Image);
    if (md.width > 0 && md.height > 0) {
        result->add(Property::Width, md.width);
        result->add(Property::Height, md.height);
    }
    ImageMetadata merged = md;
    addXmpCounterparts(merged.exif, md.xmp);
    // A property with XMP keys of its own reads them; one with EXIF keys only
    // takes the XMP counterparts too.
    for (const QList<Key> &keys : PhotoKeys::keysByProperty()) {
        const bool exifOnly = std::all_of(keys.begin(), keys.end(),
                                          [](const Key &key) { return PhotoKeys::blockOf(key) == Block::Exif; });
        addProperty(result, exifOnly ? merged : md, keys);
    }
    addText(result, Property::Comment, md.comment);
}
}
}
