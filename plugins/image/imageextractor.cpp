// Photo metadata: EXIF, GPS, XMP and IPTC through exiv2. HEIF and AVIF go to
// the HEIF extractor when libheif is there, so that this plug-in, loaded for
// every JPEG and PNG, never loads libheif and its decoders.

#include "imagemetadata_p.h"

namespace Velmora
{
namespace
{
using namespace ImageMetadataReading;

QStringList servedMimeTypes()
{
    QStringList types = {
        QStringLiteral("image/jpeg"),          QStringLiteral("image/png"),
        QStringLiteral("image/tiff"),          QStringLiteral("image/webp"),
        QStringLiteral("image/x-canon-cr2"),   QStringLiteral("image/x-canon-cr3"),
        QStringLiteral("image/x-nikon-nef"),   QStringLiteral("image/x-sony-arw"),
        QStringLiteral("image/x-adobe-dng"),   QStringLiteral("image/x-olympus-orf"),
        QStringLiteral("image/x-panasonic-rw2"),
    };
#ifndef VELMORA_HEIF_EXTRACTOR
    types += heifMimeTypes();
#endif
    return types;
}
}

class ImageExtractor : public ExtractorPlugin
{
    Q_OBJECT
    // The JSON lists what mimetypes() returns; moc sees the same definitions.
#ifdef VELMORA_HEIF_EXTRACTOR
    Q_PLUGIN_METADATA(IID "org.ox.velmora.ExtractorPlugin" FILE "imageextractor.json")
#else
    Q_PLUGIN_METADATA(IID "org.ox.velmora.ExtractorPlugin" FILE "imageextractor-withheif.json")
#endif
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit ImageExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
        initializeExiv2();
    }

    QStringList mimetypes() const override
    {
        return servedMimeTypes();
    }

    void extract(ExtractionResult *result) override
    {
        ImageMetadataReading::extract(result, readWithExiv2);
    }
};
}

#include "imageextractor.moc"
