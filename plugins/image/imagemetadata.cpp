// Reading photo metadata through exiv2 and reporting it, for both image plug-ins.

#include "imagemetadata_p.h"

#include "containertext_p.h"
#include "prescan_p.h"

#include "logging_p.h"
#include "regularfile_p.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include <climits>
#include <mutex>
#include <cmath>
#include <optional>

namespace Velmora
{
namespace ImageMetadataReading
{
namespace
{
// exiv2 writes every oddity of a damaged file to standard error; here those
// notes are debug messages, shown only when the logging rules ask for them.
void exiv2Message(int level, const char *message)
{
    Q_UNUSED(level)
    qCDebug(VELMORA_LOG) << "exiv2:" << QString::fromLocal8Bit(message).trimmed();
}

// Cameras and tools write UTF-8 into fields declared ASCII; anything that is
// not valid UTF-8 is taken as Latin-1, the old default of EXIF and IPTC.
QString decodeText(const std::string &bytes)
{
    // Looked up once: every lookup takes Qt's process-wide codec lock, which the
    // jobs queued on (a photo decodes dozens of fields).
    static QTextCodec *const utf8Codec = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state;
    const QString utf8 = utf8Codec->toUnicode(bytes.data(), int(bytes.size()), &state);
    QString text = state.invalidChars == 0 ? utf8 : QString::fromLatin1(bytes.data(), int(bytes.size()));
    // Fixed-length fields come padded with NULs or blanks.
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0) {
        text.truncate(nul);
    }
    return text.trimmed();
}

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
    static const QRegularExpression pattern(QStringLiteral("^([+-])(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int hours = match.capturedRef(2).toInt();
    const int minutes = match.capturedRef(3).toInt();
    if (minutes >= 60 || hours > 14) {
        return std::nullopt;
    }
    const int seconds = (hours * 60 + minutes) * 60;
    return match.capturedRef(1) == QLatin1String("-") ? -seconds : seconds;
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
    return QDateTime(parsed.date(), parsed.time(), Qt::LocalTime);
}

// Degrees, minutes and seconds as three rationals, negated for the southern
// or western reference.
std::optional<double> gpsCoordinate(const Exiv2::ExifData &exif, const char *key, const char *refKey, char negativeRef,
                                    double limit)
{
    const Exiv2::Exifdatum *datum = findExif(exif, key);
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
    if (degrees > limit) {
        return std::nullopt;
    }
    const QString ref = exifText(exif, refKey).toUpper();
    return ref.startsWith(QLatin1Char(negativeRef)) ? -degrees : degrees;
}

std::optional<double> gpsAltitude(const Exiv2::ExifData &exif)
{
    const std::optional<double> altitude = exifNumber(exif, "Exif.GPSInfo.GPSAltitude");
    if (!altitude) {
        return std::nullopt;
    }
    // Reference 1 means below sea level.
    return exifInt(exif, "Exif.GPSInfo.GPSAltitudeRef").value_or(0) == 1 ? -*altitude : *altitude;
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
std::optional<int> isoSpeedOf(const Exiv2::ExifData &exif)
{
    if (const std::optional<int> iso = exifInt(exif, "Exif.Photo.ISOSpeedRatings")) {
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
std::optional<int> whiteBalanceOf(const Exiv2::ExifData &exif)
{
    if (const std::optional<int> balance = exifInt(exif, "Exif.Photo.WhiteBalance")) {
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

void addCamera(ExtractionResult *result, const Exiv2::ExifData &exif)
{
    addText(result, Property::Manufacturer, exifText(exif, "Exif.Image.Make"));
    addText(result, Property::Model, exifText(exif, "Exif.Image.Model"));
    addInt(result, Property::ImageOrientation, exifInt(exif, "Exif.Image.Orientation"));
    addInt(result, Property::PhotoFlash, exifInt(exif, "Exif.Photo.Flash"));
    addInt(result, Property::PhotoPixelXDimension, exifInt(exif, "Exif.Photo.PixelXDimension"));
    addInt(result, Property::PhotoPixelYDimension, exifInt(exif, "Exif.Photo.PixelYDimension"));
    addInt(result, Property::PhotoWhiteBalance, whiteBalanceOf(exif));
    addInt(result, Property::PhotoMeteringMode, exifInt(exif, "Exif.Photo.MeteringMode"));
    addInt(result, Property::PhotoISOSpeedRatings, isoSpeedOf(exif));
    addInt(result, Property::PhotoSaturation, exifInt(exif, "Exif.Photo.Saturation"));
    addInt(result, Property::PhotoSharpness, exifInt(exif, "Exif.Photo.Sharpness"));
}

// A zero or negative f-number, focal length or exposure is a placeholder, not a setting.
std::optional<double> positive(std::optional<double> value)
{
    return value && *value > 0 ? value : std::nullopt;
}

void addExposure(ExtractionResult *result, const Exiv2::ExifData &exif)
{
    addDouble(result, Property::PhotoFocalLength, positive(exifNumber(exif, "Exif.Photo.FocalLength")));
    addDouble(result, Property::PhotoFocalLengthIn35mmFilm,
              positive(exifNumber(exif, "Exif.Photo.FocalLengthIn35mmFilm")));
    addDouble(result, Property::PhotoExposureTime, positive(exifNumber(exif, "Exif.Photo.ExposureTime")));
    addDouble(result, Property::PhotoFNumber, positive(exifNumber(exif, "Exif.Photo.FNumber")));
    addDouble(result, Property::PhotoExposureBiasValue, exifNumber(exif, "Exif.Photo.ExposureBiasValue"));
    // EXIF stores the aperture as an APEX value; it is shown as an f-number,
    // so it is reported as one: N = 2^(AV/2).
    const std::optional<double> apex = exifNumber(exif, "Exif.Photo.ApertureValue");
    if (apex && *apex >= 0 && *apex < 64) {
        result->add(Property::PhotoApertureValue, std::pow(2.0, *apex / 2));
    }
}

void addGps(ExtractionResult *result, const Exiv2::ExifData &exif)
{
    addDouble(result, Property::PhotoGpsLatitude,
              gpsCoordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90));
    addDouble(result, Property::PhotoGpsLongitude,
              gpsCoordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', 180));
    addDouble(result, Property::PhotoGpsAltitude, gpsAltitude(exif));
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

QString firstNonEmpty(std::initializer_list<QString> candidates)
{
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty()) {
            return candidate;
        }
    }
    return QString();
}

QStringList keywords(const ImageMetadata &md)
{
    QStringList words;
    const auto append = [&words](const QString &word) {
        if (!word.isEmpty() && !words.contains(word)) {
            words.append(word);
        }
    };
    if (const Exiv2::Xmpdatum *subject = findXmp(md.xmp, "Xmp.dc.subject")) {
        for (long n = 0; n < subject->count(); ++n) {
            append(QString::fromStdString(subject->toString(n)).trimmed());
        }
    }
    const Exiv2::IptcKey iptcKey("Iptc.Application2.Keywords");
    for (const Exiv2::Iptcdatum &datum : md.iptc) {
        if (datum.tag() == iptcKey.tag() && datum.record() == iptcKey.record()) {
            append(decodeText(datum.toString()));
        }
    }
    return words;
}

// XMP lists every creator; IPTC, EXIF and PNG have one text, which may name several.
QStringList creators(const ImageMetadata &md)
{
    QStringList names;
    if (const Exiv2::Xmpdatum *creator = findXmp(md.xmp, "Xmp.dc.creator")) {
        for (long n = 0; n < creator->count(); ++n) {
            const QString name = QString::fromStdString(creator->toString(n)).trimmed();
            if (!name.isEmpty()) {
                names.append(name);
            }
        }
    }
    const QString text = firstNonEmpty({iptcText(md.iptc, "Iptc.Application2.Byline"),
                                        exifText(md.exif, "Exif.Image.Artist"), md.author});
    if (names.isEmpty() && !text.isEmpty()) {
        const QStringList contacts = ExtractorPlugin::contactsFromString(text);
        for (const QString &name : contacts) {
            if (!name.trimmed().isEmpty()) {
                names.append(name.trimmed());
            }
        }
    }
    return names;
}

void addDescriptive(ExtractionResult *result, const ImageMetadata &md)
{
    addText(result, Property::Title,
            firstNonEmpty({xmpText(md.xmp, "Xmp.dc.title"), iptcText(md.iptc, "Iptc.Application2.ObjectName")}));
    addText(result, Property::Description,
            firstNonEmpty({xmpText(md.xmp, "Xmp.dc.description"), iptcText(md.iptc, "Iptc.Application2.Caption"),
                           exifText(md.exif, "Exif.Image.ImageDescription")}));
    addText(result, Property::Copyright,
            firstNonEmpty({xmpText(md.xmp, "Xmp.dc.rights"), iptcText(md.iptc, "Iptc.Application2.Copyright"),
                           exifText(md.exif, "Exif.Image.Copyright")}));
    addText(result, Property::Generator,
            firstNonEmpty({exifText(md.exif, "Exif.Image.Software"), xmpText(md.xmp, "Xmp.xmp.CreatorTool"),
                           md.software}));
    addText(result, Property::Comment, md.comment);
    const QStringList authors = creators(md);
    for (const QString &author : authors) {
        result->add(Property::Author, author);
    }
    const QStringList words = keywords(md);
    for (const QString &word : words) {
        result->add(Property::Keywords, word);
    }
    // XMP rates 0 to 5 stars (-1 for rejected); the embedded rating counts
    // half stars from 0 to 10, as the user rating does.
    bool ok = false;
    const double stars = xmpText(md.xmp, "Xmp.xmp.Rating").toDouble(&ok);
    if (ok && stars >= 0 && stars <= 5) {
        result->add(Property::EmbeddedRating, int(std::lround(stars * 2)));
    }
}

void addDates(ExtractionResult *result, const ImageMetadata &md)
{
    QDateTime modified = exifDateTime(md.exif, "Exif.Image.DateTime", "Exif.Photo.OffsetTime");
    if (!modified.isValid()) {
        modified = xmpDateTime(md.xmp, "Xmp.xmp.ModifyDate");
    }
    addDate(result, Property::ImageDateTime, modified);
    // When the shot was taken; failing that, when it was digitized or the file made.
    const QDateTime candidates[] = {
        exifDateTime(md.exif, "Exif.Photo.DateTimeOriginal", "Exif.Photo.OffsetTimeOriginal"),
        xmpDateTime(md.xmp, "Xmp.exif.DateTimeOriginal"),
        xmpDateTime(md.xmp, "Xmp.photoshop.DateCreated"),
        exifDateTime(md.exif, "Exif.Photo.DateTimeDigitized", "Exif.Photo.OffsetTimeDigitized"),
        xmpDateTime(md.xmp, "Xmp.xmp.CreateDate"),
    };
    for (const QDateTime &original : candidates) {
        if (original.isValid()) {
            result->add(Property::PhotoDateTimeOriginal, original);
            break;
        }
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

namespace
{
// The XMP toolkit keeps the namespaces it has met in one process-wide table;
// given a lock it guards that table, so that files are parsed on several
// threads at once.
std::mutex xmpMutex;

void lockXmp(void *data, bool lock)
{
    auto *mutex = static_cast<std::mutex *>(data);
    if (lock) {
        mutex->lock();
    } else {
        mutex->unlock();
    }
}
}

void initializeExiv2()
{
    // Once per copy of this code (each image plug-in links its own). The library
    // never runs two plug-in constructors at once, and a later call from the other
    // plug-in finds exiv2 set up and changes nothing that a parsing thread reads.
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            Exiv2::XmpParser::initialize(lockXmp, &xmpMutex);
            // A host application that set up exiv2's logging itself keeps its own.
            if (Exiv2::LogMsg::handler() == Exiv2::LogMsg::defaultHandler) {
                Exiv2::LogMsg::setHandler(exiv2Message);
            }
#ifdef EXV_ENABLE_BMFF
            Exiv2::enableBMFF(true);
#endif
        } catch (...) {
        }
    });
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
    addCamera(result, merged.exif);
    addExposure(result, merged.exif);
    addGps(result, merged.exif);
    addDates(result, md);
    addDescriptive(result, md);
}

// exiv2 maps TIFF-based files into memory, where another process truncating the
// file would raise SIGBUS in ours: it reads a copy instead, of the whole file or,
// for a larger one, of its first MaxCopy bytes (where the metadata of such files is).
bool readWithExiv2(const QString &path, ImageMetadata &md)
{
    const QByteArray data = RegularFile::readHead(path, MaxCopy);
    if (data.isEmpty() || !xmpWithinLimits(data.constData(), size_t(data.size())) || !pngTextWithinLimits(data)
        || !tiffWithinLimits(data)) {
        return false;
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
        image->readMetadata();
    } catch (const std::exception &) {
        // A damaged JPEG whose metadata exiv2 refuses may still have an intact frame header.
        if (type == Exiv2::ImageType::jpeg && readJpegFrameSize(path, &md.width, &md.height)) {
            return true;
        }
        throw;
    }
    md.exif = image->exifData();
    md.xmp = image->xmpData();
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

bool xmpWithinLimits(const char *data, size_t size)
{
    static const QByteArrayList starts = {QByteArrayLiteral("<x:xmpmeta"), QByteArrayLiteral("<rdf:RDF"), QByteArrayLiteral("<x:xapmeta")};
    const QByteArray bytes = QByteArray::fromRawData(data, int(qMin<size_t>(size, INT_MAX)));
    for (const QByteArray &start : starts) {
        int packets = 0;
        for (int at = bytes.indexOf(start); at >= 0; at = bytes.indexOf(start, at + 1)) {
            if (++packets > MaxXmpPackets || !xmlWithinLimits(bytes, at)) {
                return false;
            }
        }
    }
    return true;
}

bool xmlWithinLimits(const QByteArray &bytes, int from)
{
    int depth = 0;
    const int end = int(qMin<qint64>(bytes.size(), qint64(from) + MaxXmpScan));
    for (int at = bytes.indexOf('<', from); at >= 0 && at + 1 < end; at = bytes.indexOf('<', at + 1)) {
        const char next = bytes.at(at + 1);
        if (next == '!' && (bytes.mid(at, 9) == "<!DOCTYPE" || bytes.mid(at, 8) == "<!ENTITY")) {
            return false; // no metadata packet needs a document type
        }
        if (next == '/') {
            if (--depth <= 0) {
                return true;
            }
        } else if (next != '?' && next != '!') {
            const int close = bytes.indexOf('>', at);
            if (close < 0) {
                return true;
            }
            if (bytes.at(close - 1) != '/' && ++depth > MaxXmlDepth) {
                return false;
            }
            at = close;
        }
    }
    return true;
}

// exiv2 reports every failure by throwing; none of it may leave the plug-in.
void extract(ExtractionResult *result, Reader reader)
{
    if (!(result->inputFlags() & ExtractionResult::ExtractMetaData)) {
        return;
    }
    // Only regular files: opening a pipe waits for a writer that may never come.
    if (!QFileInfo(result->inputUrl()).isFile()) {
        return;
    }
    // A file of a served type that cannot be read is damaged or not what its type says.
    try {
        ImageMetadata md;
        if (reader(result->inputUrl(), md)) {
            report(result, md);
        } else {
            qCWarning(VELMORA_LOG) << "Cannot read the image" << result->inputUrl();
            result->addWarning(QStringLiteral("Cannot read the image"));
        }
    } catch (const std::exception &error) {
        qCWarning(VELMORA_LOG) << "Cannot read the image" << result->inputUrl() << QString::fromLocal8Bit(error.what()).trimmed();
        result->addWarning(QStringLiteral("Cannot read the image: ") + QString::fromLocal8Bit(error.what()).trimmed());
    } catch (...) {
        qCWarning(VELMORA_LOG) << "Cannot read the image" << result->inputUrl();
        result->addWarning(QStringLiteral("Cannot read the image"));
    }
}
}
}
