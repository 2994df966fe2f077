// AbiWord documents: the metadata block (Dublin Core keys and AbiWord's own)
// and the text of the sections. The file is XML, or XML compressed with gzip
// (".abw.gz", ".zabw"); either way the reader takes at most the document
// report's body limit of XML, inflated as it is read.

#include "abiwordextractor_mimetypes.h"

#include "boundedxmlreader.h"
#include "documentreport.h"
#include "extractorinput_p.h"
#include "gzipsource.h"
#include "regularfile_p.h"
#include "xmlwalk.h"

#include <velmora/extraction.h>

#include <QLocale>

namespace Velmora
{
namespace
{
const QString AbiWordNamespace = QStringLiteral("http://www.abisource.com/awml.dtd");

bool isAbiWord(const QXmlStreamReader &xml, const char *name)
{
    return XmlWalk::isElement(xml, AbiWordNamespace, name);
}

// AbiWord writes its dates as the C library's ctime() does ("Tue Mar  5 14:30:00 2024"), in local time.
void addDate(DocumentReport *report, const QString &value)
{
    const QDateTime ctime = QLocale::c().toDateTime(value.simplified(), QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
    report->addDate(Property::CreationDate, ctime.isValid() ? ctime.toString(Qt::ISODate) : value);
}

// The <m key="..."> entries of the metadata block.
void readMetaData(BoundedXmlReader &reader, DocumentReport *report)
{
    static const struct {
        const char *key;
        Property::Property property;
    } keys[] = {
        {"dc.title", Property::Title},       {"dc.creator", Property::Author},
        {"dc.subject", Property::Subject},   {"dc.description", Property::Description},
        {"dc.language", Property::Language}, {"dc.publisher", Property::Publisher},
        {"dc.rights", Property::Copyright},
    };
    QString generator;
    QString version;
    const QXmlStreamReader &xml = reader.xml();
    while (reader.readNext() && !xml.isEndElement()) {
        if (!xml.isStartElement()) {
            continue;
        }
        if (!isAbiWord(xml, "m")) {
            reader.skipCurrentElement();
            continue;
        }
        const QString key = xml.attributes().value(QLatin1String("key")).toString();
        const QString value = reader.readElementText(DocumentReport::ValueLimit);
        if (key == QLatin1String("abiword.keywords")) {
            report->addKeywords(value);
        } else if (key == QLatin1String("dc.date")) {
            addDate(report, value);
        } else if (key == QLatin1String("abiword.generator")) {
            generator = value.trimmed();
        } else if (key == QLatin1String("abiword.appversion")) {
            version = value.trimmed();
        }
        for (const auto &entry : keys) {
            if (key == QLatin1String(entry.key)) {
                // A description may run over lines; the other values are one line.
                report->addString(entry.property, entry.property == Property::Description ? value : value.simplified());
            }
        }
    }
    // "AbiWord" and "3.0.5" are two entries.
    report->addString(Property::Generator,
                      version.isEmpty() || generator.isEmpty() ? generator : generator + QLatin1Char(' ') + version);
}

// The text of a section: a paragraph per <p>, its runs, fields and links joined.
// Tables, frames and notes hold paragraphs of their own, which are read the same way.
void readSection(BoundedXmlReader &reader, DocumentReport *report)
{
    const auto role = [](const QXmlStreamReader &xml) {
        if (isAbiWord(xml, "p")) {
            return XmlWalk::TextRole::Paragraph;
        }
        const bool lineBreak = isAbiWord(xml, "br") || isAbiWord(xml, "cbr") || isAbiWord(xml, "pbr");
        return lineBreak ? XmlWalk::TextRole::Break : XmlWalk::TextRole::Inline;
    };
    XmlWalk::readParagraphs(
        reader, role, [&](const QString &text) { report->paragraph(text); }, report->textLeft());
}

// False, after a warning, when the file is no AbiWord document.
bool readDocument(BoundedXmlReader &reader, ExtractionResult *result)
{
    const QXmlStreamReader &xml = reader.xml();
    if (!XmlWalk::toRoot(reader) || !isAbiWord(xml, "abiword")) {
        ExtractorInput::warn(result, "Not a readable AbiWord document");
        return false;
    }
    DocumentReport report(result);
    report.addType(Type::Document);
    XmlWalk::readChildren(reader, [&] {
        if (isAbiWord(xml, "metadata") && report.wantsMetaData()) {
            readMetaData(reader, &report);
        } else if (isAbiWord(xml, "section") && report.wantsText()) {
            readSection(reader, &report);
        } else {
            reader.skipCurrentElement(); // styles, lists, revisions, pictures' data
        }
    });
    return true;
}
}

class AbiWordExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "abiwordextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit AbiWordExtractor(QObject *parent = nullptr)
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
        std::shared_ptr<GzipStream> gzip;
        BoundedXmlReader reader(gzipOrPlainSource(result->inputUrl(), &gzip), DocumentReport::BodyInputLimit);
        // What came before the damage is kept.
        if (!readDocument(reader, result) || !gzip) {
            return;
        }
        gzip->readToEnd();
        if (gzip->isDamaged()) {
            ExtractorInput::warn(result, "The compressed document is damaged");
        }
    }
};
}

#include "abiwordextractor.moc"
