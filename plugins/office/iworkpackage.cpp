// What an iWork package tells of its document. The 2009 format keeps the title,
// authors, keywords, comment and copyright in the metadata element of its index
// XML, then the content: the body text of a Pages document, the slides of a
// Keynote presentation, the sheets of a Numbers spreadsheet. The format in use
// since 2013 keeps its content as compressed protocol buffers ("Index/*.iwa"),
// which this reader does not parse: it gives its kind alone.
#include "gzipstream.h"
#include "officeformats.h"
#include "officetext.h"

#include <memory>

namespace Velmora
{
namespace Office
{
namespace
{
const QString SfNs = QStringLiteral("http://developer.apple.com/namespaces/sf");
const QString SfaNs = QStringLiteral("http://developer.apple.com/namespaces/sfa");
const QString KeynoteNs = QStringLiteral("http://developer.apple.com/namespaces/keynote2");
const QString NumbersNs = QStringLiteral("http://developer.apple.com/namespaces/ls");

// The index XML of each application of the 2009 format, as saved plain or compressed.
struct IndexPart {
    QString name;
    bool compressed;
};

const QList<IndexPart> &indexParts()
{
    static const QList<IndexPart> parts = {{QStringLiteral("index.xml"), false},
                                           {QStringLiteral("index.apxl"), false},
                                           {QStringLiteral("index.xml.gz"), true},
                                           {QStringLiteral("index.apxl.gz"), true}};
    return parts;
}

// The paragraphs of every text storage: the breaks of lines, pages, sections and
// columns all end a line, the paragraph's own break at its end included.
const ParagraphSyntax &iworkSyntax()
{
    static const ParagraphSyntax syntax{
        {key(SfNs, QStringLiteral("p"))},
        {},
        {key(SfNs, QStringLiteral("br")), key(SfNs, QStringLiteral("lnbr")), key(SfNs, QStringLiteral("pgbr")),
         key(SfNs, QStringLiteral("sectbr")), key(SfNs, QStringLiteral("layoutbr")),
         key(SfNs, QStringLiteral("contbr"))},
        {key(SfNs, QStringLiteral("tab"))},
        {},
    };
    return syntax;
}

// The kind of a package whose content does not tell it. Its name does when it
// ends as the applications name their files: the three share one magic number,
// by which the MIME database types a spreadsheet or a presentation saved since
// 2013 as a Pages document; else the MIME type.
Type::Type typeForNameOrMimeType(const QString &path, const QString &mimeType)
{
    if (path.endsWith(QLatin1String(".key"), Qt::CaseInsensitive)
        || (!path.endsWith(QLatin1String(".numbers"), Qt::CaseInsensitive)
            && mimeType == QLatin1String("application/vnd.apple.keynote"))) {
        return Type::Presentation;
    }
    if (path.endsWith(QLatin1String(".numbers"), Qt::CaseInsensitive)
        || mimeType == QLatin1String("application/vnd.apple.numbers")) {
        return Type::Spreadsheet;
    }
    return Type::Document;
}

// The root element names the application: Keynote and Numbers, else Pages.
Type::Type typeForRoot(const QXmlStreamReader &xml)
{
    if (xml.namespaceUri() == KeynoteNs) {
        return Type::Presentation;
    }
    return xml.namespaceUri() == NumbersNs ? Type::Spreadsheet : Type::Document;
}

// The strings of one metadata field: each a string element whose sfa:string holds it.
QStringList readStrings(BoundedXmlReader &reader)
{
    QStringList strings;
    int depth = 0;
    while (depth >= 0 && strings.size() < DocumentReport::ValueCountLimit && reader.readNext()) {
        if (reader.xml().isStartElement()) {
            ++depth;
            if (reader.xml().name() == QLatin1String("string")) {
                strings.append(reader.xml().attributes().value(SfaNs, QStringLiteral("string")).toString());
            }
        } else if (reader.xml().isEndElement()) {
            --depth;
        }
    }
    return strings;
}

void readMetadataField(BoundedXmlReader &reader, Report &report)
{
    const QStringView field = reader.xml().name();
    Property::Property property = Property::Empty;
    if (field == QLatin1String("title")) {
        property = Property::Title;
    } else if (field == QLatin1String("authors")) {
        property = Property::Author;
    } else if (field == QLatin1String("comment")) {
        property = Property::Description;
    } else if (field == QLatin1String("copyright")) {
        property = Property::Copyright;
    } else if (field != QLatin1String("keywords")) {
        reader.skipCurrentElement();
        return;
    }
    const QStringList strings = readStrings(reader);
    for (const QString &string : strings) {
        if (property == Property::Empty) {
            report.addKeywords(string);
        } else {
            report.addString(property, string);
        }
    }
}

// The slides of a Keynote presentation's slide list, their text when asked for;
// the number of slides, or -1 when the list is cut short.
int readSlides(BoundedXmlReader &reader, Report &report)
{
    int slides = 0;
    while (reader.readNext()) {
        if (reader.isEnd(KeynoteNs, QStringLiteral("slide-list"))) {
            return slides;
        }
        if (reader.isStart(KeynoteNs, QStringLiteral("slide"))) {
            ++slides;
            if (report.wantsText()) {
                readParagraphs(reader, iworkSyntax(), report);
            }
        }
    }
    return -1;
}

// The cells of a Numbers spreadsheet's sheets: each text and number a paragraph,
// and the paragraphs of a cell that holds formatted text.
void readSheets(BoundedXmlReader &reader, Report &report)
{
    while (report.wantsText() && reader.readNext() && !reader.isEnd(NumbersNs, QStringLiteral("workspace-array"))) {
        if (reader.isStart(SfNs, QStringLiteral("ct"))) {
            report.paragraph(reader.xml().attributes().value(SfaNs, QStringLiteral("s")).toString());
        } else if (reader.isStart(SfNs, QStringLiteral("n"))) {
            report.paragraph(reader.xml().attributes().value(SfNs, QStringLiteral("v")).toString());
        } else if (reader.isStart(SfNs, QStringLiteral("text-storage"))) {
            readParagraphs(reader, iworkSyntax(), report);
        }
    }
}

bool isBodyStorage(const BoundedXmlReader &reader)
{
    return reader.isStart(SfNs, QStringLiteral("text-storage"))
        && reader.xml().attributes().value(SfNs, QStringLiteral("kind")) == QLatin1String("body");
}

// What is still to be read of an index after its root.
struct IndexState {
    Type::Type type;
    bool metadataRead = false;
    bool contentRead = false;

    bool wantsMore(const Report &report) const
    {
        // A presentation's slide count is metadata too.
        const bool countLeft = type == Type::Presentation && !contentRead && report.wantsMetaData();
        return (!metadataRead && report.wantsMetaData()) || countLeft || (!contentRead && report.wantsText());
    }
};

// The content element of the kind of document, read when it starts.
bool readContent(BoundedXmlReader &reader, IndexState &state, Report &report)
{
    if (state.type == Type::Presentation && reader.isStart(KeynoteNs, QStringLiteral("slide-list"))) {
        const int slides = readSlides(reader, report);
        if (slides >= 0 && report.wantsMetaData()) {
            report.addCount(Property::PageCount, QString::number(slides));
        }
        return true;
    }
    if (state.type == Type::Spreadsheet && reader.isStart(NumbersNs, QStringLiteral("workspace-array"))) {
        readSheets(reader, report);
        return true;
    }
    if (state.type == Type::Document && isBodyStorage(reader)) {
        if (report.wantsText()) {
            readParagraphs(reader, iworkSyntax(), report);
        }
        return true;
    }
    return false;
}

// The document's kind from its root element, the fields of its first metadata
// element, which comes before the content, and the content; the rest of the
// index is not read.
void readIndex(const ZipPackage &package, const IndexPart &part, Type::Type fallback, Report &report)
{
    BoundedXmlReader::Source source = package.chunks(part.name);
    if (part.compressed) {
        auto gzip = std::make_shared<GzipStream>(std::move(source));
        source = [gzip](qint64 maxBytes) { return gzip->read(maxBytes); };
    }
    BoundedXmlReader reader(std::move(source), report.inputLeft());
    while (reader.readNext() && !reader.xml().isStartElement()) { }
    if (!reader.xml().isStartElement()) {
        report.addType(fallback);
        return;
    }
    IndexState state{typeForRoot(reader.xml())};
    report.addType(state.type);
    while (state.wantsMore(report) && reader.readNext()) {
        if (!reader.xml().isStartElement()) {
            continue;
        }
        if (!state.metadataRead && reader.xml().name() == QLatin1String("metadata")) {
            state.metadataRead = true;
            // Each field is read to its end: the next end element closes the metadata.
            while (reader.readNext() && !reader.xml().isEndElement()) {
                if (reader.xml().isStartElement() && report.wantsMetaData()) {
                    readMetadataField(reader, report);
                } else if (reader.xml().isStartElement()) {
                    reader.skipCurrentElement();
                }
            }
        } else if (!state.contentRead) {
            state.contentRead = readContent(reader, state, report);
        }
    }
    report.consumed(reader.bytesRead());
}
}

bool isIworkPackage(const ZipPackage &package)
{
    for (const IndexPart &part : indexParts()) {
        if (package.contains(part.name)) {
            return true;
        }
    }
    return package.contains(QStringLiteral("Index/Document.iwa"));
}

void extractIworkPackage(const ZipPackage &package, const QString &path, const QString &mimeType, Report &report)
{
    const Type::Type fallback = typeForNameOrMimeType(path, mimeType);
    for (const IndexPart &part : indexParts()) {
        if (package.contains(part.name)) {
            readIndex(package, part, fallback, report);
            return;
        }
    }
    report.addType(fallback);
}
}
}
