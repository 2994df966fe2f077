// HEIF, HEIC and AVIF: libheif opens the container (its box parsing is
// sturdier than exiv2 0.27's) and hands the EXIF and XMP items to exiv2. A
// plug-in of its own, so that only these files load libheif.

#include "heifextractor_mimetypes.h"
#include "imagemetadata_p.h"

#include "regularfile_p.h"

#include <libheif/heif.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

/**
 * The file as libheif reads it: through the descriptor of the regular file the
 * name led to when it was opened, by position (pread), so that neither a
 * rename nor a FIFO put in its place meanwhile changes what is read.
 */
class DescriptorReader
{
public:
    explicit DescriptorReader(const QString &path)
        : m_fd(RegularFile::open(path))
    {
        struct stat status;
        m_size = m_fd >= 0 && ::fstat(m_fd, &status) == 0 ? qint64(status.st_size) : -1;
    }
    ~DescriptorReader()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    DescriptorReader(const DescriptorReader &) = delete;
    DescriptorReader &operator=(const DescriptorReader &) = delete;

    bool isOpen() const
    {
        return m_size >= 0;
    }

    static const heif_reader *callbacks()
    {
        static const heif_reader reader = {1, position, read, seek, waitForFileSize};
        return &reader;
    }

private:
    static int64_t position(void *self)
    {
        return static_cast<DescriptorReader *>(self)->m_position;
    }

    // 0 when all @p size bytes were read; a file that shrank meanwhile fails here.
    static int read(void *data, size_t size, void *self)
    {
        auto *reader = static_cast<DescriptorReader *>(self);
        auto *out = static_cast<char *>(data);
        while (size > 0) {
            const ssize_t got = ::pread(reader->m_fd, out, size, off_t(reader->m_position));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return 1;
            }
            out += got;
            size -= size_t(got);
            reader->m_position += got;
        }
        return 0;
    }

    static int seek(int64_t position, void *self)
    {
        auto *reader = static_cast<DescriptorReader *>(self);
        if (position < 0 || position > reader->m_size) {
            return 1;
        }
        reader->m_position = position;
        return 0;
    }

    static heif_reader_grow_status waitForFileSize(int64_t targetSize, void *self)
    {
        return targetSize <= static_cast<DescriptorReader *>(self)->m_size ? heif_reader_grow_status_size_reached
                                                                           : heif_reader_grow_status_size_beyond_eof;
    }

    int m_fd;
    qint64 m_size = -1;
    qint64 m_position = 0;
};

// libheif parses the box structure and reads only the metadata items asked for.
bool readWithLibheif(const QString &path, ImageMetadata &md)
{
    DescriptorReader file(path);
    HeifContext context(heif_context_alloc(), heif_context_free);
    if (!file.isOpen() || !context
        || heif_context_read_from_reader(context.get(), DescriptorReader::callbacks(), &file, nullptr).code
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
