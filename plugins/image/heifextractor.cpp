// HEIF, HEIC and AVIF: libheif opens the container (its box parsing is
// sturdier than exiv2 0.27's) and hands the EXIF and XMP items to exiv2. A
// plug-in of its own, so that only these files load libheif.

#include "heifextractor_mimetypes.h"
#include "imagemetadata_p.h"

#include <QFile>

#include <libheif/heif.h>

#include <memory>
#include <vector>

namespace Velmora
{
namespace
{
using namespace ImageMetadataReading;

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
            if (xmpWithinLimits(reinterpret_cast<const char *>(data.data()), data.size())) {
                Exiv2::XmpParser::decode(md.xmp, std::string(data.begin(), data.end()));
            }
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

// What libheif cannot open, exiv2 may still read.
bool readHeif(const QString &path, ImageMetadata &md)
{
    if (readWithLibheif(path, md)) {
        return true;
    }
    md = ImageMetadata();
    return readWithExiv2(path, md);
}
}

class HeifExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "heifextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit HeifExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
        initializeExiv2();
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        ImageMetadataReading::extract(result, readHeif);
    }
};
}

#include "heifextractor.moc"
