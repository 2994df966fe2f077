// Document properties written into OpenDocument and Office Open XML packages:
// only the metadata part is rebuilt, every other entry is copied as it was.

#include "officewriting.h"

#include "logging_p.h"
#include "writtenvalues_p.h"

#include <velmora/writing.h>

#include "officewriter_mimetypes.h"

namespace Velmora
{
/// Writes document properties into OpenDocument and Office Open XML packages.
class OfficeWriter : public WriterPlugin, public WriterStatusInterface, public WritablePropertiesInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID FILE "officewriter.json")
    Q_INTERFACES(Velmora::WriterPlugin Velmora::WriterStatusInterface Velmora::WritablePropertiesInterface)

public:
    explicit OfficeWriter(QObject *parent = nullptr)
        : WriterPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    QList<Property::Property> writableProperties(const QString &mimetype) const override
    {
        return mimetypes().contains(mimetype) ? OfficeWriting::writableProperties() : QList<Property::Property>();
    }

    void write(const WriteData &data) override
    {
        writeWithStatus(data);
    }

    WriteStatus writeWithStatus(const WriteData &data) override
    {
        const PropertyValueMap properties = data.properties();
        if (!OfficeWriting::hasWritableProperties(properties))
            return WrittenValues::refusal(WriteStatus::NotSupported, QStringLiteral("nothing given can be stored in a document"));
        const WriteStatus status = PackageMetadataWriting::write(
            data, [&properties](const ZipPackage &package) { return OfficeWriting::targetFor(package, properties); });
        if (!status.isOk())
            qCWarning(VELMORA_LOG) << "Writing failed" << data.inputUrl() << status.errorString();
        return status;
    }
};
}

#include "officewriter.moc"
