// Descriptive metadata written into photos through exiv2. The photo is edited
// in memory and the result put in the place of the original in one step, so
// that a failure at any point leaves the original as it was.

#include "imagemetadata_p.h"
#include "imagewriting_p.h"

#include "filereplacement_p.h"
#include "logging_p.h"

#include "writtenvalues_p.h"

#include <velmora/writing.h>

#include "imagewriter_mimetypes.h"

namespace Velmora
{
namespace
{
// A photo is rewritten in memory; beyond this it is refused rather than swapped out.
constexpr qint64 MaxImageSize = 512 * 1024 * 1024;
}

/// Writes titles, descriptions, authors, keywords, ratings, dates and places into photos.
class ImageWriter : public WriterPlugin, public WriterStatusInterface, public WritablePropertiesInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID FILE "imagewriter.json")
    Q_INTERFACES(Velmora::WriterPlugin Velmora::WriterStatusInterface Velmora::WritablePropertiesInterface)

public:
    explicit ImageWriter(QObject *parent = nullptr)
        : WriterPlugin(parent)
    {
        ImageMetadataReading::initializeExiv2();
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    QList<Property::Property> writableProperties(const QString &mimetype) const override
    {
        return mimetypes().contains(mimetype) ? ImageMetadataWriting::writableProperties() : QList<Property::Property>();
    }

    void write(const WriteData &data) override
    {
        writeWithStatus(data);
    }

    WriteStatus writeWithStatus(const WriteData &data) override
    {
        const WriteStatus status = writeFile(data);
        if (!status.isOk())
            qCWarning(VELMORA_LOG) << "Writing failed" << data.inputUrl() << status.errorString();
        return status;
    }

private:
    static WriteStatus writeFile(const WriteData &data)
    {
        const PropertyValueMap properties = data.properties();
        if (!ImageMetadataWriting::hasWritableProperties(properties))
            return WrittenValues::refusal(WriteStatus::NotSupported, QStringLiteral("nothing given can be stored in a photo"));
        const QString invalid = ImageMetadataWriting::invalidValue(properties);
        if (!invalid.isEmpty())
            return WrittenValues::refusal(WriteStatus::NotSupported, invalid);
        return FileReplacement::rewrite(data.inputUrl(), MaxImageSize,
                                        [&properties](const QByteArray &original, QByteArray *edited) {
                                            const QString reason =
                                                ImageMetadataWriting::writeMetadata(original, properties, edited);
                                            return reason.isEmpty() ? WriteStatus()
                                                                    : WrittenValues::refusal(WriteStatus::InvalidFile, reason);
                                        });
    }
};
}

#include "imagewriter.moc"
