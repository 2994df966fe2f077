// Photo metadata: EXIF, GPS, XMP and IPTC through exiv2, with HEIF and AVIF
// containers opened by libheif where it is available.

#include <velmora/extraction.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTextCodec>

#include <exiv2/exiv2.hpp>
#ifdef VELMORA_HAVE_LIBHEIF
#include <libheif/heif.h>
#endif

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace Velmora
{
namespace
{
Q_LOGGING_CATEGORY(IMAGE_LOG, "ox.velmora", QtInfoMsg)

// exiv2 writes every oddity of a damaged file to standard error; here those
// notes are debug messages, shown only when the logging rules ask for them.
void exiv2Message(int level, const char *message)
{
    Q_UNUSED(level)
    qCDebug(IMAGE_LOG) << "exiv2:" << QString::fromLocal8Bit(message).trimmed();
}

const QStringList &servedMimeTypes()
{
    static const QStringList types = {
        QStringLiteral("image/jpeg"),         QStringLiteral("image/png"),
        QStringLiteral("image/tiff"),         QStringLiteral("image/webp"),
        QStringLiteral("image/heif"),         QStringLiteral("image/heic"),
        QStringLiteral("image/avif"),         QStringLiteral("image/x-canon-cr2"),
        QStringLiteral("image/x-canon-cr3"),  QStringLiteral("image/x-nikon-nef"),
        QStringLiteral("image/x-sony-arw"),   QStringLiteral("image/x-adobe-dng"),
        QStringLiteral("image/x-olympus-orf"), QStringLiteral("image/x-panasonic-rw2"),
    };
    return types;
}

// What one file holds, whichever library took it out of its container.
struct ImageMetadata {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    int width = 0;
    int height = 0;
};

// Metadata blocks larger than this are no honest EXIF or XMP: skip them rather
// than allocate what a hostile header asks for.
constexpr size_t MaxMetadataBlock = 16 * 1024 * 1024;

// Cameras and tools write UTF-8 into fields declared ASCII; anything that is
// not valid UTF-8 is taken as Latin-1, the old default of EXIF and IPTC.
QString decodeText(const std::string &bytes)
{
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForMib(106)->toUnicode(bytes.data(), int(bytes.size()), &state);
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
QDateTime exifDateTime(const Exiv2::ExifData &exif, const char *dateKey, const char *offsetKey)
{
    const QString text = exifText(exif, dateKey).left(19);
    QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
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

void addCamera(ExtractionResult *result, const Exiv2::ExifData &exif)
{
    addText(result, Property::Manufacturer, exifText(exif, "Exif.Image.Make"));
    addText(result, Property::Model, exifText(exif, "Exif.Image.Model"));
    addInt(result, Property::ImageOrientation, exifInt(exif, "Exif.Image.Orientation"));
    addInt(result, Property::PhotoFlash, exifInt(exif, "Exif.Photo.Flash"));
    addInt(result, Property::PhotoPixelXDimension, exifInt(exif, "Exif.Photo.PixelXDimension"));
    addInt(result, Property::PhotoPixelYDimension, exifInt(exif, "Exif.Photo.PixelYDimension"));
    addInt(result, Property::PhotoWhiteBalance, exifInt(exif, "Exif.Photo.WhiteBalance"));
    addInt(result, Property::PhotoMeteringMode, exifInt(exif, "Exif.Photo.MeteringMode"));
    addInt(result, Property::PhotoISOSpeedRatings, exifInt(exif, "Exif.Photo.ISOSpeedRatings"));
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
    QDateTime original = exifDateTime(md.exif, "Exif.Photo.DateTimeOriginal", "Exif.Photo.OffsetTimeOriginal");
    if (!original.isValid()) {
        original = xmpDateTime(md.xmp, "Xmp.exif.DateTimeOriginal");
    }
    addDate(result, Property::PhotoDateTimeOriginal, original);
}

void report(ExtractionResult *result, const ImageMetadata &md)
{
    result->addType(Type::Image);
    if (md.width > 0 && md.height > 0) {
        result->add(Property::Width, md.width);
        result->add(Property::Height, md.height);
    }
    addCamera(result, md.exif);
    addExposure(result, md.exif);
    addGps(result, md.exif);
    addDates(result, md);
    addDescriptive(result, md);
}

// exiv2 reads only the headers and metadata segments; pixel data stays on disk.
bool readWithExiv2(const QString &path, ImageMetadata &md)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    if (!image.get()) {
        return false;
    }
    image->readMetadata();
    md.exif = image->exifData();
    md.xmp = image->xmpData();
    md.iptc = image->iptcData();
    md.width = image->pixelWidth();
    md.height = image->pixelHeight();
    return true;
}

#ifdef VELMORA_HAVE_LIBHEIF
using HeifContext = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using HeifHandle = std::unique_ptr<const heif_image_handle, decltype(&heif_image_handle_release)>;

std::vector<uint8_t> heifBlock(const heif_image_handle *handle, heif_item_id id)
{
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size == 0 || size > MaxMetadataBlock) {
        return {};
    }
    std::vector<uint8_t> data(size);
    if (heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok) {
        return {};
    }
    return data;
}

// A HEIF EXIF block starts with the big-endian distance to its TIFF header.
void decodeHeifExif(const std::vector<uint8_t> &data, Exiv2::ExifData &exif)
{
    if (data.size() < 4) {
        return;
    }
    const size_t skip = (size_t(data[0]) << 24) | (size_t(data[1]) << 16) | (size_t(data[2]) << 8) | data[3];
    if (skip > data.size() - 4) {
        return;
    }
    const size_t start = 4 + skip;
    Exiv2::ExifParser::decode(exif, data.data() + start, uint32_t(data.size() - start));
}

void readHeifBlocks(const heif_image_handle *handle, ImageMetadata &md)
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
    if (count <= 0) {
        return;
    }
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
    for (int i = 0; i < listed && i < count; ++i) {
        const QByteArray type = heif_image_handle_get_metadata_type(handle, ids[size_t(i)]);
        const QByteArray contentType = heif_image_handle_get_metadata_content_type(handle, ids[size_t(i)]);
        if (type == "Exif" && md.exif.empty()) {
            decodeHeifExif(heifBlock(handle, ids[size_t(i)]), md.exif);
        } else if (type == "mime" && contentType == "application/rdf+xml" && md.xmp.empty()) {
            const std::vector<uint8_t> data = heifBlock(handle, ids[size_t(i)]);
            Exiv2::XmpParser::decode(md.xmp, std::string(data.begin(), data.end()));
        }
    }
}

// libheif parses the box structure and reads only the metadata items asked for.
bool readWithLibheif(const QString &path, ImageMetadata &md)
{
    HeifContext context(heif_context_alloc(), heif_context_free);
    if (!context || heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code
            != heif_error_Ok) {
        return false;
    }
    heif_image_handle *primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok || !primary) {
        return false;
    }
    HeifHandle handle(primary, heif_image_handle_release);
    md.width = heif_image_handle_get_width(handle.get());
    md.height = heif_image_handle_get_height(handle.get());
    readHeifBlocks(handle.get(), md);
    return true;
}

bool isHeifContainer(const QString &mimetype)
{
    return mimetype == QLatin1String("image/heif") || mimetype == QLatin1String("image/heic")
        || mimetype == QLatin1String("image/avif");
}
#endif

// exiv2 reports every failure by throwing; none of it may leave the plug-in.
bool readMetadata(const QString &path, const QString &mimetype, ImageMetadata &md)
{
    try {
#ifdef VELMORA_HAVE_LIBHEIF
        if (isHeifContainer(mimetype) && readWithLibheif(path, md)) {
            return true;
        }
        md = ImageMetadata();
#else
        Q_UNUSED(mimetype)
#endif
        return readWithExiv2(path, md);
    } catch (const std::exception &) {
    } catch (...) {
    }
    return false;
}
}

class ImageExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.ox.velmora.ExtractorPlugin" FILE "imageextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit ImageExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
        // All of this is process-wide and not thread-safe on first use: do it
        // once, here, on the thread that loads the plug-in.
        try {
            Exiv2::XmpParser::initialize();
            // A host application that set up exiv2's logging itself keeps its own.
            if (Exiv2::LogMsg::handler() == Exiv2::LogMsg::defaultHandler) {
                Exiv2::LogMsg::setHandler(exiv2Message);
            }
#ifdef EXV_ENABLE_BMFF
            Exiv2::enableBMFF(true);
#endif
        } catch (...) {
        }
    }

    QStringList mimetypes() const override
    {
        return servedMimeTypes();
    }

    void extract(ExtractionResult *result) override
    {
        if (!(result->inputFlags() & ExtractionResult::ExtractMetaData)) {
            return;
        }
        // Only regular files: opening a pipe waits for a writer that may never come.
        if (!QFileInfo(result->inputUrl()).isFile()) {
            return;
        }
        ImageMetadata md;
        const QString mimetype = getSupportedMimeType(result->inputMimetype());
        if (!readMetadata(result->inputUrl(), mimetype, md)) {
            return;
        }
        try {
            report(result, md);
        } catch (const std::exception &) {
        } catch (...) {
        }
    }
};
}

#include "imageextractor.moc"
