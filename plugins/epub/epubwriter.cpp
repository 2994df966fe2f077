// The package metadata of EPUB books written into their package document;
// every other entry is copied as it was.

#include "epubwriting.h"

#include "logging_p.h"
#include "writtenvalues_p.h"

#include <velmora/writing.h>

#include "epubwriter_mimetypes.h"

namespace Velmora
{
/// Writes the package metadata of EPUB books.
class EpubWriter : public WriterPlugin, public WriterStatusInterface, public WritablePropertiesInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID FILE "epubwriter.json")
    Q_INTERFACES(Velmora::WriterPlugin Velmora::WriterStatusInterface Velmora::WritablePropertiesInterface)

public:
    explicit EpubWriter(QObject *parent = nullptr)
        : WriterPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    QList<Property::Property> writableProperties(const QString &mimetype) const override
    {
        return mimetypes().contains(mimetype) ? EpubWriting::writableProperties() : QList<Property::Property>();
    }

    void write(const WriteData &data) override
    {
        writeWithStatus(data);
    }

    WriteStatus writeWithStatus(const WriteData &data) override
    {
        const PropertyValueMap properties = data.properties();
        if (!EpubWriting::hasWritableProperties(properties))
            return WrittenValues::refusal(WriteStatus::NotSupported, QStringLiteral("nothing given can be stored in a book"));
        const WriteStatus status = PackageMetadataWriting::write(
            data, [&properties](const ZipPackage &package) { return EpubWriting::targetFor(package, properties); });
        if (!status.isOk())
            qCWarning(VELMORA_LOG) << "Writing failed" << data.inputUrl() << status.errorString();
        return status;
    }
};
}

#include "epubwriter.moc"
