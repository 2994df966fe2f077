// Metadata and text of OpenDocument (packaged and flat XML) and Office Open XML files.
// Everything is read through a ZipPackage or straight from the file with fixed limits,
// so that a zip bomb or a hostile XML part costs bounded time and memory.

#include "officeextractor_mimetypes.h"
#include "boundedxmlreader.h"
#include "documentreport.h"
#include "zippackage.h"

#include "logging_p.h"

#include <velmora/extraction.h>

#include <QHash>
#include <QSet>

namespace Velmora
{
namespace
{
using Report = DocumentReport;
constexpr qint64 MetaDataLimit = DocumentReport::MetaDataLimit;
constexpr qint64 BodyInputLimit = DocumentReport::BodyInputLimit;
constexpr int TextLimit = DocumentReport::TextLimit;
// A cell holds at most 32767 characters in the applications that write these files.
constexpr int CellLimit = 32767;
// Shared strings kept for one workbook; cells referring past them give nothing.
constexpr int MaxSharedStrings = 1 << 20;

const QString OfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString MetaNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
const QString TextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString DrawNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString DcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString DcTermsNs = QStringLiteral("http://purl.org/dc/terms/");
const QString CorePropsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
const QString AppPropsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
const QString RelsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString DocRelsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString WordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString SheetNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString PresentationNs = QStringLiteral("http://schemas.openxmlformats.org/presentationml/2006/main");
const QString DrawingNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString CompatibilityNs = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");

QString key(const QString &ns, const QString &name)
{
    return ns + QLatin1Char('|') + name;
}

QString key(const QXmlStreamReader &xml)
{
    return key(xml.namespaceUri().toString(), xml.name().toString());
}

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

// How paragraphs and their text are marked up in one XML vocabulary.
struct ParagraphSyntax {
    QSet<QString> paragraphs;
    // Elements whose character data is text; empty means all character data in a paragraph.
    QSet<QString> texts;
    QSet<QString> lineBreaks;
    QSet<QString> tabs;
    // Subtrees that hold no body text (deleted changes, comments, duplicates).
    QSet<QString> skipped;
};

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

const ParagraphSyntax &wordSyntax()
{
    static const ParagraphSyntax syntax{
        {key(WordNs, QStringLiteral("p"))},
        {key(WordNs, QStringLiteral("t"))},
        {key(WordNs, QStringLiteral("br")), key(WordNs, QStringLiteral("cr"))},
        {key(WordNs, QStringLiteral("tab"))},
        {key(CompatibilityNs, QStringLiteral("Fallback"))},
    };
    return syntax;
}

const ParagraphSyntax &drawingSyntax()
{
    static const ParagraphSyntax syntax{
        {key(DrawingNs, QStringLiteral("p"))},
        {key(DrawingNs, QStringLiteral("t"))},
        {key(DrawingNs, QStringLiteral("br"))},
        {},
        {key(CompatibilityNs, QStringLiteral("Fallback"))},
    };
    return syntax;
}

// The paragraphs being read, innermost last: a paragraph nested in another one
// (a note, a text box) is reported on its own, before the rest of the outer one.
// Together they hold no more characters than the report may still deliver, so
// that nesting cannot multiply the text limit, and no repeat count or run of
// markup makes one grow past it.
class OpenParagraphs
{
public:
    explicit OpenParagraphs(const Report &report)
        : m_report(report)
    {
    }

    bool isEmpty() const
    {
        return m_open.isEmpty();
    }

    void open()
    {
        m_open.append(QString());
    }

    QString close()
    {
        const QString text = m_open.takeLast();
        m_held -= text.size();
        return text;
    }

    void append(QChar c, int count = 1)
    {
        const int room = qMin(count, this->room());
        if (room > 0) {
            m_open.last() += QString(room, c);
            m_held += room;
        }
    }

    void append(const QStringRef &text)
    {
        const QStringRef kept = text.left(qMax(0, room()));
        m_open.last() += kept;
        m_held += kept.size();
    }

    // Character data of OpenDocument paragraphs collapses white space runs to one space.
    void appendCollapsed(const QStringRef &text)
    {
        QString &target = m_open.last();
        for (const QChar c : text) {
            if (room() <= 0) {
                return;
            }
            const bool space = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
            if (!space) {
                target += c;
                ++m_held;
            } else if (!target.endsWith(QLatin1Char(' '))) {
                target += QLatin1Char(' ');
                ++m_held;
            }
        }
    }

private:
    int room() const
    {
        return m_report.textLeft() - m_held;
    }

    const Report &m_report;
    QList<QString> m_open;
    int m_held = 0;
};

// text:s stands for c spaces; the count is the file's to choose, the room is not.
void appendSpaces(OpenParagraphs &open, const QXmlStreamReader &xml)
{
    const QStringRef count = xml.attributes().value(TextNs, QStringLiteral("c"));
    open.append(QLatin1Char(' '), count.isEmpty() ? 1 : qBound(1, count.toInt(), 1000));
}

// Reports every paragraph of the element the reader is in (or of the whole
// document), in document order.
// Counts the pages (@p pages, when given) of the rest of the element the reader is in,
// without reading what they hold.
void countPages(BoundedXmlReader &reader, int depth, int *pages)
{
    while (pages && depth >= 0 && reader.readNext()) {
        if (reader.isStart(DrawNs, QStringLiteral("page")))
            ++*pages;
        depth += reader.xml().isStartElement() ? 1 : reader.xml().isEndElement() ? -1 : 0;
    }
}

// Reads the paragraphs of the element the reader is in; counts its draw:page elements
// into @p pages when given, also past the text limit, since an entry is read only once.
void readParagraphs(BoundedXmlReader &reader, const ParagraphSyntax &syntax, Report &report, int *pages = nullptr)
{
    const QXmlStreamReader &xml = reader.xml();
    OpenParagraphs open(report);
    int textDepth = 0;
    int depth = 0;
    while (report.wantsText() && reader.readNext()) {
        if (xml.isStartElement()) {
            ++depth;
            const QString name = key(xml);
            if (pages && name == key(DrawNs, QStringLiteral("page")))
                ++*pages;
            if (syntax.skipped.contains(name)) {
                reader.skipCurrentElement();
                --depth;
            } else if (syntax.paragraphs.contains(name)) {
                open.open();
            } else if (!open.isEmpty() && syntax.texts.contains(name)) {
                ++textDepth;
            } else if (!open.isEmpty() && syntax.lineBreaks.contains(name)) {
                open.append(QLatin1Char('\n'));
            } else if (!open.isEmpty() && syntax.tabs.contains(name)) {
                open.append(QLatin1Char('\t'));
            } else if (!open.isEmpty() && name == key(TextNs, QStringLiteral("s"))) {
                appendSpaces(open, xml);
            }
        } else if (xml.isEndElement()) {
            if (--depth < 0) {
                return;
            }
            const QString name = key(xml);
            if (syntax.paragraphs.contains(name) && !open.isEmpty()) {
                report.paragraph(open.close());
            } else if (syntax.texts.contains(name) && textDepth > 0) {
                --textDepth;
            }
        } else if (xml.isCharacters() && !open.isEmpty()) {
            if (syntax.texts.isEmpty()) {
                open.appendCollapsed(xml.text());
            } else if (textDepth > 0) {
                open.append(xml.text());
            }
        }
    }
    countPages(reader, depth, pages);
}

// --- OpenDocument ---------------------------------------------------------------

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

// Reads a part or flat document for office:meta and office:body, whichever the flags
// want, counting the body's pages into @p bodyPages when given. True when the
// metadata state a page count.
bool readOdfXml(BoundedXmlReader &reader, Report &report, int *bodyPages = nullptr)
{
    bool pages = false;
    while (reader.readNext()) {
        if (report.wantsMetaData() && reader.isStart(OfficeNs, QStringLiteral("meta"))) {
            pages = readOdfMeta(reader, report) || pages;
        } else if (report.wantsText() && reader.isStart(OfficeNs, QStringLiteral("body"))) {
            readParagraphs(reader, odfSyntax(), report, bodyPages);
        } else if (reader.xml().isStartElement() && !reader.isStart(OfficeNs, QStringLiteral("document"))
                   && !reader.isStart(OfficeNs, QStringLiteral("document-meta"))
                   && !reader.isStart(OfficeNs, QStringLiteral("document-content"))) {
            reader.skipCurrentElement();
        }
    }
    return pages;
}

// Impress states no page count in meta.xml: a presentation's pages are the
// draw:page elements of its body, counted without reading what they hold.
int countPresentationPages(const ZipPackage &package)
{
    static const QStringList containers = {QStringLiteral("document-content"), QStringLiteral("body"),
                                           QStringLiteral("presentation")};
    BoundedXmlReader reader(package.chunks(QStringLiteral("content.xml")), BodyInputLimit);
    int pages = 0;
    while (reader.readNext()) {
        const QXmlStreamReader &xml = reader.xml();
        if (!xml.isStartElement()) {
            continue;
        }
        if (reader.isStart(DrawNs, QStringLiteral("page"))) {
            ++pages;
        }
        if (xml.namespaceUri() != OfficeNs || !containers.contains(xml.name().toString())) {
            reader.skipCurrentElement();
        }
    }
    return pages;
}

void extractOdfPackage(const ZipPackage &package, const QString &mimeType, Report &report)
{
    const QString declared = QString::fromLatin1(package.read(QStringLiteral("mimetype"), 256)).trimmed();
    const Type::Type type = typeForMimeType(declared.isEmpty() ? mimeType : declared);
    report.addType(type);
    bool pagesStated = true;
    if (report.wantsMetaData()) {
        BoundedXmlReader meta(package.chunks(QStringLiteral("meta.xml")), MetaDataLimit);
        pagesStated = readOdfXml(meta, report);
    }
    // The package gives each entry once: the text pass counts the pages when there is one.
    const bool countPresentation = !pagesStated && type == Type::Presentation;
    if (report.wantsText()) {
        int pages = 0;
        BoundedXmlReader content(package.chunks(QStringLiteral("content.xml")), report.inputLeft());
        readOdfXml(content, report, countPresentation ? &pages : nullptr);
        report.consumed(content.bytesRead());
        if (countPresentation)
            report.addCount(Property::PageCount, QString::number(pages));
    } else if (countPresentation) {
        report.addCount(Property::PageCount, QString::number(countPresentationPages(package)));
    }
}

// A flat document declares its kind on the root element; nothing is reported for other XML.
// False when the file is no flat OpenDocument.
bool extractFlatOdf(const QString &path, Report &report)
{
    BoundedXmlReader reader(BoundedXmlReader::fileSource(path), BodyInputLimit);
    while (reader.readNext() && !reader.xml().isStartElement()) {
    }
    if (!reader.isStart(OfficeNs, QStringLiteral("document"))) {
        return false;
    }
    report.addType(typeForMimeType(reader.xml().attributes().value(OfficeNs, QStringLiteral("mimetype")).toString()));
    readOdfXml(reader, report);
    return true;
}

// --- Office Open XML ---------------------------------------------------------------

struct Relationship {
    QString id;
    QString type;
    QString target;
};

// The relationships of @p part (the package itself for an empty name), targets resolved.
QList<Relationship> readRelationships(const ZipPackage &package, const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    const QString relsPath = part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
    BoundedXmlReader reader(package.chunks(relsPath), MetaDataLimit);
    QList<Relationship> relationships;
    while (reader.readNext() && relationships.size() < 100000) {
        if (!reader.isStart(RelsNs, QStringLiteral("Relationship"))) {
            continue;
        }
        const QXmlStreamAttributes attributes = reader.xml().attributes();
        if (attributes.value(QStringLiteral("TargetMode")) == QLatin1String("External")) {
            continue;
        }
        relationships.append({attributes.value(QStringLiteral("Id")).toString(), attributes.value(QStringLiteral("Type")).toString(),
                              resolveEntryPath(part.isEmpty() ? QStringLiteral("/") : part, attributes.value(QStringLiteral("Target")).toString())});
    }
    return relationships;
}

// The target of the first relationship whose type ends in @p typeSuffix, or @p fallback.
QString relationshipTarget(const QList<Relationship> &relationships, const QString &typeSuffix, const QString &fallback)
{
    for (const Relationship &relationship : relationships) {
        if (relationship.type.endsWith(typeSuffix)) {
            return relationship.target;
        }
    }
    return fallback;
}

void readCoreProperties(const ZipPackage &package, const QString &part, Report &report)
{
    static const QHash<QString, Property::Property> simple = {
        {key(DcNs, QStringLiteral("title")), Property::Title},
        {key(DcNs, QStringLiteral("subject")), Property::Subject},
        {key(DcNs, QStringLiteral("description")), Property::Description},
        {key(DcNs, QStringLiteral("language")), Property::Language},
    };
    BoundedXmlReader reader(package.chunks(part), MetaDataLimit);
    while (reader.readNext()) {
        if (!reader.xml().isStartElement()) {
            continue;
        }
        const QString name = key(reader.xml());
        if (simple.contains(name)) {
            report.addString(simple.value(name), reader.readElementText());
        } else if (name == key(CorePropsNs, QStringLiteral("keywords"))) {
            report.addKeywords(reader.readElementText());
        } else if (name == key(DcNs, QStringLiteral("creator"))) {
            // Office joins several authors into one free-form text.
            const QStringList authors = ExtractorPlugin::contactsFromString(reader.readElementText());
            for (const QString &author : authors) {
                report.addString(Property::Author, author);
            }
        } else if (name == key(DcTermsNs, QStringLiteral("created"))) {
            report.addDate(Property::CreationDate, reader.readElementText());
        }
    }
}

void readAppProperties(const ZipPackage &package, const QString &part, Report &report)
{
    BoundedXmlReader reader(package.chunks(part), MetaDataLimit);
    while (reader.readNext()) {
        if (reader.isStart(AppPropsNs, QStringLiteral("Application"))) {
            report.addString(Property::Generator, reader.readElementText());
        } else if (reader.isStart(AppPropsNs, QStringLiteral("Pages"))
                   || reader.isStart(AppPropsNs, QStringLiteral("Slides"))) {
            // A presentation's pages are its slides.
            report.addCount(Property::PageCount, reader.readElementText());
        } else if (reader.isStart(AppPropsNs, QStringLiteral("Words"))) {
            report.addCount(Property::WordCount, reader.readElementText());
        } else if (reader.isStart(AppPropsNs, QStringLiteral("Lines"))) {
            report.addCount(Property::LineCount, reader.readElementText());
        }
    }
}

void readPartParagraphs(const ZipPackage &package, const QString &part, const ParagraphSyntax &syntax, Report &report)
{
    if (!report.wantsText()) {
        return;
    }
    BoundedXmlReader reader(package.chunks(part), report.inputLeft());
    readParagraphs(reader, syntax, report);
    report.consumed(reader.bytesRead());
}

// The parts that @p listPart lists with @p listElement (sheets, slides), in its
// order, each once; @p relationships are those of @p listPart.
QStringList orderedParts(const ZipPackage &package, const QList<Relationship> &relationships, const QString &listPart,
                         const QString &ns, const QString &listElement)
{
    QHash<QString, QString> targets;
    for (const Relationship &relationship : relationships) {
        targets.insert(relationship.id, relationship.target);
    }
    QStringList parts;
    QSet<QString> listed;
    BoundedXmlReader reader(package.chunks(listPart), MetaDataLimit);
    while (reader.readNext()) {
        if (reader.isStart(ns, listElement)) {
            const QString target = targets.value(reader.xml().attributes().value(DocRelsNs, QStringLiteral("id")).toString());
            if (!target.isEmpty() && !listed.contains(target)) {
                listed.insert(target);
                parts.append(target);
            }
        }
    }
    return parts;
}

// The shared strings of a workbook, as many as the input budget and the text limit allow.
QStringList readSharedStrings(const ZipPackage &package, const QString &part, Report &report)
{
    QStringList strings;
    qint64 characters = 0;
    BoundedXmlReader reader(package.chunks(part), report.inputLeft());
    while (characters < TextLimit && strings.size() < MaxSharedStrings && reader.readNext()) {
        if (reader.isStart(SheetNs, QStringLiteral("si"))) {
            QString text;
            while (reader.readNext() && !reader.isEnd(SheetNs, QStringLiteral("si"))) {
                if (reader.isStart(SheetNs, QStringLiteral("rPh"))) {
                    reader.skipCurrentElement(); // phonetic hints repeat the text
                } else if (reader.isStart(SheetNs, QStringLiteral("t"))) {
                    text += reader.readElementText(qMax(0, CellLimit - text.size()));
                }
            }
            characters += text.size();
            strings.append(text);
        }
    }
    report.consumed(reader.bytesRead());
    return strings;
}

// One paragraph per cell with a value, sheet by sheet, row by row.
void readSheet(const ZipPackage &package, const QString &part, const QStringList &sharedStrings, Report &report)
{
    BoundedXmlReader reader(package.chunks(part), report.inputLeft());
    while (report.wantsText() && reader.readNext()) {
        if (!reader.isStart(SheetNs, QStringLiteral("c"))) {
            continue;
        }
        const QString cellType = reader.xml().attributes().value(QStringLiteral("t")).toString();
        QString value;
        QString inlineText;
        while (reader.readNext() && !reader.isEnd(SheetNs, QStringLiteral("c"))) {
            if (reader.isStart(SheetNs, QStringLiteral("v"))) {
                value = reader.readElementText();
            } else if (reader.isStart(SheetNs, QStringLiteral("t"))) {
                inlineText += reader.readElementText(qMax(0, CellLimit - inlineText.size()));
            } else if (reader.isStart(SheetNs, QStringLiteral("f"))) {
                reader.skipCurrentElement();
            }
        }
        if (cellType == QLatin1String("s")) {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            report.paragraph(ok && index >= 0 && index < sharedStrings.size() ? sharedStrings.at(index) : QString());
        } else if (cellType == QLatin1String("inlineStr")) {
            report.paragraph(inlineText);
        } else if (cellType.isEmpty() || cellType == QLatin1String("n") || cellType == QLatin1String("str")) {
            report.paragraph(value);
        }
    }
    report.consumed(reader.bytesRead());
}

void readOoxmlText(const ZipPackage &package, const QString &mainPart, Type::Type type, Report &report)
{
    if (type == Type::Document) {
        readPartParagraphs(package, mainPart, wordSyntax(), report);
    } else if (type == Type::Presentation) {
        const QStringList slides = orderedParts(package, readRelationships(package, mainPart), mainPart, PresentationNs,
                                                QStringLiteral("sldId"));
        for (const QString &slide : slides) {
            readPartParagraphs(package, slide, drawingSyntax(), report);
        }
    } else {
        // Each part is read once: the workbook's relationships serve both lookups.
        const QList<Relationship> relationships = readRelationships(package, mainPart);
        const QString sharedStringsPart = relationshipTarget(relationships, QStringLiteral("/sharedStrings"), QString());
        const QStringList sharedStrings = readSharedStrings(package, sharedStringsPart, report);
        const QStringList sheets = orderedParts(package, relationships, mainPart, SheetNs, QStringLiteral("sheet"));
        for (const QString &sheet : sheets) {
            if (!report.wantsText()) {
                break;
            }
            readSheet(package, sheet, sharedStrings, report);
        }
    }
}

// False when the package holds none of the three kinds of document served here.
bool extractOoxmlPackage(const ZipPackage &package, Report &report)
{
    const QList<Relationship> relationships = readRelationships(package, QString());
    const QString mainPart = relationshipTarget(relationships, QStringLiteral("/officeDocument"), QString());
    Type::Type type = Type::Document;
    if (mainPart.startsWith(QLatin1String("xl/"))) {
        type = Type::Spreadsheet;
    } else if (mainPart.startsWith(QLatin1String("ppt/"))) {
        type = Type::Presentation;
    } else if (!mainPart.startsWith(QLatin1String("word/"))) {
        return false;
    }
    report.addType(type);
    if (report.wantsMetaData()) {
        readCoreProperties(package, relationshipTarget(relationships, QStringLiteral("/core-properties"), QStringLiteral("docProps/core.xml")), report);
        readAppProperties(package, relationshipTarget(relationships, QStringLiteral("/extended-properties"), QStringLiteral("docProps/app.xml")), report);
    }
    readOoxmlText(package, mainPart, type, report);
    return true;
}
}

class OfficeExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "officeextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit OfficeExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    // The kind of file is told by its content, not by the name it was given: a
    // package with "[Content_Types].xml" is Office Open XML, any other package is
    // taken for OpenDocument, and a file that is no zip for flat OpenDocument XML.
    void extract(ExtractionResult *result) override
    {
        Report report(result);
        const ZipPackage package(result->inputUrl());
        bool recognised = true;
        if (!package.isValid()) {
            recognised = extractFlatOdf(result->inputUrl(), report);
        } else if (package.contains(QStringLiteral("[Content_Types].xml"))) {
            recognised = extractOoxmlPackage(package, report);
        } else if (package.contains(QStringLiteral("content.xml")) || package.contains(QStringLiteral("meta.xml"))) {
            extractOdfPackage(package, result->inputMimetype(), report);
        } else {
            recognised = false;
        }
        if (!recognised) {
            qCWarning(VELMORA_LOG) << "Not a readable office document" << result->inputUrl() << result->inputMimetype();
            result->addWarning(QStringLiteral("Not a readable office document"));
        }
    }
};
}

#include "officeextractor.moc"
