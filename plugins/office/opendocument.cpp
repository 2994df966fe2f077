// Metadata and text of OpenDocument files, packaged and flat XML.
#include "officeformats.h"
#include "officetext.h"

#include <velmora/extraction.h>

#include <QHash>

namespace Velmora
{
namespace Office
{
namespace
{
const QString MetaNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0");

Type::Type typeForMimeType(const QString &mimeType)
{
    if (mimeType.contains(QLatin1String("spreadsheet")) || mimeType.contains(QLatin1String("ms-excel"))) {
        return Type::Spreadsheet;
    }
    if (mimeType.contains(QLatin1String("presentation")) || mimeType.contains(QLatin1String("ms-powerpoint"))) {
        return Type::Presentation;
    }
    return Type::Document;
}

const ParagraphSyntax &odfSyntax()
{
    static const ParagraphSyntax syntax{
        {key(TextNs, QStringLiteral("p")), key(TextNs, QStringLiteral("h"))},
        {},
        {key(TextNs, QStringLiteral("line-break"))},
        {key(TextNs, QStringLiteral("tab"))},
        {key(TextNs, QStringLiteral("tracked-changes")), key(OfficeNs, QStringLiteral("annotation")),
         key(TextNs, QStringLiteral("note-citation"))},
    };
    return syntax;
}

// True when the statistics state a page count.
bool readOdfStatistics(const QXmlStreamReader &xml, Report &report)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const bool pages = attributes.hasAttribute(MetaNs, QStringLiteral("page-count"));
    if (pages) {
        report.addCount(Property::PageCount, attributes.value(MetaNs, QStringLiteral("page-count")).toString());
    }
    if (attributes.hasAttribute(MetaNs, QStringLiteral("word-count"))) {
        report.addCount(Property::WordCount, attributes.value(MetaNs, QStringLiteral("word-count")).toString());
    }
    return pages;
}

// Reads the children of office:meta, the reader being on its start. True when
// they state a page count.
bool readOdfMeta(BoundedXmlReader &reader, Report &report)
{
    bool pages = false;
    static const QHash<QString, Property::Property> simple = {
        {key(DcNs, QStringLiteral("title")), Property::Title},
        {key(DcNs, QStringLiteral("subject")), Property::Subject},
        {key(DcNs, QStringLiteral("description")), Property::Description},
        {key(DcNs, QStringLiteral("language")), Property::Language},
        {key(MetaNs, QStringLiteral("generator")), Property::Generator},
    };
    QString initialCreator;
    QString creator;
    const QXmlStreamReader &xml = reader.xml();
    while (reader.readNext() && !reader.isEnd(OfficeNs, QStringLiteral("meta"))) {
        if (!xml.isStartElement()) {
            continue;
        }
        const QString name = key(xml);
        if (simple.contains(name)) {
            report.addString(simple.value(name), reader.readElementText());
        } else if (name == key(MetaNs, QStringLiteral("keyword"))) {
            report.addKeywords(reader.readElementText());
        } else if (name == key(MetaNs, QStringLiteral("initial-creator"))) {
            initialCreator = reader.readElementText();
        } else if (name == key(DcNs, QStringLiteral("creator"))) {
            creator = reader.readElementText();
        } else if (name == key(MetaNs, QStringLiteral("creation-date"))) {
            report.addDate(Property::CreationDate, reader.readElementText());
        } else if (name == key(MetaNs, QStringLiteral("document-statistic"))) {
            pages = readOdfStatistics(xml, report) || pages;
        }
    }
    // dc:creator names whoever saved last; the author is the initial creator when known.
    report.addString(Property::Author, initialCreator.trimmed().isEmpty() ? creator : initialCreator);
    return pages;
}

// Reads a part or flat document: office:meta when metadata is asked for, office:body
// when text is, or when @p bodyPages is given to count its pages into. True when the
// metadata state a page count.
bool readOdfXml(BoundedXmlReader &reader, Report &report, int *bodyPages = nullptr)
{
    bool pages = false;
    while (reader.readNext()) {
        if (report.wantsMetaData() && reader.isStart(OfficeNs, QStringLiteral("meta"))) {
            pages = readOdfMeta(reader, report) || pages;
        } else if ((report.wantsText() || bodyPages) && reader.isStart(OfficeNs, QStringLiteral("body"))) {
            readParagraphs(reader, odfSyntax(), report, bodyPages);
        } else if (reader.xml().isStartElement() && !reader.isStart(OfficeNs, QStringLiteral("document"))
                   && !reader.isStart(OfficeNs, QStringLiteral("document-meta"))
                   && !reader.isStart(OfficeNs, QStringLiteral("document-content"))) {
            reader.skipCurrentElement();
        }
    }
    return pages;
}

// Both forms of a document are read here: a package keeps its metadata in a part of
// its own (@p meta), a flat document in the one file that holds its body too (@p meta
// empty, @p content that file). The content is read once, and only when it holds
// something asked for; what it inflated is charged to the file's budget.
void readOdf(Type::Type type, const BoundedXmlReader::Source &meta, BoundedXmlReader &content, Report &report)
{
    report.addType(type);
    bool pagesStated = false;
    if (meta && report.wantsMetaData()) {
        BoundedXmlReader metaReader(meta, MetaDataLimit);
        pagesStated = readOdfXml(metaReader, report);
    }
    // Impress states no page count in its statistics: a presentation's pages are the
    // draw:page elements of its body, counted without reading what they hold.
    const bool countPages = !pagesStated && type == Type::Presentation && report.wantsMetaData();
    const bool metaInContent = !meta && report.wantsMetaData();
    if (!report.wantsText() && !countPages && !metaInContent) {
        return;
    }
    int pages = 0;
    pagesStated = readOdfXml(content, report, countPages ? &pages : nullptr) || pagesStated;
    report.consumed(content.bytesRead());
    if (countPages && !pagesStated) {
        report.addCount(Property::PageCount, QString::number(pages));
    }
}
}

void extractOdfPackage(const ZipPackage &package, const QString &mimeType, Report &report)
{
    const QString declared = QString::fromLatin1(package.read(QStringLiteral("mimetype"), 256)).trimmed();
    BoundedXmlReader content(package.chunks(QStringLiteral("content.xml")), report.inputLeft());
    readOdf(typeForMimeType(declared.isEmpty() ? mimeType : declared), package.chunks(QStringLiteral("meta.xml")),
            content, report);
}

// A flat document declares its kind on the root element; nothing is reported for other XML.
// False when the file is no flat OpenDocument.
bool extractFlatOdf(const QString &path, Report &report)
{
    BoundedXmlReader reader(BoundedXmlReader::fileSource(path), report.inputLeft());
    while (reader.readNext() && !reader.xml().isStartElement()) {
    }
    if (!reader.isStart(OfficeNs, QStringLiteral("document"))) {
        return false;
    }
    const QString declared = reader.xml().attributes().value(OfficeNs, QStringLiteral("mimetype")).toString();
    readOdf(typeForMimeType(declared), BoundedXmlReader::Source(), reader, report);
    return true;
}
}
}
