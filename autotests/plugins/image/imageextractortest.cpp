/*
 * Runs the image extractor plug-ins on fixture photos, raw files and sidecars, and on files built
 * byte by byte, and checks the properties, types and warnings that come back. The helpers at the
 * top build PNG, CRW, GIF and TIFF files in memory, mostly to nest their structures to a chosen
 * depth. initTestCase() fills the table of plug-ins, which pluginFor() searches by MIME type;
 * extract() does so for every reading, so a test needs only a path and a type. The deeply nested
 * files are read inside runBoundedOn(), the damaged ones from copies in a temporary directory.
 */
#include "plugintest.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// Qt takes the offset in seconds, the tables give it in minutes east of UTC: 120 becomes 7200 for
// +02:00, and -330 becomes -19800 for -05:30.
QDateTime withOffset(int y, int mo, int d, int h, int mi, int s, int offsetMinutes)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::OffsetFromUTC, offsetMinutes * 60);
}

// For dates stored without a zone: the same clock time in the zone of the machine running the
// test, so the expected value fits wherever the test runs.
QDateTime localClock(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// The MIME type each fixture is handed in with, as a file manager would detect it.
QString mimeTypeOf(const QString &name)
{
    // Built on the first call and kept. testEveryTypeHasOnePlugin() and testDamagedFiles() look up
    // each fixture here, so a fixture with a new suffix needs a line in this table.
    static const QHash<QString, QString> types = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("tif"), QStringLiteral("image/tiff")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heif")},
        {QStringLiteral("avif"), QStringLiteral("image/avif")},
        {QStringLiteral("dng"), QStringLiteral("image/x-adobe-dng")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("tga"), QStringLiteral("image/x-tga")},
        {QStringLiteral("ico"), QStringLiteral("image/vnd.microsoft.icon")},
        {QStringLiteral("cur"), QStringLiteral("image/x-win-bitmap")},
        {QStringLiteral("psd"), QStringLiteral("image/vnd.adobe.photoshop")},
        {QStringLiteral("jp2"), QStringLiteral("image/jp2")},
        {QStringLiteral("cr2"), QStringLiteral("image/x-canon-cr2")},
        {QStringLiteral("crw"), QStringLiteral("image/x-canon-crw")},
        {QStringLiteral("nef"), QStringLiteral("image/x-nikon-nef")},
        {QStringLiteral("arw"), QStringLiteral("image/x-sony-arw")},
        {QStringLiteral("sr2"), QStringLiteral("image/x-sony-sr2")},
        // The MIME database has no name for Samsung's raw files: by their bytes they are TIFF.
        {QStringLiteral("srw"), QStringLiteral("image/tiff")},
        {QStringLiteral("orf"), QStringLiteral("image/x-olympus-orf")},
        {QStringLiteral("rw2"), QStringLiteral("image/x-panasonic-rw2")},
        {QStringLiteral("pef"), QStringLiteral("image/x-pentax-pef")},
        {QStringLiteral("raf"), QStringLiteral("image/x-fuji-raf")},
        {QStringLiteral("mrw"), QStringLiteral("image/x-minolta-mrw")},
        {QStringLiteral("xmp"), QStringLiteral("application/rdf+xml")},
    };
    // Only the part after the last dot counts, in lower case as listed; a suffix that is not in
    // the table gives an empty string.
    return types.value(QFileInfo(name).suffix());
}

}

namespace
{
// One PNG chunk: length, type, data and checksum.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // PNG stores its numbers with the highest byte first, whatever the machine's own order: the
    // shifts are 24, 16, 8 and 0, so 13 becomes 00 00 00 0d.
    const auto be32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[i] = char(value >> (24 - 8 * i));
        }
        return bytes;
    };
    // The length counts the data alone, while the checksum covers type and data but not the
    // length. A chunk with a wrong checksum could be turned down for that, and a test would then
    // say nothing about the chunk's content.
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// A PNG of one grey pixel with @p chunks before its image data.
QByteArray pngWith(const QByteArray &chunks)
{
    // Width and height come first, four bytes each and both 1, then five settings of one byte: the
    // 13 bytes an IHDR chunk must have.
    const QByteArray header = QByteArray::fromHex("0000000100000001") + QByteArray::fromHex("0800000000");
    // IHDR has to be the first chunk and IEND the last, so the caller's chunks go in between,
    // ahead of the image data. They must be complete, as pngChunk() makes them.
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", header) + chunks
        + pngChunk("IDAT", QByteArray::fromHex("789c6300010000050001")) + pngChunk("IEND", QByteArray());
}

QByteArray zlib(const QByteArray &data)
{
    // qCompress() puts the uncompressed size in four bytes before the zlib stream. PNG chunks hold
    // the bare stream, and an inflater would take those four bytes for a broken header.
    return qCompress(data).mid(4); // without Qt's length prefix
}

// How a PNG carries its XMP packet: as exiv2 finds it, or inflated or decoded
// first, which a scan of the file's bytes does not see.
enum class XmpChunk { Plain, CompressedInternational, CompressedRawProfile };

// An XMP packet that nests @p depth elements inside its description.
QByteArray nestedXmp(int depth, XmpChunk kind = XmpChunk::Plain)
{
    // The elements are opened in one loop and closed in another, which makes them nest rather than
    // follow each other. The result is well-formed at any depth, so only the nesting can be a
    // reason to refuse it; a depth of 0 gives an empty description.
    QByteArray xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                     "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
    // 60 bytes a level are enough for both forms: a plain element takes 31 bytes to open and 7 to
    // close, and the noise attribute adds at most 15.
    xmp.reserve(xmp.size() + depth * 60);
    // Compressed, each element carries noise: exiv2 gives up on text that inflates too well.
    quint32 noise = 1;
    for (int i = 0; i < depth; ++i) {
        if (kind == XmpChunk::Plain) {
            xmp += "<dc:x rdf:parseType=\"Resource\">";
        } else {
            // The multiplication wraps around at 32 bits, which is well defined for unsigned
            // numbers. The sequence starts from 1 in each call, its first value being 1015568748,
            // so a given depth yields the same packet on every run. In base 36 a value takes at
            // most seven digits.
            noise = noise * 1664525u + 1013904223u;
            xmp += "<dc:x rdf:parseType=\"Resource\" dc:n=\"" + QByteArray::number(noise, 36) + "\">";
        }
    }
    for (int i = 0; i < depth; ++i) {
        xmp += "</dc:x>";
    }
    return xmp + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// A PNG whose XMP packet nests @p depth elements inside its description.
QByteArray pngWithXmp(int depth, XmpChunk kind = XmpChunk::Plain)
{
    // The packet is the same in kind for all three chunks; only the wrapping differs. The
    // compressed kinds pass on to nestedXmp() too, which then adds the noise that keeps the text
    // from inflating too well.
    const QByteArray xmp = nestedXmp(depth, kind);
    switch (kind) {
    case XmpChunk::Plain:
        // The keyword of 17 characters is followed by five zero bytes: its terminator, the
        // compression flag, the compression method, and the ends of an empty language and an empty
        // translated keyword. The length 22 is needed because the literal would otherwise end at
        // the first of them.
        return pngWith(pngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp));
    case XmpChunk::CompressedInternational:
        // The same header with the compression flag set to 1, so a reader must inflate the text
        // before it can see the packet.
        return pngWith(pngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\1\0\0\0", 22) + zlib(xmp)));
    case XmpChunk::CompressedRawProfile:
        break;
    }
    // The profile is text: a line with its name, its size padded to 8 columns, then the bytes as
    // hex digits. The size counts the bytes of the packet, not the digits, which are twice as
    // many.
    const QByteArray profile = "\nxmp\n" + QByteArray::number(xmp.size()).rightJustified(8) + '\n' + xmp.toHex() + '\n';
    // A zTXt header is shorter than that of iTXt: the keyword of 20 characters, its terminator and
    // the compression method, 22 bytes in all.
    return pngWith(pngChunk("zTXt", QByteArray("Raw profile type xmp\0\0", 22) + zlib(profile)));
}

// A CRW (a CIFF file) whose root heap holds a heap, which holds one, and so on
// @p depth times: each heap is its one record's heap, then its directory.
QByteArray crwWithNestedHeaps(int depth)
{
    // CIFF files that start with "II" store the lowest byte first, so each byte is taken from the
    // low end: le(0x300a, 2) gives 0a 30.
    const auto le = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) {
            out += char(value >> (8 * i));
        }
        return out;
    };
    // The innermost heap comes first: a record count of 0 in two bytes, then the offset of that
    // directory in four, 6 bytes together. The offset is 0 because the directory starts where the
    // heap does.
    QByteArray heap = le(0, 2) + le(0, 4); // no records
    heap.reserve(16 * depth + 6);
    for (int level = 0; level < depth; ++level) {
        // The heap so far becomes the data of the next one, at offset 0, and the size before
        // appending serves twice: as the length of the one record and, in the last four bytes, as
        // the offset of the directory. The first turn has inner = 6 and grows the heap to 22
        // bytes, the second has 22 and grows it to 38. Building from the inside out needs neither
        // recursion nor patching of offsets.
        const quint32 inner = quint32(heap.size());
        heap += le(1, 2) + le(0x300a, 2) + le(inner, 4) + le(0, 4) + le(inner, 4);
    }
    // The header gives its own length, 0x1a = 26: the 18 bytes of the literal and 8 zero bytes.
    // The root heap must begin exactly there and run to the end of the file.
    return QByteArray("II\x1a\0\0\0HEAPCCDR\x02\0\x01\0", 18) + QByteArray(8, '\0') + heap;
}

// The logical screen of a 5x3 GIF without colours.
const QByteArray gifScreen("GIF89a\x05\0\x03\0\0\0\0", 13);

// A GIF whose XMP packet nests @p depth elements, kept as XMP is in a GIF: raw
// bytes in an application extension, then the trailer counting down from 0xff.
QByteArray gifWithXmp(int depth)
{
    QByteArray xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                     "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
    xmp += QByteArray("<dc:x rdf:parseType=\"Resource\">").repeated(depth) + QByteArray("</dc:x>").repeated(depth);
    xmp += "</rdf:Description></rdf:RDF></x:xmpmeta>";
    QByteArray trailer(1, '\x01');
    // A reader that knows nothing of XMP takes some byte of the packet for a block length and so
    // lands somewhere in this trailer. Each value there leads to the same place: landing on 05
    // skips the five bytes 04 03 02 01 00 and reaches the zero that ends the extension. Change the
    // order or leave out a value, and such readers lose their way.
    for (int i = 0xff; i >= 0; --i) {
        trailer += char(i);
    }
    // 0x0b is the length of the name "XMP DataXMP", 11 bytes. The packet follows without the
    // length bytes of ordinary sub-blocks; after the trailer come the terminating zero and the
    // semicolon that ends a GIF.
    return gifScreen + "\x21\xff\x0bXMP DataXMP" + xmp + trailer + '\0' + ';';
}

// A little-endian TIFF whose first IFD has a sub-IFD, which has one, and so on
// @p depth times.
QByteArray tiffWithNestedSubIfds(int depth)
{
    // The header's last four bytes give the offset of the first IFD, 8, which is where the loop
    // starts to append.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const auto le = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) {
            out += char(value >> (8 * i));
        }
        return out;
    };
    // An entry takes 12 bytes: tag, type, a count that is always 1 here, and the value. A 16-bit
    // value can be written as 32 bits, since in little-endian order its two bytes come first in
    // the field.
    const auto entry = [&](quint16 tag, quint16 type, quint32 value) {
        return le(tag, 2) + le(type, 2) + le(1, 4) + le(value, 4);
    };
    // The loop runs once more than depth, as the outermost IFD is not a sub-IFD itself: depth 2
    // writes three IFDs.
    for (int level = 0; level <= depth; ++level) {
        const bool last = level == depth;
        // The offset right behind this IFD: 2 bytes of entry count, 12 for each entry and 4 for
        // the link to a following IFD. The first IFD starts at 8, so its sub-IFD is at 8 + 2 + 36
        // + 4 = 50 and the one after at 92. If an entry is added below, the counts 2 and 3 must
        // grow here and in the next line.
        const quint32 next = quint32(tiff.size()) + 2 + (last ? 2 : 3) * 12 + 4;
        tiff += le(last ? 2 : 3, 2) + entry(0x0100, 3, 1) + entry(0x0101, 3, 1);
        if (!last) {
            // Only the last IFD goes without this pointer, which ends the chain. Entries must be
            // sorted by tag, so 0x014a comes after the width and height.
            tiff += entry(0x014a, 4, next);
        }
        // No IFD follows at the same level: the chain leads through the sub-IFDs alone.
        tiff += le(0, 4);
    }
    return tiff;
}
}

// Holds the loaded plug-ins for the whole run and offers extract() to the tests. The slots keep
// nothing else between them, so they can be run singly or in any order once initTestCase() has
// filled the table.
class ImageExtractorTest : public QObject
{
    Q_OBJECT

private:
    // The image plug-ins of this build by file path: the exiv2 one, and the
    // libheif one when it is built. Each MIME type goes to the one serving it.
    QHash<QString, ExtractorPlugin *> m_plugins;
    // Points to one of the entries of m_plugins and stays null in a build without libheif. Tests
    // that need libheif look at it to skip themselves.
    ExtractorPlugin *m_heif = nullptr;

    // Gives the first plug-in that answers for the type, or null if none does. The order of a
    // QHash is arbitrary, so the answer is only definite because no type is listed twice, which
    // testEveryTypeHasOnePlugin() checks.
    ExtractorPlugin *pluginFor(const QString &mimetype) const
    {
        for (ExtractorPlugin *plugin : m_plugins) {
            if (!plugin->getSupportedMimeType(mimetype).isEmpty()) {
                return plugin;
            }
        }
        return nullptr;
    }

    // A type that no plug-in serves yields an untouched result and a line in the test log, not a
    // crash. The result is filled through the pointer handed to the plug-in and returned by value.
    SimpleExtractionResult extract(const QString &path, const QString &mimetype,
                                   ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        SimpleExtractionResult result(path, mimetype, flags);
        ExtractorPlugin *plugin = pluginFor(mimetype);
        if (plugin) {
            plugin->extract(&result);
        } else {
            qWarning("no image plug-in serves %s", qPrintable(mimetype));
        }
        return result;
    }

private Q_SLOTS:
    // Runs before the tests; one plug-in that fails to load ends the whole run with the loader's
    // message. The libheif plug-in is told apart by its file name, so renaming that file would
    // leave m_heif null and skip the tests that need it.
    void initTestCase()
    {
        for (const QString &path : pluginFiles()) {
            QString error;
            ExtractorPlugin *plugin = loadExtractor(path, &error);
            QVERIFY2(plugin, qPrintable(error));
            m_plugins.insert(path, plugin);
            if (QFileInfo(path).baseName() == QLatin1String("heifextractor")) {
                m_heif = plugin;
            }
        }
    }

    // Each type has one plug-in, and every fixture one that serves it.
    void testEveryTypeHasOnePlugin()
    {
        QStringList all;
        for (auto it = m_plugins.cbegin(); it != m_plugins.cend(); ++it) {
            all += it.value()->mimetypes();
        }
        // removeDuplicates() returns how many entries it took out, so 0 means that no type occurs
        // twice, be it in two plug-ins or within one.
        QCOMPARE(all.removeDuplicates(), 0);
        for (const QString &name : fixtureFiles()) {
            QVERIFY2(pluginFor(mimeTypeOf(name)), qPrintable(name));
        }
    }

    // HEIF and AVIF go through libheif whenever this build has it.
    void testHeifFamilyServedByHeifExtractor_data()
    {
        QTest::addColumn<QString>("mimetype");
        for (const char *type : {"image/heif", "image/heic", "image/avif"}) {
            QTest::newRow(type) << QString::fromLatin1(type);
        }
    }

    void testHeifFamilyServedByHeifExtractor()
    {
        // Both are right depending on the build, so the missing plug-in is a reason to skip, not
        // to fail. With it loaded, the comparison is by pointer: the very plug-in must be chosen,
        // not just one that can read the type.
        if (!m_heif) {
            QSKIP("built without libheif: the exiv2 plug-in serves HEIF and AVIF");
        }
        QFETCH(QString, mimetype);
        QCOMPARE(pluginFor(mimetype), m_heif);
    }

    // One row for each property of a fixture, with a name that says what the value proves. The
    // type of the expected value matters as well as the number: lengths and ratios are doubles,
    // sizes and codes are ints. An invalid QVariant means that the property must be missing.
    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("JPEG width from the frame header", "photo.jpg", Property::Width, 16);
        row("JPEG height from the frame header", "photo.jpg", Property::Height, 12);
        row("camera maker", "photo.jpg", Property::Manufacturer, QStringLiteral("Velmora Optics"));
        row("camera model", "photo.jpg", Property::Model, QStringLiteral("VX-100"));
        row("modification date keeps its +02:00 offset", "photo.jpg", Property::ImageDateTime,
            withOffset(2024, 3, 10, 14, 15, 16, 120));
        row("original date keeps its -05:30 offset", "photo.jpg", Property::PhotoDateTimeOriginal,
            withOffset(2024, 3, 9, 8, 7, 6, -330));
        row("orientation", "photo.jpg", Property::ImageOrientation, 6);
        row("flash", "photo.jpg", Property::PhotoFlash, 25);
        row("pixel x dimension", "photo.jpg", Property::PhotoPixelXDimension, 16);
        row("pixel y dimension", "photo.jpg", Property::PhotoPixelYDimension, 12);
        row("focal length", "photo.jpg", Property::PhotoFocalLength, 5.6);
        row("35 mm focal length, a short in EXIF, as a double", "photo.jpg", Property::PhotoFocalLengthIn35mmFilm,
            28.0);
        // EXIF keeps settings such as this one as fractions; the property is the quotient, so
        // 1/250 of a second is 0.004.
        row("exposure time in seconds", "photo.jpg", Property::PhotoExposureTime, 0.004);
        row("f-number", "photo.jpg", Property::PhotoFNumber, 2.8);
        // APEX counts apertures as a logarithm, and the f-number is 2 to the power of half the
        // value: 2^(2.97 / 2) is about 2.799, reported as 2.8.
        row("APEX aperture 2.97 is reported as f/2.8", "photo.jpg", Property::PhotoApertureValue, 2.8);
        row("negative exposure bias", "photo.jpg", Property::PhotoExposureBiasValue, -0.5);
        row("white balance", "photo.jpg", Property::PhotoWhiteBalance, 1);
        row("metering mode", "photo.jpg", Property::PhotoMeteringMode, 5);
        row("ISO", "photo.jpg", Property::PhotoISOSpeedRatings, 200);
        row("saturation", "photo.jpg", Property::PhotoSaturation, 1);
        row("sharpness", "photo.jpg", Property::PhotoSharpness, 2);
        // EXIF gives degrees, minutes and seconds as positive numbers and the hemisphere apart
        // from them. 33° 51' 24" south is -(33 + 0.85 + 0.00667), about -33.8567; the minus must
        // cover the whole sum, not just the degrees.
        row("southern latitude is negative", "photo.jpg", Property::PhotoGpsLatitude, -(33 + 51 / 60.0 + 24 / 3600.0));
        row("western longitude is negative", "photo.jpg", Property::PhotoGpsLongitude, -(70 + 39 / 60.0 + 36 / 3600.0));
        row("altitude below sea level is negative", "photo.jpg", Property::PhotoGpsAltitude, -12.5);
        row("XMP title", "photo.jpg", Property::Title, QStringLiteral("Harbour at dawn"));
        row("XMP description", "photo.jpg", Property::Description, QStringLiteral("Boats in the fog"));
        row("XMP rights", "photo.jpg", Property::Copyright, QStringLiteral("CC0 Test Author"));
        // The property counts half stars, so the number of stars is doubled: 4 becomes 8.
        row("four XMP stars are eight half stars", "photo.jpg", Property::EmbeddedRating, 8);

        // This fixture's dates carry no offset, so the expected values are local times. Taking
        // them for UTC would shift the clock on any machine in another zone.
        row("modification date without zone stays local clock time", "localtime.jpg", Property::ImageDateTime,
            localClock(2023, 12, 31, 23, 59, 58));
        row("original date without zone stays local clock time", "localtime.jpg", Property::PhotoDateTimeOriginal,
            localClock(2023, 12, 31, 23, 59, 0));
        row("IPTC object name as title", "localtime.jpg", Property::Title, QStringLiteral("Neujahr in Köln"));
        row("IPTC caption as description", "localtime.jpg", Property::Description,
            QStringLiteral("Feuerwerk über dem Dom"));
        row("IPTC copyright", "localtime.jpg", Property::Copyright, QStringLiteral("Test Fotograf"));
        row("no model tag, no model", "localtime.jpg", Property::Model, QVariant());
        row("no GPS, no latitude", "localtime.jpg", Property::PhotoGpsLatitude, QVariant());
        row("no rating, no rating", "localtime.jpg", Property::EmbeddedRating, QVariant());

        // The rows for broken.jpg show that one bad tag costs only itself: blank texts, impossible
        // dates and fractions over zero are left out, while the latitude and the size of the same
        // file still come through.
        row("blank maker is dropped", "broken.jpg", Property::Manufacturer, QVariant());
        row("zero date is dropped", "broken.jpg", Property::ImageDateTime, QVariant());
        row("impossible date is dropped", "broken.jpg", Property::PhotoDateTimeOriginal, QVariant());
        row("0/0 f-number is dropped", "broken.jpg", Property::PhotoFNumber, QVariant());
        row("1/0 exposure time is dropped", "broken.jpg", Property::PhotoExposureTime, QVariant());
        row("0/0 focal length is dropped", "broken.jpg", Property::PhotoFocalLength, QVariant());
        row("rejected rating is dropped", "broken.jpg", Property::EmbeddedRating, QVariant());
        row("latitude without reference counts as north", "broken.jpg", Property::PhotoGpsLatitude, 48.5);
        row("image of a broken tag set still has its size", "broken.jpg", Property::Width, 16);

        row("PNG width", "photo.png", Property::Width, 20);
        row("PNG height", "photo.png", Property::Height, 10);
        row("PNG eXIf maker", "photo.png", Property::Manufacturer, QStringLiteral("Velmora Optics"));
        row("PNG XMP title", "photo.png", Property::Title, QStringLiteral("A PNG title"));

        row("TIFF width", "photo.tif", Property::Width, 8);
        row("TIFF model", "photo.tif", Property::Model, QStringLiteral("TF-8"));
        row("TIFF date keeps its +09:00 offset", "photo.tif", Property::PhotoDateTimeOriginal,
            withOffset(2022, 7, 1, 12, 0, 0, 540));
        row("northern latitude with fractional seconds", "photo.tif", Property::PhotoGpsLatitude,
            48 + 51 / 60.0 + 29.5 / 3600.0);
        row("eastern longitude with fractional seconds", "photo.tif", Property::PhotoGpsLongitude,
            2 + 17 / 60.0 + 40.25 / 3600.0);
        row("altitude above sea level", "photo.tif", Property::PhotoGpsAltitude, 35.0);

        row("WebP width", "photo.webp", Property::Width, 16);
        row("WebP model", "photo.webp", Property::Model, QStringLiteral("WP-1"));
        row("WebP ISO", "photo.webp", Property::PhotoISOSpeedRatings, 800);

        for (const char *file : {"photo.heic", "photo.avif"}) {
            // "photo." has six characters, so mid(6) leaves the suffix and the rows are called
            // "HEIC width of the primary image" and so on. The prefix keeps the row names of the
            // two files apart.
            const QByteArray prefix = QByteArray(file).mid(6).toUpper() + ' ';
            row(prefix + "width of the primary image", file, Property::Width, 16);
            row(prefix + "height of the primary image", file, Property::Height, 12);
            row(prefix + "EXIF model", file, Property::Model, QStringLiteral("HF-2"));
            row(prefix + "EXIF f-number", file, Property::PhotoFNumber, 1.8);
            row(prefix + "EXIF date keeps its offset", file, Property::PhotoDateTimeOriginal,
                withOffset(2021, 1, 2, 3, 4, 5, 60));
            // The title contains the file name, so a value from the wrong fixture would be
            // noticed.
            row(prefix + "XMP title", file, Property::Title, QStringLiteral("Lossy ") + QLatin1String(file));
        }

        row("DNG model", "photo.dng", Property::Model, QStringLiteral("RAW-9"));
        row("DNG ISO", "photo.dng", Property::PhotoISOSpeedRatings, 100);
        row("DNG width", "photo.dng", Property::Width, 8);

        // Where EXIF lacks a setting, its XMP counterpart gives it.
        row("XMP tiff:Make", "xmp.jpg", Property::Manufacturer, QStringLiteral("Velmora Optics"));
        row("XMP tiff:Model", "xmp.jpg", Property::Model, QStringLiteral("XM-2"));
        row("XMP tiff:Orientation", "xmp.jpg", Property::ImageOrientation, 3);
        // XMP splits the flash into separate fields, while EXIF packs them into one number: bit 0
        // for fired, bits 3 and 4 for the mode. 9 is 1 + 8, fired with mode 1.
        row("XMP exif:Flash structure as the EXIF flash value", "xmp.jpg", Property::PhotoFlash, 9);
        row("XMP exif:ISOSpeedRatings", "xmp.jpg", Property::PhotoISOSpeedRatings, 800);
        row("XMP exif:FNumber", "xmp.jpg", Property::PhotoFNumber, 4.0);
        row("XMP exif:ExposureTime", "xmp.jpg", Property::PhotoExposureTime, 0.01);
        row("XMP exif:FocalLength", "xmp.jpg", Property::PhotoFocalLength, 35.0);
        row("XMP exif:WhiteBalance", "xmp.jpg", Property::PhotoWhiteBalance, 1);
        // 51.5 minutes are 51.5 / 60 = 0.8583 degrees. This row has a fraction in the minutes, the
        // next one has seconds, so both ways of writing an XMP coordinate are covered.
        row("XMP exif:GPSLatitude", "xmp.jpg", Property::PhotoGpsLatitude, 48 + 51.5 / 60);
        row("XMP exif:GPSLongitude", "xmp.jpg", Property::PhotoGpsLongitude, 2 + 17 / 60.0 + 40 / 3600.0);
        row("XMP xmp:CreateDate as the original date, with its zone", "xmp.jpg", Property::PhotoDateTimeOriginal,
            withOffset(2022, 5, 6, 7, 8, 9, 120));
        row("XMP xmp:CreatorTool", "xmp.jpg", Property::Generator, QStringLiteral("Velmora Darkroom 2.1"));
        row("JPEG COM segment", "xmp.jpg", Property::Comment, QStringLiteral("Taken from the bridge"));
        row("XMP photoshop:City as the location", "xmp.jpg", Property::Location, QStringLiteral("Paris"));
        row("no city, no location", "photo.jpg", Property::Location, QVariant());

        // A sidecar gives what the photo's own XMP would.
        row("sidecar title", "sidecar.xmp", Property::Title, QStringLiteral("Bridge at dawn"));
        row("sidecar description", "sidecar.xmp", Property::Description, QStringLiteral("Mist over the river"));
        row("sidecar rights as copyright", "sidecar.xmp", Property::Copyright,
            QStringLiteral("CC BY-SA 4.0 Jana Fotografin"));
        row("sidecar stars as half stars", "sidecar.xmp", Property::EmbeddedRating, 8);
        row("sidecar city as the location", "sidecar.xmp", Property::Location, QStringLiteral("Paris"));
        row("sidecar creator tool", "sidecar.xmp", Property::Generator, QStringLiteral("Velmora Darkroom 2.1"));
        row("sidecar camera", "sidecar.xmp", Property::Model, QStringLiteral("XM-2"));
        row("sidecar ISO", "sidecar.xmp", Property::PhotoISOSpeedRatings, 800);
        row("sidecar latitude", "sidecar.xmp", Property::PhotoGpsLatitude, 48 + 51.5 / 60);
        // Two dates compete here, the packet's own and the copy exiv2 makes of it as EXIF. If the
        // copy won, the offset of +02:00 would be lost and this row would fail.
        row("sidecar date keeps its zone, not exiv2's EXIF copy without it", "sidecar.xmp",
            Property::PhotoDateTimeOriginal, withOffset(2022, 5, 6, 7, 8, 9, 120));
        row("sidecar has no size", "sidecar.xmp", Property::Width, QVariant());

        row("EXIF Software", "makernote.jpg", Property::Generator, QStringLiteral("Velmora Capture 1.0"));
        row("EXIF Artist", "makernote.jpg", Property::Author, QStringLiteral("Nina Nikonistin"));
        row("ISO from a Nikon maker note", "makernote.jpg", Property::PhotoISOSpeedRatings, 400);
        row("a maker note's daylight white balance is manual", "makernote.jpg", Property::PhotoWhiteBalance, 1);
        row("no COM segment, no comment", "makernote.jpg", Property::Comment, QVariant());

        row("PNG Software text", "text.png", Property::Generator, QStringLiteral("Velmora Paint 3"));
        row("PNG Author text", "text.png", Property::Author, QStringLiteral("Pia Painter"));
        row("PNG Comment text", "text.png", Property::Comment, QStringLiteral("Drawn by hand"));

        row("GIF width from the logical screen", "photo.gif", Property::Width, 16);
        row("GIF height from the logical screen", "photo.gif", Property::Height, 12);
        row("GIF comment extension", "photo.gif", Property::Comment, QStringLiteral("Drawn at the harbour"));
        row("GIF XMP title", "photo.gif", Property::Title, QStringLiteral("A GIF title"));
        row("GIF XMP creator", "photo.gif", Property::Author, QStringLiteral("Gina Graphic"));

        row("BMP width", "photo.bmp", Property::Width, 20);
        row("BMP height", "photo.bmp", Property::Height, 10);
        row("OS/2 BMP width from its 16-bit field", "os2.bmp", Property::Width, 14);
        row("OS/2 BMP height from its 16-bit field", "os2.bmp", Property::Height, 9);
        // A negative height in a BMP header means that the rows are stored from the top down. The
        // property is the size of the picture, so the sign must go: -7 is reported as 7.
        row("top-down BMP height is positive", "topdown.bmp", Property::Height, 7);
        row("top-down BMP width", "topdown.bmp", Property::Width, 12);

        row("TGA width", "photo.tga", Property::Width, 20);
        row("TGA height", "photo.tga", Property::Height, 10);
        row("TGA image ID as comment", "photo.tga", Property::Comment, QStringLiteral("Rendered by Velmora Paint"));

        row("ICO width of the largest entry, not the first or last", "photo.ico", Property::Width, 24);
        row("ICO height of the largest entry", "photo.ico", Property::Height, 24);
        row("CUR width", "photo.cur", Property::Width, 16);
        // An ICO entry has one byte each for width and height, with 0 for 256, so it cannot
        // express 512 x 384. Only the header of the PNG inside the entry can.
        row("ICO width of a PNG entry beyond 256, from its IHDR", "png.ico", Property::Width, 512);
        row("ICO height of a PNG entry beyond 256, from its IHDR", "png.ico", Property::Height, 384);

        row("PSD width", "photo.psd", Property::Width, 20);
        row("PSD EXIF model", "photo.psd", Property::Model, QStringLiteral("PS-3"));
        row("PSD XMP title", "photo.psd", Property::Title, QStringLiteral("A PSD title"));
        row("PSD IPTC keyword", "photo.psd", Property::Keywords, QStringLiteral("layered"));
        row("JPEG 2000 width", "photo.jp2", Property::Width, 20);
        row("JPEG 2000 height", "photo.jp2", Property::Height, 10);
        row("JPEG 2000 EXIF model", "photo.jp2", Property::Model, QStringLiteral("JP-2"));
        row("JPEG 2000 XMP title", "photo.jp2", Property::Title, QStringLiteral("A JPEG 2000 title"));

        // The size does not depend on exiv2 alone: when it turns the file down, the dimensions are
        // still taken from the JPEG's frame header.
        row("JPEG width from the frame header exiv2 refuses", "damaged.jpg", Property::Width, 40);
        row("JPEG height from the frame header exiv2 refuses", "damaged.jpg", Property::Height, 30);
    }

    // Each camera maker's raw container, read through exiv2: the maker's make
    // and model, and where the container has them the EXIF settings and the size.
    void testRawFiles_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        struct Raw {
            const char *file;
            const char *make;
            const char *model;
            int iso;
        };
        // These seven fixtures differ in maker, model and ISO only. The date, f-number and size
        // are the same in all, so they stand in the loop below and not in the table.
        const Raw tiffBased[] = {
            {"photo.cr2", "Canon", "Canon EOS 350D DIGITAL", 100},
            {"photo.nef", "NIKON CORPORATION", "NIKON D50", 200},
            {"photo.pef", "PENTAX Corporation", "PENTAX K10D", 400},
            {"photo.arw", "SONY", "DSLR-A100", 800},
            {"photo.sr2", "SONY", "DSC-R1", 160},
            {"photo.srw", "SAMSUNG", "NX10", 320},
            {"photo.orf", "OLYMPUS IMAGING CORP.", "E-410", 250},
        };
        // Seven rows for each of seven files, 49 in all. The suffix in capitals starts each name,
        // such as "CR2 maker", to keep the row names distinct.
        for (const Raw &raw : tiffBased) {
            const QByteArray prefix = QByteArray(raw.file).mid(6).toUpper() + ' ';
            row(prefix + "maker", raw.file, Property::Manufacturer, QString::fromLatin1(raw.make));
            row(prefix + "model", raw.file, Property::Model, QString::fromLatin1(raw.model));
            row(prefix + "ISO", raw.file, Property::PhotoISOSpeedRatings, raw.iso);
            // Expected as local clock time, since these files' dates come without a zone.
            row(prefix + "original date", raw.file, Property::PhotoDateTimeOriginal, localClock(2020, 2, 3, 4, 5, 6));
            row(prefix + "f-number", raw.file, Property::PhotoFNumber, 3.5);
            row(prefix + "width", raw.file, Property::Width, 8);
            row(prefix + "height", raw.file, Property::Height, 6);
        }
        // RW2 keeps the EXIF in its JPEG preview, the size in Panasonic's own tags.
        row("RW2 maker from the preview's EXIF", "photo.rw2", Property::Manufacturer, QStringLiteral("Panasonic"));
        row("RW2 model", "photo.rw2", Property::Model, QStringLiteral("DMC-FZ8"));
        row("RW2 ISO", "photo.rw2", Property::PhotoISOSpeedRatings, 125);
        row("RW2 original date", "photo.rw2", Property::PhotoDateTimeOriginal, localClock(2019, 6, 7, 8, 9, 10));
        row("RW2 width of the sensor", "photo.rw2", Property::Width, 8);
        // RAF likewise, with the size in the preview's pixel dimensions.
        row("RAF maker", "photo.raf", Property::Manufacturer, QStringLiteral("FUJIFILM"));
        row("RAF model", "photo.raf", Property::Model, QStringLiteral("FinePix S5Pro"));
        row("RAF ISO", "photo.raf", Property::PhotoISOSpeedRatings, 640);
        row("RAF f-number", "photo.raf", Property::PhotoFNumber, 4.0);
        // MRW keeps a big-endian TIFF in its TTW block.
        row("MRW maker", "photo.mrw", Property::Manufacturer, QStringLiteral("MINOLTA"));
        row("MRW model", "photo.mrw", Property::Model, QStringLiteral("DiMAGE A1"));
        row("MRW f-number", "photo.mrw", Property::PhotoFNumber, 5.6);
        row("MRW width", "photo.mrw", Property::Width, 8);
        // CRW is no TIFF at all: Canon's CIFF heaps.
        row("CRW maker, split from the make and model record", "photo.crw", Property::Manufacturer,
            QStringLiteral("Canon"));
        // The model keeps the maker's name at its front although the maker is reported separately:
        // splitting the record must not shorten it.
        row("CRW model", "photo.crw", Property::Model, QStringLiteral("Canon PowerShot G2"));
        row("CRW width from its image information", "photo.crw", Property::Width, 8);
        row("CRW height", "photo.crw", Property::Height, 6);
    }

    void testRawFiles()
    {
        QFETCH(QString, file);
        // The suffix alone decides which plug-in gets the file, by way of mimeTypeOf(). The SRW
        // fixture is therefore read as image/tiff and must still give Samsung's make and model.
        verifyPropertyRow(extract(fixture(file), mimeTypeOf(file)).properties());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        // exiv2 0.27 on its own finds neither the primary image's size nor the
        // EXIF and XMP items in these files: only libheif does.
        if (!m_heif && (file == QLatin1String("photo.heic") || file == QLatin1String("photo.avif"))) {
            QSKIP("built without libheif");
        }
        verifyPropertyRow(extract(fixture(file), mimeTypeOf(file)).properties());
    }

    // Properties a photo may hold several of, one value each.
    void testListValues_data()
    {
        QTest::addColumn<QString>("file");
        // The property travels through the table as a plain int and is cast back in
        // testListValues().
        QTest::addColumn<int>("property");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("XMP subject bag") << QStringLiteral("photo.jpg") << int(Property::Keywords)
                                         << QStringList{QStringLiteral("harbour"), QStringLiteral("fog")};
        QTest::newRow("repeated IPTC keywords in UTF-8")
            << QStringLiteral("localtime.jpg") << int(Property::Keywords)
            << QStringList{QStringLiteral("Silvester"), QStringLiteral("Köln")};
        QTest::newRow("no keywords") << QStringLiteral("photo.tif") << int(Property::Keywords) << QStringList();
        QTest::newRow("sidecar subjects") << QStringLiteral("sidecar.xmp") << int(Property::Keywords)
                                          << QStringList{QStringLiteral("river"), QStringLiteral("bridge")};
        QTest::newRow("sidecar creators")
            << QStringLiteral("sidecar.xmp") << int(Property::Author)
            << QStringList{QStringLiteral("Jana Fotografin"), QStringLiteral("Ole Assistent")};
        QTest::newRow("XMP dc:creator sequence") << QStringLiteral("xmp.jpg") << int(Property::Author)
                                                 << QStringList{QStringLiteral("Jana Fotografin"),
                                                                QStringLiteral("Ole Assistent")};
    }

    void testListValues()
    {
        QFETCH(QString, file);
        QFETCH(int, property);
        QFETCH(QStringList, expected);
        const SimpleExtractionResult result = extract(fixture(file), mimeTypeOf(file));
        QStringList actual;
        // Several values are several entries under one key, each a single QString. The type check
        // catches an extractor that puts the whole list into one entry, which toString() alone
        // would turn into something less clear.
        for (const QVariant &value : result.properties().values(Property::Property(property))) {
            QCOMPARE(value.userType(), int(QMetaType::QString));
            actual.append(value.toString());
        }
        // Both sides are sorted, so the test fixes which values there are and how often, but not
        // their order.
        actual.sort();
        expected.sort();
        QCOMPARE(actual, expected);
    }

    // The XMP toolkit parses a packet by recursion, one level per element: a deep
    // packet is refused before exiv2 hands it over, a shallow one still read;
    // likewise TIFF structures, whose IFDs exiv2 follows by recursion.
    void testDeepXmpIsRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        // False: the packet or structure must be refused. True: it must be read. Each kind of file
        // has a shallow row beside the deep one, so that refusing everything would not pass.
        QTest::addColumn<bool>("read");
        QTest::newRow("a packet nesting 200,000 elements") << pngWithXmp(200000) << false;
        QTest::newRow("a packet nesting 20 elements") << pngWithXmp(20) << true;
        QTest::newRow("a compressed iTXt packet nesting 1,000 elements")
            << pngWithXmp(1000, XmpChunk::CompressedInternational) << false;
        QTest::newRow("a compressed iTXt packet nesting 20 elements")
            << pngWithXmp(20, XmpChunk::CompressedInternational) << true;
        QTest::newRow("a raw XMP profile in zTXt nesting 1,000 elements")
            << pngWithXmp(1000, XmpChunk::CompressedRawProfile) << false;
        QTest::newRow("a raw XMP profile in zTXt nesting 20 elements")
            << pngWithXmp(20, XmpChunk::CompressedRawProfile) << true;
        QTest::newRow("a GIF packet nesting 200,000 elements") << gifWithXmp(200000) << false;
        QTest::newRow("a GIF packet nesting 20 elements") << gifWithXmp(20) << true;
        // Depth can be cheap: 200 sub-IFDs make a file of just 8 + 200 × 42 + 30 = 8438 bytes, so
        // the size of a file tells nothing about its nesting.
        QTest::newRow("a TIFF nesting 200 sub-IFDs") << tiffWithNestedSubIfds(200) << false;
        QTest::newRow("a CRW nesting 200,000 heaps") << crwWithNestedHeaps(200000) << false;
        QTest::newRow("a CRW nesting 3 heaps") << crwWithNestedHeaps(3) << true;
        QTest::newRow("a TIFF nesting 2 sub-IFDs") << tiffWithNestedSubIfds(2) << true;
    }

    void testDeepXmpIsRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, read);
        QString name = QStringLiteral("deep.png");
        QString mimetype = QStringLiteral("image/png");
        // The table holds only bytes, so name and type are found from the signature, with PNG as
        // the default. A CRW begins with "II" like a little-endian TIFF but has 0x1a and not '*'
        // as its third byte; it is recognised by "HEAPCCDR" at offset 6. A further format in the
        // table needs a branch here, or it is handed in as PNG.
        if (file.startsWith("II*")) {
            name = QStringLiteral("deep.tif");
            mimetype = QStringLiteral("image/tiff");
        } else if (file.startsWith("GIF")) {
            name = QStringLiteral("deep.gif");
            mimetype = QStringLiteral("image/gif");
        } else if (file.mid(6, 8) == "HEAPCCDR") {
            name = QStringLiteral("deep.crw");
            mimetype = QStringLiteral("image/x-canon-crw");
        }
        // The reading happens inside runBoundedOn(), which supplies the path of the file it is
        // given. The callback returns a description of what went wrong, and an empty string when
        // all is well.
        const QString failure =
            runBoundedOn(name, file, [&](const QString &path) { return checkRead(extract(path, mimetype), read); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A sidecar that holds no XMP packet, or one nesting too deep for the toolkit's
    // recursion, is refused with a warning; a shallow one is read.
    void testUnreadableSidecarsWarn_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("read");
        QTest::newRow("RDF of two resources, no XMP packet") << QByteArray(
            "<?xml version=\"1.0\"?><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Description rdf:about=\"http://example.org/a\">"
            "<dc:title>A</dc:title></rdf:Description><rdf:Description rdf:about=\"http://example.org/b\">"
            "<dc:title>B</dc:title></rdf:Description></rdf:RDF>")
                                                             << false;
        // The first 120 bytes end inside the opening tag of rdf:Description: the packet has begun,
        // but there is no complete description in it and none of its elements is closed.
        QTest::newRow("a packet cut short") << nestedXmp(3).left(120) << false;
        QTest::newRow("a packet nesting 200,000 elements") << nestedXmp(200000) << false;
        QTest::newRow("a packet nesting 20 elements") << nestedXmp(20) << true;
    }

    void testUnreadableSidecarsWarn()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, read);
        const QString failure = runBoundedOn(QStringLiteral("photo.jpg.xmp"), file, [&](const QString &path) {
            const SimpleExtractionResult result = extract(path, QStringLiteral("application/rdf+xml"));
            const QString unread = checkRead(result, read);
            // A file that is to be read must come without warnings, and one to be refused with at
            // least one: the second condition is true whenever the two disagree. The text returned
            // then is never empty, even if checkRead() found nothing to object to.
            if (!unread.isEmpty() || read != result.warnings().isEmpty()) {
                return unread + QStringLiteral(" warnings: ") + result.warnings().join(QLatin1Char('|'));
            }
            return QString();
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A GIF's comments, however many blocks they fill, give one comment of at most 64 KiB.
    void testGifCommentIsCapped()
    {
        QByteArray blocks;
        for (int i = 0; i < 1000; ++i) {
            // A comment extension with one sub-block: its length of 254 as a byte, 254 times the
            // same letter, and the zero that ends it. The letters go from a to z and start over,
            // so neighbouring blocks can be told apart.
            blocks += "\x21\xfe" + QByteArray(1, char(254)) + QByteArray(254, char('a' + i % 26)) + '\0';
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("talkative.gif"));
        QVERIFY(writeFile(path, gifScreen + blocks + ';'));
        const QString comment =
            extract(path, QStringLiteral("image/gif")).properties().value(Property::Comment).toString();
        // The blocks hold 254,000 characters. With the line break between blocks each counts for
        // 255, so 257 of them make 65,535 and the cap of 65,536 falls on the first character of
        // block 258.
        QCOMPARE(comment.size(), 64 * 1024);
        QVERIFY(
            comment.startsWith(QString(254, QLatin1Char('a')) + QLatin1Char('\n') + QString(254, QLatin1Char('b'))));
    }

    // A CRW's time stamp is the camera's clock time, whatever zone the reading
    // machine is in.
    void testCrwDateIsTheCameraClock_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("nine hours east") << QByteArray("Asia/Tokyo");
        QTest::newRow("five hours west") << QByteArray("America/New_York");
    }

    void testCrwDateIsTheCameraClock()
    {
        QFETCH(QByteArray, zone);
        const QByteArray saved = qgetenv("TZ");
        // qgetenv() gives an empty value both for an empty variable and for one that is not set,
        // so this is asked separately; restoring must not turn an unset TZ into an empty one,
        // which can mean another zone.
        const bool wasSet = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", zone);
        // The C library keeps the zone it has worked out; tzset() makes it read the changed
        // variable before the extraction converts any time.
        tzset();
        const SimpleExtractionResult result =
            extract(fixture(QStringLiteral("photo.crw")), QStringLiteral("image/x-canon-crw"));
        // Turned into text while the test zone is still in force. For a local time Qt::ISODate
        // writes no zone, whereas a UTC time would end in Z and one with an offset in that offset,
        // so the comparison also shows that no zone was attached.
        const QString clock =
            result.properties().value(Property::PhotoDateTimeOriginal).toDateTime().toString(Qt::ISODate);
        // Restored before the comparison, because QCOMPARE leaves the function when it fails and
        // the tests after it would then run in the wrong zone.
        if (wasSet) {
            qputenv("TZ", saved);
        } else {
            qunsetenv("TZ");
        }
        tzset();
        QCOMPARE(clock, QStringLiteral("2002-03-04T05:06:07"));
    }

    // Files of a served type whose header is no such thing get a warning and no
    // type; what can be read of a damaged structure is still read.
    void testHandMadeHeaders_data()
    {
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QByteArray>("file");
        // A width of 0 means that the file must be refused; the comment column is not looked at
        // then. For other rows an empty comment means that there must be none.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("comment");
        const QByteArray &screen = gifScreen;
        // Two comment extensions of 7 bytes each and the closing byte, 15 in all, given as a
        // length because each extension ends in a NUL.
        const QByteArray twoComments = screen + QByteArray("\x21\xfe\x03one\0\x21\xfe\x03two\0\x3b", 15);
        QTest::newRow("GIF comment blocks joined by lines")
            << QStringLiteral("image/gif") << twoComments << 5 << QStringLiteral("one\ntwo");
        // 18 bytes are the 13 of the screen and 5 of the first comment: its two marker bytes, the
        // length 3, and "on". The block promises three characters, and the two that are there are
        // kept.
        QTest::newRow("GIF cut inside a comment keeps its size")
            << QStringLiteral("image/gif") << twoComments.left(18) << 5 << QStringLiteral("on");
        QTest::newRow("GIF XMP extension without its trailer is ignored")
            << QStringLiteral("image/gif")
            << screen + QByteArray("\x21\xff\x0bXMP DataXMP<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">") << 5 << QString();
        QTest::newRow("GIF of no size") << QStringLiteral("image/gif") << QByteArray("GIF87a\0\0\0\0\0\0\0", 13) << 0
                                        << QString();
        // A top-down height of -2^31 has no positive counterpart.
        QTest::newRow("BMP of the most negative height") << QStringLiteral("image/bmp")
                                                         << QByteArray("BM") + QByteArray(12, '\0')
                + QByteArray::fromHex("280000000400000000000080") + QByteArray(28, '\0')
                                                         << 0 << QString();
        // The file has 22 bytes, a header of 6 and one entry of 16. The entry places its image at
        // offset 0x16 = 22, exactly where the file ends, so not a byte of it exists.
        QTest::newRow("ICO whose images lie beyond the file") << QStringLiteral("image/vnd.microsoft.icon")
                                                              << QByteArray::fromHex("000001000100"
                                                                                     "10100000010020006804000016000000")
                                                              << 0 << QString();
        // A 5x3 TGA of 24-bit pixels with the image ID given.
        const auto tga = [](const QByteArray &id) {
            // The first byte of a TGA is the length of the image ID, which comes right after the
            // header of 18 bytes. The 45 zero bytes are the pixels: 5 × 3 of them with 3 bytes
            // each. The ID must be shorter than 256 bytes to fit its length byte.
            return QByteArray(1, char(id.size())) + QByteArray::fromHex("0002000000000000000000050003001800") + id
                + QByteArray(45, '\0');
        };
        QTest::newRow("TGA image ID of text is the comment")
            << QStringLiteral("image/x-tga") << tga("Kite") << 5 << QStringLiteral("Kite");
        QTest::newRow("TGA image ID of binary data is no comment")
            << QStringLiteral("image/x-tga") << tga("\x01\x02\x03\x04") << 5 << QString();
        QTest::newRow("TGA of an unknown image type")
            << QStringLiteral("image/x-tga")
            << QByteArray::fromHex("00002a000000000000000000140a00001800") + QByteArray(60, '\0') << 0 << QString();
        // BigTIFF (magic 43, 64-bit offsets) is beyond exiv2 0.27.
        QTest::newRow("BigTIFF DNG") << QStringLiteral("image/x-adobe-dng")
                                     << QByteArray::fromHex("49492b00080000001000000000000000") + QByteArray(64, '\0')
                                     << 0 << QString();
    }

    void testHandMadeHeaders()
    {
        QFETCH(QString, mimetype);
        QFETCH(QByteArray, file);
        QFETCH(int, width);
        QFETCH(QString, comment);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The name has no suffix, so the plug-in has only the MIME type and the bytes to go by.
        const QString path = dir.filePath(QStringLiteral("made"));
        QVERIFY(writeFile(path, file));
        const SimpleExtractionResult result = extract(path, mimetype);
        const PropertyValueMap properties = result.properties();
        // A refused file must leave nothing behind, neither type nor property, and exactly one
        // warning. The test ends here, as the checks below are for files that can be read.
        if (width == 0) {
            QVERIFY(result.types().isEmpty());
            QVERIFY(properties.isEmpty());
            QCOMPARE(result.warnings().size(), 1);
            return;
        }
        QVERIFY(result.warnings().isEmpty());
        QCOMPARE(properties.value(Property::Width), QVariant(width));
        // A missing comment must be missing from the map altogether; an empty string stored under
        // the key would not pass.
        QCOMPARE(properties.value(Property::Comment), comment.isEmpty() ? QVariant() : QVariant(comment));
    }

    // Texts kept compressed (zTXt, iTXt with its flag set) are read like the others.
    void testCompressedPngText()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("packed.png"));
        // The zTXt header is keyword, terminator and compression method; that of iTXt has the
        // compression flag, the method and two empty texts after the terminator. The check mark is
        // given as its three UTF-8 bytes, so the test also shows that the inflated text is decoded
        // as UTF-8.
        QVERIFY(writeFile(
            path,
            pngWith(pngChunk("zTXt", QByteArray("Author\0\0", 8) + zlib("Zora Zipper"))
                    + pngChunk("iTXt", QByteArray("Comment\0\1\0\0\0", 12) + zlib("Packed with care \xe2\x9c\x93")))));
        const SimpleExtractionResult result = extract(path, QStringLiteral("image/png"));
        QCOMPARE(result.properties().value(Property::Author), QVariant(QStringLiteral("Zora Zipper")));
        QCOMPARE(result.properties().value(Property::Comment), QVariant(QStringLiteral("Packed with care \u2713")));
    }

    void testDamagedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        // The rows are made from the fixtures found, three for each, so a new fixture is tested in
        // its damaged forms without any change here.
        for (const QString &name : fixtureFiles()) {
            for (const char *damage : {"cut in half", "cut after 64 bytes", "garbage behind the magic bytes"}) {
                QTest::newRow(qPrintable(name + QLatin1String(", ") + QLatin1String(damage)))
                    << name << QString::fromLatin1(damage);
            }
        }
        QTest::newRow("empty JPEG") << QStringLiteral("photo.jpg") << QStringLiteral("empty");
        QTest::newRow("pure noise as HEIF") << QStringLiteral("photo.heic") << QStringLiteral("noise");
        QTest::newRow("pure noise as TIFF") << QStringLiteral("photo.tif") << QStringLiteral("noise");
        QTest::newRow("missing file") << QStringLiteral("photo.jpg") << QStringLiteral("missing");
        QTest::newRow("named pipe nobody writes to") << QStringLiteral("photo.heic") << QStringLiteral("pipe");
    }

    // Damaged copies give a partial or empty result of correctly typed values;
    // files with nothing readable give nothing at all.
    void testDamagedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray original = readFile(fixture(file));
        // A fixture that could not be read would give empty copies, and those would pass as files
        // without content.
        QVERIFY(!original.isEmpty());
        const QString copy = dir.filePath(QStringLiteral("damaged.") + QFileInfo(file).suffix());
        // Stays empty for "empty", where that is the point, and for "missing" and "pipe", where no
        // bytes are written.
        QByteArray bytes;
        if (damage == QLatin1String("cut in half")) {
            bytes = original.left(original.size() / 2);
        } else if (damage == QLatin1String("cut after 64 bytes")) {
            bytes = original.left(64);
        } else if (damage == QLatin1String("garbage behind the magic bytes")) {
            // The first 16 bytes still announce the format, so the parser is chosen and started
            // before it meets the noise. The length stays that of the original, which must have at
            // least 16 bytes.
            bytes = original.left(16) + garbage(original.size() - 16);
        } else if (damage == QLatin1String("noise")) {
            bytes = garbage(4096);
        }
        // Opening a pipe for reading blocks until someone opens it for writing, which never
        // happens here, so an extractor that simply opens its file would hang. For "missing"
        // nothing is created at all.
        if (damage == QLatin1String("pipe")) {
            QVERIFY(makeFifo(copy));
        } else if (damage != QLatin1String("missing")) {
            QVERIFY(writeFile(copy, bytes));
        }
        const SimpleExtractionResult result = extract(copy, mimeTypeOf(file));
        // Whatever a damaged copy still yields depends on where the damage fell, so the values are
        // not compared with anything; they must only have the type their property calls for.
        const QString failure = checkValueTypes(result.properties());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QStringList unreadable = {QStringLiteral("empty"), QStringLiteral("noise"), QStringLiteral("missing"),
                                        QStringLiteral("pipe")};
        // These four kinds have no readable header, so nothing may be reported. The cut and
        // garbled copies are exempt, as a size or a tag near the start of the file can survive.
        if (unreadable.contains(damage)) {
            QVERIFY(result.properties().isEmpty());
            QVERIFY(result.types().isEmpty());
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ImageExtractorTest)

#include "imageextractortest.moc"
