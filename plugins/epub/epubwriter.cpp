// The package metadata of EPUB books written into their package document;
// every other entry is copied as it was.

#include "epubwriting.h"

#include <velmora/writing.h>

#include <QLoggingCategory>

namespace Velmora
{
namespace
{
Q_LOGGING_CATEGORY(EPUBWRITER_LOG, "ox.velmora", QtInfoMsg)
}

/// Writes the package metadata of EPUB books.
class EpubWriter : public WriterPlugin, public WriterStatusInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.ox.velmora.WriterPlugin" FILE "epubwriter.json")
    Q_INTERFACES(Velmora::WriterPlugin Velmora::WriterStatusInterface)

public:
    explicit EpubWriter(QObject *parent = nullptr)
        : WriterPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {QStringLiteral("application/epub+zip")};
    }

    void write(const WriteData &data) override
    {
        writeWithStatus(data);
    }

    WriteStatus writeWithStatus(const WriteData &data) override
    {
        const PropertyValueMap properties = data.properties();
        if (!EpubWriting::hasWritableProperties(properties))
            return WriteStatus(WriteStatus::NotSupported, QStringLiteral("nothing given can be stored in a book"));
        const WriteStatus status = PackageMetadataWriting::write(
            data, [&properties](const ZipPackage &package) { return EpubWriting::targetFor(package, properties); });
        if (!status.isOk())
            qCWarning(EPUBWRITER_LOG) << "Writing failed" << data.inputUrl() << status.errorString();
        return status;
    }
};
}

#include "epubwriter.moc"
