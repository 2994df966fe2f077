// XML documents: the metadata and text of the dialects in xmldialect.cpp (feeds,
// DocBook, outlines, ...), and the character data of any other XML. A file may
// be compressed with gzip (Dia's diagrams are); either way at most the document
// report's body limit of XML is read, inflated as it is read.

#include "xmlextractor_mimetypes.h"

#include "boundedxmlreader.h"
#include "documentreport.h"
#include "gzipsource.h"
#include "regularfile_p.h"
#include "xmldocument.h"

#include <velmora/extraction.h>

namespace Velmora
{
class XmlExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "xmlextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit XmlExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        if (!(result->inputFlags() & (ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText))
            || !RegularFile::isRegular(result->inputUrl())) {
            return;
        }
        BoundedXmlReader reader(gzipOrPlainSource(result->inputUrl()), DocumentReport::BodyInputLimit);
        readXmlDocument(reader, DocumentReport::BodyInputLimit, result);
    }
};
}

#include "xmlextractor.moc"
