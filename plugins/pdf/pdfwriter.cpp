// Document information written into PDF files. The document is rebuilt in
// memory and put in the place of the original in one step.

#include "pdfediting_p.h"

#include "filereplacement_p.h"
#include "readback_p.h"
#include "writerpluginbase_p.h"

#include "pdfwriter_mimetypes.h"

#include <exiv2/exiv2.hpp>

namespace Velmora
{
/// Writes the title, subject, authors, keywords and language of PDF documents.
class PdfWriter : public WriterPluginBase
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID FILE "pdfwriter.json")

public:
    explicit PdfWriter(QObject *parent = nullptr)
        : WriterPluginBase({VELMORA_PLUGIN_MIMETYPES}, PdfEditing::writableProperties(), {}, parent)
    {
        // exiv2's XMP parser sets up process-wide state; before any write, on the loading thread.
        Exiv2::XmpParser::initialize();
    }

protected:
    WriteStatus writeFile(const WriteData &data) override
    {
        const PropertyValueMap properties = data.properties();
        return FileReplacement::rewrite(data.inputUrl(), MaxRewrittenSize,
                                        [&properties](const QByteArray &original, QByteArray *edited) {
                                            return PdfEditing::edit(original, properties, edited);
                                        },
                                        ReadBack::checkFor(data));
    }
};
}

#include "pdfwriter.moc"
