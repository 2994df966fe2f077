// AbiWord documents: the metadata block (Dublin Core keys and AbiWord's own)
// and the text of the sections. The file is XML, or XML compressed with gzip
// (".abw.gz", ".zabw"); either way the reader takes at most the document
// report's body limit of XML, inflated as it is read.

#include "abiwordextractor_mimetypes.h"

#include "boundedxmlreader.h"
#include "documentreport.h"
#include "extractorinput_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

#include <QLocale>

#include <zlib.h>

#include <memory>

namespace Velmora
{
namespace
{
const QString AbiWordNamespace = QStringLiteral("http://www.abisource.com/awml.dtd");

// Successive pieces of a gzip stream's inflated bytes; empty at its end or on damage.
class GzipSource
{
public:
    explicit GzipSource(BoundedXmlReader::Source compressed)
        : m_compressed(std::move(compressed))
    {
        // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream.
        m_ready = inflateInit2(&m_stream, 16 + MAX_WBITS) == Z_OK;
    }

    ~GzipSource()
    {
        if (m_ready) {
            inflateEnd(&m_stream);
        }
    }

    GzipSource(const GzipSource &) = delete;
    GzipSource &operator=(const GzipSource &) = delete;

    QByteArray read(qint64 maxBytes)
    {
        QByteArray out(int(qBound(qint64(1), maxBytes, qint64(1) << 20)), Qt::Uninitialized);
        m_stream.next_out = reinterpret_cast<Bytef *>(out.data());
        m_stream.avail_out = uInt(out.size());
        while (m_ready && !m_ended && m_stream.avail_out > 0) {
            if (m_stream.avail_in == 0 && !refill()) {
                break;
            }
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            m_ended = status != Z_OK;
        }
        out.truncate(out.size() - int(m_stream.avail_out));
        return out;
    }

private:
    bool refill()
    {
        m_input = m_compressed(64 * 1024);
        m_stream.next_in = reinterpret_cast<Bytef *>(m_input.data());
        m_stream.avail_in = uInt(m_input.size());
        return !m_input.isEmpty();
    }

    BoundedXmlReader::Source m_compressed;
    QByteArray m_input;
    z_stream m_stream = {};
    bool m_ready = false;
    bool m_ended = false;
};

// The document's XML: the file itself, or what its gzip stream inflates to.
BoundedXmlReader::Source documentSource(const QString &path)
{
    const QByteArray magic = RegularFile::readHead(path, 2);
    BoundedXmlReader::Source file = BoundedXmlReader::fileSource(path);
    if (!file || magic != QByteArray("\x1f\x8b", 2)) {
        return file;
    }
    auto gzip = std::make_shared<GzipSource>(std::move(file));
    return [gzip](qint64 maxBytes) { return gzip->read(maxBytes); };
}

bool isAbiWord(const QXmlStreamReader &xml, const char *name)
{
    return xml.name() == QLatin1String(name)
        && (xml.namespaceUri() == AbiWordNamespace || xml.namespaceUri().isEmpty());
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
    const QXmlStreamReader &xml = reader.xml();
    QString paragraph;
    int depth = 1;
    while (depth > 0 && reader.readNext()) {
        if (xml.isStartElement()) {
            ++depth;
            if (isAbiWord(xml, "p")) {
                report->paragraph(paragraph);
                paragraph.clear();
            } else if (isAbiWord(xml, "br") || isAbiWord(xml, "cbr") || isAbiWord(xml, "pbr")) {
                paragraph += QLatin1Char(' ');
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (isAbiWord(xml, "p")) {
                report->paragraph(paragraph);
                paragraph.clear();
            }
        } else if (xml.isCharacters() && report->wantsText() && paragraph.size() < report->textLeft()) {
            paragraph += xml.text();
        }
    }
    report->paragraph(paragraph);
}

void readDocument(BoundedXmlReader &reader, ExtractionResult *result)
{
    const QXmlStreamReader &xml = reader.xml();
    while (reader.readNext() && !xml.isStartElement()) { }
    if (!xml.isStartElement() || !isAbiWord(xml, "abiword")) {
        ExtractorInput::warn(result, "Not a readable AbiWord document");
        return;
    }
    DocumentReport report(result);
    report.addType(Type::Document);
    while (reader.readNext() && !xml.isEndElement()) {
        if (!xml.isStartElement()) {
            continue;
        }
        if (isAbiWord(xml, "metadata") && report.wantsMetaData()) {
            readMetaData(reader, &report);
        } else if (isAbiWord(xml, "section") && report.wantsText()) {
            readSection(reader, &report);
        } else {
            reader.skipCurrentElement(); // styles, lists, revisions, pictures' data
        }
    }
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
        BoundedXmlReader reader(documentSource(result->inputUrl()), DocumentReport::BodyInputLimit);
        readDocument(reader, result);
    }
};
}

#include "abiwordextractor.moc"
