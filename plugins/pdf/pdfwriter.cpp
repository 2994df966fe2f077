// Document information written into PDF files. The document is rebuilt in
// memory and put in the place of the original in one step.

#include "pdfediting_p.h"

#include "filereplacement_p.h"
#include "logging_p.h"

#include "writtenvalues_p.h"

#include <velmora/writing.h>

#include "pdfwriter_mimetypes.h"

#include <exiv2/exiv2.hpp>

namespace Velmora
{
namespace
{
// A document is rebuilt in memory; beyond this it is refused rather than swapped out.
constexpr qint64 MaxDocumentSize = 512 * 1024 * 1024;
}

/// Writes the title, subject, authors, keywords and language of PDF documents.
class PdfWriter : public WriterPlugin, public WriterStatusInterface, public WritablePropertiesInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID FILE "pdfwriter.json")
    Q_INTERFACES(Velmora::WriterPlugin Velmora::WriterStatusInterface Velmora::WritablePropertiesInterface)

public:
    explicit PdfWriter(QObject *parent = nullptr)
        : WriterPlugin(parent)
    {
        // exiv2's XMP parser sets up process-wide state; before any write, on the loading thread.
        Exiv2::XmpParser::initialize();
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    QList<Property::Property> writableProperties(const QString &mimetype) const override
    {
        return mimetypes().contains(mimetype) ? PdfEditing::writableProperties() : QList<Property::Property>();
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
        if (!PdfEditing::hasWritableProperties(properties))
            return WrittenValues::refusal(WriteStatus::NotSupported, QStringLiteral("nothing given can be stored in a PDF document"));
        return FileReplacement::rewrite(data.inputUrl(), MaxDocumentSize,
                                        [&properties](const QByteArray &original, QByteArray *edited) {
                                            return PdfEditing::edit(original, properties, edited);
                                        });
    }
};
}

#include "pdfwriter.moc"
