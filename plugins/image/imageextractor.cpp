// Photo metadata: EXIF, GPS, XMP and IPTC through exiv2. HEIF and AVIF go to
// the HEIF extractor when libheif is there, so that this plug-in, loaded for
// every JPEG and PNG, never loads libheif and its decoders.

#include "imageextractor_mimetypes.h"
#include "imagemetadata_p.h"

namespace Velmora
{
namespace
{
using namespace ImageMetadataReading;

}

class ImageExtractor : public ExtractorPlugin
{
    Q_OBJECT
    // The JSON and VELMORA_PLUGIN_MIMETYPES come from one list in CMakeLists.txt.
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "imageextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit ImageExtractor(QObject *parent = nullptr)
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
        ImageMetadataReading::extract(result, readWithExiv2);
    }
};
}

#include "imageextractor.moc"
