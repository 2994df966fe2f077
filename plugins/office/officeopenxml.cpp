// Metadata and text of Office Open XML files and Visio drawings; the way into XPS.
#include "officeformats.h"
#include "officetext.h"

#include <velmora/extraction.h>

#include <QHash>
#include <QSet>

#include <functional>

namespace Velmora
{
namespace Office
{
namespace
{
// A cell holds at most 32767 characters in the applications that write these files.
constexpr int CellLimit = 32767;
// Shared strings kept for one workbook; cells referring past them give nothing.
constexpr int MaxSharedStrings = 1 << 20;

// Elements and attributes are matched by these namespace URIs together with their local names, not
// by the prefixes a file happens to use, so each string must match what is written in the parts.
const QString DcTermsNs = QStringLiteral("http://purl.org/dc/terms/");
const QString CorePropsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
const QString AppPropsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
// RelsNs qualifies the elements of a ".rels" part; DocRelsNs, below, qualifies the id attribute by
// which another part points at one of those relationships. The two are not interchangeable.
const QString RelsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString DocRelsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString WordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString SheetNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString PresentationNs = QStringLiteral("http://schemas.openxmlformats.org/presentationml/2006/main");
const QString DrawingNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString CompatibilityNs = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
const QString VisioNs = QStringLiteral("http://schemas.microsoft.com/office/visio/2012/main");

// The lists are positional: paragraph elements, text elements, line breaks, tabs and last the
// compatibility Fallback, which holds a second rendering of content that the Choice beside it
// already gives.
const ParagraphSyntax &wordSyntax()
{
    // Static because callers get a reference, and so that the keys are put together once and not
    // for every part read.
    static const ParagraphSyntax syntax{
        {key(WordNs, QStringLiteral("p"))},
        {key(WordNs, QStringLiteral("t"))},
        {key(WordNs, QStringLiteral("br")), key(WordNs, QStringLiteral("cr"))},
        {key(WordNs, QStringLiteral("tab"))},
        {key(CompatibilityNs, QStringLiteral("Fallback"))},
    };
    return syntax;
}

// Slide text, with the same order of lists as wordSyntax(). The fourth is empty because no element
// stands for a tab here.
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

// A shape's text: its character data, the markers of formatting runs between.
const ParagraphSyntax &visioSyntax()
{
    static const ParagraphSyntax syntax{{key(VisioNs, QStringLiteral("Text"))}, {}, {}, {}, {}};
    return syntax;
}

// The generator and, with @p counts, the statistics the application saved.
void readAppProperties(const ZipPackage &package, const QString &part, Report &report, bool counts = true)
{
    BoundedXmlReader reader(package.chunks(part), MetaDataLimit);
    while (reader.readNext()) {
        if (reader.isStart(AppPropsNs, QStringLiteral("Application"))) {
            report.addString(Property::Generator, reader.readElementText());
        } else if (!counts) {
            // Without counts the loop still runs on, since the Application element may come after
            // the statistics.
            continue;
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

// Reads one part as paragraphs. Word bodies, slides and Visio pages all pass through here, so the
// test for wanted text lives here and callers may loop over their parts without it.
void readPartParagraphs(const ZipPackage &package, const QString &part, const ParagraphSyntax &syntax, Report &report)
{
    if (!report.wantsText()) {
        return;
    }
    // The part may use only what is left of the input budget, and the bytes it took are charged to
    // the report afterwards. Many slides thus share one budget instead of each getting a full one.
    BoundedXmlReader reader(package.chunks(part), report.inputLeft());
    readParagraphs(reader, syntax, report);
    report.consumed(reader.bytesRead());
}

// The parts that @p listPart lists with @p listElement (sheets, slides), in its
// order, each once; @p relationships are those of @p listPart. Every other start
// element goes to @p others, when given: the list part is read once.
QStringList orderedParts(const ZipPackage &package, const QList<Relationship> &relationships, const QString &listPart,
                         const QString &ns, const QString &listElement,
                         const std::function<void(const BoundedXmlReader &)> &others = {})
{
    // Maps relationship id to entry name. Should an id occur twice, the later relationship
    // replaces the earlier one.
    QHash<QString, QString> targets;
    for (const Relationship &relationship : relationships) {
        targets.insert(relationship.id, relationship.target);
    }
    QStringList parts;
    QSet<QString> listed;
    BoundedXmlReader reader(package.chunks(listPart), MetaDataLimit);
    while (reader.readNext()) {
        if (reader.isStart(ns, listElement)) {
            // The id is looked up with its namespace because a slide's list element also carries a
            // plain "id", a number that is no relationship.
            const QString target = targets.value(reader.xml().attributes().value(DocRelsNs, QStringLiteral("id")).toString());
            // An id without a relationship gives an empty target and is dropped, as are external
            // targets, which readRelationships() leaves out. A part listed twice keeps its first
            // place.
            if (!target.isEmpty() && !listed.contains(target)) {
                listed.insert(target);
                parts.append(target);
            }
        } else if (others && reader.xml().isStartElement()) {
            others(reader);
        }
    }
    return parts;
}

// The shared strings of a workbook, as many as the input budget and the text limit allow.
QStringList readSharedStrings(const ZipPackage &package, const QString &part, Report &report)
{
    QStringList strings;
    // Counts the text of all strings so far. It is tested before each string is read, so the total
    // can pass TextLimit by the last one.
    qint64 characters = 0;
    BoundedXmlReader reader(package.chunks(part), report.inputLeft());
    while (characters < TextLimit && strings.size() < MaxSharedStrings && reader.readNext()) {
        if (reader.isStart(SheetNs, QStringLiteral("si"))) {
            // A string with mixed formatting is split into several runs, each with its own "t"
            // element; they are joined here into one text.
            QString text;
            while (reader.readNext() && !reader.isEnd(SheetNs, QStringLiteral("si"))) {
                if (reader.isStart(SheetNs, QStringLiteral("rPh"))) {
                    reader.skipCurrentElement(); // phonetic hints repeat the text
                } else if (reader.isStart(SheetNs, QStringLiteral("t"))) {
                    // Each run gets what the earlier ones left of the cell limit: after 32000
                    // characters the next run may add 767.
                    text += reader.readElementText(qMax(0, CellLimit - text.size()));
                }
            }
            characters += text.size();
            // Empty strings are kept too: cells refer to a string by its position, so leaving one
            // out would shift all that follow.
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
    // Asked again before each cell, so that a long sheet is left as soon as the report wants no
    // more text.
    while (report.wantsText() && reader.readNext()) {
        if (!reader.isStart(SheetNs, QStringLiteral("c"))) {
            continue;
        }
        // The cell's type decides below which of the collected texts counts. It is copied now
        // because the attributes belong to the start element and are gone once the reader moves
        // on.
        const QString cellType = reader.xml().attributes().value(QStringLiteral("t")).toString();
        QString value;
        QString inlineText;
        while (reader.readNext() && !reader.isEnd(SheetNs, QStringLiteral("c"))) {
            if (reader.isStart(SheetNs, QStringLiteral("v"))) {
                value = reader.readElementText();
            } else if (reader.isStart(SheetNs, QStringLiteral("t"))) {
                inlineText += reader.readElementText(qMax(0, CellLimit - inlineText.size()));
            } else if (reader.isStart(SheetNs, QStringLiteral("f"))) {
                // A formula's saved result stands in "v"; the formula itself is no text of the
                // sheet.
                reader.skipCurrentElement();
            }
        }
        if (cellType == QLatin1String("s")) {
            bool ok = false;
            // For type "s" the value is an index into the shared strings: "5" means the sixth
            // string. Text that is no number, a negative index or one past the strings kept gives
            // an empty paragraph.
            const int index = value.trimmed().toInt(&ok);
            report.paragraph(ok && index >= 0 && index < sharedStrings.size() ? sharedStrings.at(index) : QString());
        } else if (cellType == QLatin1String("inlineStr")) {
            report.paragraph(inlineText);
        } else if (cellType.isEmpty() || cellType == QLatin1String("n") || cellType == QLatin1String("str")) {
            // A cell without a type is a number, given as stored, so a date kept as a number comes
            // out as its serial number. Booleans ("b") and errors ("e") match no branch and give
            // nothing.
            report.paragraph(value);
        }
    }
    report.consumed(reader.bytesRead());
}

void readOoxmlText(const ZipPackage &package, const QString &mainPart, Type::Type type, Report &report)
{
    if (type == Type::Document) {
        // Only the main part is read, so text kept in parts of its own, such as headers, footers
        // and footnotes, is not included.
        readPartParagraphs(package, mainPart, wordSyntax(), report);
    } else if (type == Type::Presentation) {
        // The order is that of the presentation's slide list, not of the entry names, which need
        // not follow it once slides have been moved.
        const QStringList slides = orderedParts(package, readRelationships(package, mainPart), mainPart, PresentationNs,
                                                QStringLiteral("sldId"));
        for (const QString &slide : slides) {
            readPartParagraphs(package, slide, drawingSyntax(), report);
        }
    } else {
        // Each part is read once: the workbook's relationships serve both lookups.
        const QList<Relationship> relationships = readRelationships(package, mainPart);
        const QString sharedStringsPart = relationshipTarget(relationships, QStringLiteral("/sharedStrings"), QString());
        // Must come before the sheets, whose cells hold only indexes into these strings. Both draw
        // on the same input budget, so a large string table leaves less for the cells.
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

// What one pass over the page list gathers: countVisioPage() fills the first two fields,
// orderedParts() returns the third.
struct VisioPages {
    // Tells a list without printed pages, whose count is 0, from a list that was not found, which
    // gives no count.
    bool listed = false;
    int foreground = 0;
    // Background pages are in here as well, although the count leaves them out.
    QStringList parts;
};

// Counts the page list and its pages that are printed: a background page only
// lies behind others.
void countVisioPage(const BoundedXmlReader &reader, VisioPages &pages)
{
    if (reader.isStart(VisioNs, QStringLiteral("Pages"))) {
        pages.listed = true;
    } else if (reader.isStart(VisioNs, QStringLiteral("Page"))) {
        const QStringView background = reader.xml().attributes().value(QStringLiteral("Background"));
        // A page without the attribute is a foreground page. Three pages of which one has
        // Background="1" count as 2.
        pages.foreground += background == QLatin1String("1") || background == QLatin1String("true") ? 0 : 1;
    }
}

// The pages of a drawing from its page list, in their order, and their count.
VisioPages readVisioPages(const ZipPackage &package, const QString &listPart)
{
    VisioPages pages;
    // Page elements reach this callback because orderedParts() is told to look for "Rel", the
    // child of each page that names its part.
    const auto count = [&pages](const BoundedXmlReader &reader) { countVisioPage(reader, pages); };
    pages.parts =
        orderedParts(package, readRelationships(package, listPart), listPart, VisioNs, QStringLiteral("Rel"), count);
    return pages;
}

// A Visio drawing: the core properties, its pages counted and their shapes' text.
void extractVisioDrawing(const ZipPackage &package, const QString &mainPart, const QList<Relationship> &relationships,
                         Report &report)
{
    report.addType(Type::Document);
    if (report.wantsMetaData()) {
        readCoreProperties(
            package,
            relationshipTarget(relationships, QStringLiteral("/core-properties"), QStringLiteral("docProps/core.xml")),
            report);
        // The page list is the count that stays right when pages are added or removed.
        readAppProperties(package,
                          relationshipTarget(relationships, QStringLiteral("/extended-properties"),
                                             QStringLiteral("docProps/app.xml")),
                          report, false);
    }
    // The pages are two steps away: the main part's relationships lead to the page list, and the
    // list's own relationships to each page.
    const QString listPart =
        relationshipTarget(readRelationships(package, mainPart), QStringLiteral("/pages"), QString());
    // Read even when only metadata is wanted, since the page count comes from it.
    const VisioPages pages = readVisioPages(package, listPart);
    if (pages.listed && report.wantsMetaData()) {
        report.addCount(Property::PageCount, QString::number(pages.foreground));
    }
    // The text of background pages is taken too; readPartParagraphs() returns at once when no text
    // is wanted.
    for (const QString &page : pages.parts) {
        readPartParagraphs(package, page, visioSyntax(), report);
    }
}
}

// The relationships of a part stand in a "_rels" folder beside it: those of "xl/workbook.xml" in
// "xl/_rels/workbook.xml.rels". An empty name has no slash, so lastIndexOf() gives -1 and the path
// becomes "_rels/.rels", the package's own.
QList<Relationship> readRelationships(const ZipPackage &package, const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    const QString relsPath =
        part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
    BoundedXmlReader reader(package.chunks(relsPath), MetaDataLimit);
    QList<Relationship> relationships;
    // The cap bounds the memory that a part with very many relationships can take.
    while (reader.readNext() && relationships.size() < 100000) {
        if (!reader.isStart(RelsNs, QStringLiteral("Relationship"))) {
            continue;
        }
        const QXmlStreamAttributes attributes = reader.xml().attributes();
        // An external target is an address outside the package, not an entry that could be read.
        if (attributes.value(QStringLiteral("TargetMode")) == QLatin1String("External")) {
            continue;
        }
        // Targets are relative to the part that holds the relationship: "worksheets/sheet1.xml" in
        // "xl/workbook.xml" means "xl/worksheets/sheet1.xml". The package's own are resolved from
        // the root.
        relationships.append({attributes.value(QStringLiteral("Id")).toString(),
                              attributes.value(QStringLiteral("Type")).toString(),
                              resolveEntryPath(part.isEmpty() ? QStringLiteral("/") : part,
                                               attributes.value(QStringLiteral("Target")).toString())});
    }
    return relationships;
}

QString relationshipTarget(const QList<Relationship> &relationships, const QString &typeSuffix, const QString &fallback)
{
    for (const Relationship &relationship : relationships) {
        // Only the end of the type is compared, as the start of the URI differs between variants
        // of the standard. The slash in the suffix makes the last segment match whole: "/pages"
        // does not match a type ending in "/masterpages".
        if (relationship.type.endsWith(typeSuffix)) {
            return relationship.target;
        }
    }
    return fallback;
}

void readCoreProperties(const ZipPackage &package, const QString &part, Report &report)
{
    // Fields whose text is reported as it stands; keywords, authors and the date need a call of
    // their own below.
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
        // The root element matches no name here, so reading simply goes on into its children.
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

// Finds the kind of package from its root relationships and hands it to the matching reader. When
// it returns false nothing has been added to the report, and the caller then warns that the file
// is not readable.
bool extractOpcPackage(const ZipPackage &package, Report &report)
{
    const QList<Relationship> relationships = readRelationships(package, QString());
    if (!relationshipTarget(relationships, QStringLiteral("/fixedrepresentation"), QString()).isEmpty()) {
        extractXpsDocument(package, relationships, report);
        return true;
    }
    const QString mainPart = relationshipTarget(relationships, QStringLiteral("/officeDocument"), QString());
    // The folder of the main part tells the application. Without a main part the name is empty,
    // matches no folder and ends in the false below.
    if (mainPart.startsWith(QLatin1String("visio/"))) {
        extractVisioDrawing(package, mainPart, relationships, report);
        return true;
    }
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
        // The usual entry names serve as fallback for packages that do not declare their property
        // parts.
        readCoreProperties(package, relationshipTarget(relationships, QStringLiteral("/core-properties"), QStringLiteral("docProps/core.xml")), report);
        readAppProperties(package, relationshipTarget(relationships, QStringLiteral("/extended-properties"), QStringLiteral("docProps/app.xml")), report);
    }
    // Called whether or not text is wanted: the readers below it ask the report themselves.
    readOoxmlText(package, mainPart, type, report);
    return true;
}
}
}
