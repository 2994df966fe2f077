// Descriptive metadata written into photos through exiv2. The photo is edited
// in memory and the result put in the place of the original in one step, so
// that a failure at any point leaves the original as it was.

#include "imagemetadata_p.h"
#include "imagewriting_p.h"

#include "filereplacement_p.h"
#include "readback_p.h"
#include "writerpluginbase_p.h"
#include "writtenvalues_p.h"

#include "imagewriter_mimetypes.h"

namespace Velmora
{
/// Writes titles, descriptions, authors, keywords, ratings, dates and places into photos.
class ImageWriter : public WriterPluginBase
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID FILE "imagewriter.json")

public:
    explicit ImageWriter(QObject *parent = nullptr)
        : WriterPluginBase({VELMORA_PLUGIN_MIMETYPES}, ImageMetadataWriting::writableProperties(), {}, parent)
    {
        ImageMetadataReading::initializeExiv2();
    }

protected:
    WriteStatus writeFile(const WriteData &data) override
    {
        const PropertyValueMap properties = data.properties();
        const QString invalid = ImageMetadataWriting::invalidValue(properties);
        if (!invalid.isEmpty())
            return WrittenValues::refusal(WriteStatus::NotSupported, invalid);
        return FileReplacement::rewrite(data.inputUrl(), MaxRewrittenSize,
                                        [&properties](const QByteArray &original, QByteArray *edited) {
                                            const QString reason =
                                                ImageMetadataWriting::writeMetadata(original, properties, edited);
                                            return reason.isEmpty() ? WriteStatus()
                                                                    : WrittenValues::refusal(WriteStatus::InvalidFile, reason);
                                        },
                                        ReadBack::checkFor(data));
    }
};
}

#include "imagewriter.moc"
