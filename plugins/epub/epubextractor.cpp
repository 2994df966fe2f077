// Metadata and text of EPUB books: the package document named by
// META-INF/container.xml gives the metadata, and its spine the chapters, whose
// XHTML is reduced to one paragraph per block. Everything is read through a
// ZipPackage with fixed limits, so that a hostile book costs bounded time and memory.

#include "epubextractor_mimetypes.h"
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
// Elements are matched by namespace URI rather than by prefix, so a book may bind any prefix, or
// none, to these vocabularies.
const QString ContainerNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:container");
const QString OpfNs = QStringLiteral("http://www.idpf.org/2007/opf");
const QString DcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString PackageMediaType = QStringLiteral("application/oebps-package+xml");
// Manifest items and spine entries kept; a real book has a few hundred.
constexpr int MaxItems = 1 << 16;

// Chapters written for HTML readers use its named entities without declaring them.
class HtmlEntityResolver : public QXmlStreamEntityResolver
{
public:
    // The name comes without its ampersand and semicolon and is matched case-sensitively. The
    // space entities need no care of their own, since readChapter() passes each paragraph through
    // simplified(), while a soft hyphen stays in the text.
    QString resolveUndeclaredEntity(const QString &name) override
    {
        static const QHash<QString, QString> entities = {
            {QStringLiteral("nbsp"), QStringLiteral(" ")},        {QStringLiteral("ensp"), QStringLiteral(" ")},
            {QStringLiteral("emsp"), QStringLiteral(" ")},        {QStringLiteral("thinsp"), QStringLiteral(" ")},
            {QStringLiteral("shy"), QString(QChar(0x00AD))},      {QStringLiteral("mdash"), QString(QChar(0x2014))},
            {QStringLiteral("ndash"), QString(QChar(0x2013))},    {QStringLiteral("hellip"), QString(QChar(0x2026))},
            {QStringLiteral("lsquo"), QString(QChar(0x2018))},    {QStringLiteral("rsquo"), QString(QChar(0x2019))},
            {QStringLiteral("ldquo"), QString(QChar(0x201C))},    {QStringLiteral("rdquo"), QString(QChar(0x201D))},
            {QStringLiteral("laquo"), QString(QChar(0x00AB))},    {QStringLiteral("raquo"), QString(QChar(0x00BB))},
            {QStringLiteral("copy"), QString(QChar(0x00A9))},     {QStringLiteral("reg"), QString(QChar(0x00AE))},
            {QStringLiteral("trade"), QString(QChar(0x2122))},    {QStringLiteral("bull"), QString(QChar(0x2022))},
            {QStringLiteral("middot"), QString(QChar(0x00B7))},   {QStringLiteral("deg"), QString(QChar(0x00B0))},
        };
        // A name not listed gives a null string, so readChapter() adds nothing for it.
        return entities.value(name);
    }
};

// Lower-cased so that P or BR in a chapter matches the lower-case names it is compared with. The
// namespace is not looked at, so a chapter that declares none is read the same way.
QString localName(const QXmlStreamReader &xml)
{
    return xml.name().toString().toLower();
}

// Where the package document (OPF) lives, from META-INF/container.xml.
QString packagePath(const ZipPackage &package)
{
    BoundedXmlReader reader(package.chunks(QStringLiteral("META-INF/container.xml")), DocumentReport::MetaDataLimit);
    QString first;
    while (reader.readNext()) {
        if (!reader.isStart(ContainerNs, QStringLiteral("rootfile"))) {
            continue;
        }
        const QXmlStreamAttributes attributes = reader.xml().attributes();
        // The base is empty because full-path counts from the root of the package, not from
        // META-INF.
        const QString path = resolveEntryPath(QString(), attributes.value(QStringLiteral("full-path")).toString());
        // The first rootfile with the package media type wins at once, even after others: with a
        // PDF rendition listed first and the OPF second, the OPF is returned.
        if (attributes.value(QStringLiteral("media-type")) == PackageMediaType) {
            return path;
        }
        if (first.isEmpty()) {
            first = path;
        }
    }
    // Without a typed rootfile, the first path that was not empty serves. It stays empty when the
    // container is missing or names nothing, which extract() reports as an unreadable package.
    return first;
}

// An EPUB 2 book gives the role on the element itself; an EPUB 3 book leaves it empty here and
// refines the creator through its id, see Book::roles.
struct Creator {
    QString id;
    QString name;
    QString role;
};

// What one pass over the package document gathers. Nothing is reported during the pass, because a
// role may follow its creator and a better date may follow the first one.
struct Book {
    QList<QPair<Property::Property, QString>> strings;
    QList<Creator> creators;
    QHash<QString, QString> roles; // creator id -> role given by an EPUB 3 refinement
    QString creationDate;
    QString fallbackDate;
    QHash<QString, QString> manifest; // item id -> entry path of XHTML items
    QStringList spine;                // item ids in reading order

    // Metadata values beyond what the report would keep are not collected.
    bool full() const
    {
        // Roles count too, although they are not reported themselves, so that a long run of
        // refinements cannot grow the hash without end.
        return strings.size() + creators.size() + roles.size() >= DocumentReport::ValueCountLimit;
    }
};

// EPUB 2 names the event of a date; a creation date wins, a modification date never counts.
void readDate(BoundedXmlReader &reader, Book &book)
{
    // The attribute is taken before the text, as reading the text moves the reader on to the end
    // tag.
    const QString event = reader.xml().attributes().value(OpfNs, QStringLiteral("event")).toString().toLower();
    const QString text = reader.readElementText().trimmed();
    if (event == QLatin1String("creation")) {
        // The last creation date stands, but the first other date. With publication 2001, creation
        // 1999 and modification 2010, the book gets 1999; without the creation entry it gets 2001.
        // An EPUB 3 date names no event and so lands in the fallback.
        book.creationDate = text;
    } else if (event != QLatin1String("modification") && book.fallbackDate.isEmpty()) {
        book.fallbackDate = text;
    }
}

// EPUB 3 metadata refinements: a creator's role, and the licence.
void readMeta(BoundedXmlReader &reader, Book &book)
{
    const QXmlStreamAttributes attributes = reader.xml().attributes();
    const QString property = attributes.value(QStringLiteral("property")).toString();
    const QString refines = attributes.value(QStringLiteral("refines")).toString();
    if (property == QLatin1String("dcterms:license")) {
        book.strings.append({Property::License, reader.readElementText()});
    } else if (property == QLatin1String("role") && refines.startsWith(QLatin1Char('#'))) {
        // The reference is a fragment: "#creator01" is stored under "creator01", the form in which
        // Creator::id holds it. An id that belongs to no creator does no harm, since roles are
        // only looked up from creators.
        book.roles.insert(refines.mid(1), reader.readElementText().trimmed());
    }
}

// Expects the reader on the metadata start tag and stops at its end tag, so that
// readPackageDocument() can go on with the manifest.
void readMetadata(BoundedXmlReader &reader, Book &book)
{
    // Elements whose text is taken as it is; title, date and creator have rules of their own
    // below.
    static const QHash<QString, Property::Property> dublinCore = {
        {QStringLiteral("publisher"), Property::Publisher},
        {QStringLiteral("description"), Property::Description}, {QStringLiteral("subject"), Property::Keywords},
        {QStringLiteral("language"), Property::Language},     {QStringLiteral("rights"), Property::Copyright},
    };
    bool haveTitle = false;
    const QXmlStreamReader &xml = reader.xml();
    while (reader.readNext() && !reader.isEnd(OpfNs, QStringLiteral("metadata"))) {
        // A full book still walks to the end of the element instead of leaving the loop; the
        // manifest and spine behind it are needed for the text.
        if (!xml.isStartElement() || book.full()) {
            continue;
        }
        const QString name = xml.name().toString();
        if (xml.namespaceUri() == DcNs && name == QLatin1String("title")) {
            // Further titles are subtitles or collection names; the first is the book's.
            const QString title = reader.readElementText();
            // A blank title does not use up the place, so the next one with text is taken.
            if (!haveTitle && !title.trimmed().isEmpty()) {
                book.strings.append({Property::Title, title});
                haveTitle = true;
            }
        } else if (xml.namespaceUri() == DcNs && name == QLatin1String("date")) {
            readDate(reader, book);
        } else if (xml.namespaceUri() == DcNs && name == QLatin1String("creator")) {
            // Both attributes are copied before readElementText() leaves the start tag they belong
            // to.
            const QString id = xml.attributes().value(QStringLiteral("id")).toString();
            const QString role = xml.attributes().value(OpfNs, QStringLiteral("role")).toString();
            book.creators.append({id, reader.readElementText(), role});
        } else if (xml.namespaceUri() == DcNs && dublinCore.contains(name)) {
            book.strings.append({dublinCore.value(name), reader.readElementText()});
        } else if (xml.namespaceUri() == OpfNs && name == QLatin1String("meta")) {
            readMeta(reader, book);
        }
    }
}

// Keeps only items that can be chapters. A spine entry for an image or another type then finds no
// path, and extract() passes over it.
void readManifestItem(const QXmlStreamReader &xml, const QString &opfPath, Book &book)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const QString mediaType = attributes.value(QStringLiteral("media-type")).toString();
    if (book.manifest.size() < MaxItems
        && (mediaType == QLatin1String("application/xhtml+xml") || mediaType == QLatin1String("text/html"))) {
        // An href is relative to the package document, hence opfPath as the base. When an id
        // occurs twice, the later item replaces the earlier.
        book.manifest.insert(attributes.value(QStringLiteral("id")).toString(),
                             resolveEntryPath(opfPath, attributes.value(QStringLiteral("href")).toString()));
    }
}

// Reads metadata, manifest and spine in one pass. Spine ids are stored unresolved, so the order of
// the sections does not matter. If reading ends early, what was gathered until then is returned.
Book readPackageDocument(const ZipPackage &package, const QString &opfPath, bool withMetaData)
{
    Book book;
    BoundedXmlReader reader(package.chunks(opfPath), DocumentReport::MetaDataLimit);
    const QXmlStreamReader &xml = reader.xml();
    while (reader.readNext()) {
        if (reader.isStart(OpfNs, QStringLiteral("metadata"))) {
            if (withMetaData) {
                readMetadata(reader, book);
            } else {
                reader.skipCurrentElement();
            }
        } else if (reader.isStart(OpfNs, QStringLiteral("item"))) {
            readManifestItem(xml, opfPath, book);
        } else if (reader.isStart(OpfNs, QStringLiteral("itemref")) && book.spine.size() < MaxItems) {
            book.spine.append(xml.attributes().value(QStringLiteral("idref")).toString());
        }
    }
    return book;
}

// Expects a name from localName(). Inline elements such as span or em are absent on purpose: their
// text runs on within the paragraph.
bool isBlock(const QString &name)
{
    static const QSet<QString> blocks = {
        QStringLiteral("p"),          QStringLiteral("div"),     QStringLiteral("h1"),      QStringLiteral("h2"),
        QStringLiteral("h3"),         QStringLiteral("h4"),      QStringLiteral("h5"),      QStringLiteral("h6"),
        QStringLiteral("li"),         QStringLiteral("dt"),      QStringLiteral("dd"),      QStringLiteral("blockquote"),
        QStringLiteral("pre"),        QStringLiteral("td"),      QStringLiteral("th"),      QStringLiteral("caption"),
        QStringLiteral("figcaption"), QStringLiteral("section"), QStringLiteral("article"), QStringLiteral("aside"),
        QStringLiteral("header"),     QStringLiteral("footer"),  QStringLiteral("nav"),     QStringLiteral("body"),
        QStringLiteral("tr"),         QStringLiteral("table"),   QStringLiteral("ul"),      QStringLiteral("ol"),
        QStringLiteral("hr"),
    };
    return blocks.contains(name);
}

// One paragraph per block of the chapter's body; markup between blocks ends a paragraph.
void readChapter(const ZipPackage &package, const QString &path, DocumentReport &report)
{
    // Declared before the reader, which keeps a pointer to it, so that it is destroyed after the
    // reader.
    HtmlEntityResolver resolver;
    BoundedXmlReader reader(package.chunks(path), report.inputLeft());
    reader.setEntityResolver(&resolver);
    const QXmlStreamReader &xml = reader.xml();
    QString paragraph;
    // Room for the paragraph being read: no markup makes it grow past what may be delivered.
    const auto room = [&paragraph, &report] { return report.textLeft() - paragraph.size(); };
    // The report is asked first, so no further markup is parsed once it wants no more text.
    while (report.wantsText() && reader.readNext()) {
        const QString name = xml.isStartElement() || xml.isEndElement() ? localName(xml) : QString();
        // The whole subtree is skipped; otherwise the title in the head, scripts and style rules
        // would be delivered as text.
        if (xml.isStartElement() && (name == QLatin1String("head") || name == QLatin1String("script") || name == QLatin1String("style"))) {
            reader.skipCurrentElement();
        } else if ((xml.isStartElement() || xml.isEndElement()) && isBlock(name)) {
            // Start and end tags both close the paragraph, so text beside a nested block stays
            // separate: a div holding "One", a p with "Two", then "Three" gives three paragraphs.
            // simplified() folds the line breaks and indentation of the source into single spaces.
            report.paragraph(paragraph.simplified());
            paragraph.clear();
        } else if (xml.isStartElement() && name == QLatin1String("br") && room() > 0) {
            // Without the space, words on both sides of a line break would run together.
            paragraph += QLatin1Char(' ');
        } else if (xml.isCharacters()) {
            // With 100 characters left and 90 in the paragraph, a run of 30 gives its first 10.
            // The floor of zero is there because left() must not get a negative length.
            paragraph += xml.text().left(qMax(0, room()));
        } else if (xml.tokenType() == QXmlStreamReader::EntityReference && room() > 0) {
            // The parser hands over a reference as a token of its own when it did not expand it.
            paragraph += resolver.resolveUndeclaredEntity(xml.name().toString());
        }
    }
    // Delivers text that no block tag closed, as when the chapter breaks off or the loop stopped
    // early.
    report.paragraph(paragraph.simplified());
    // Charges this chapter to the input allowance, which the next call takes as its limit through
    // inputLeft(); all chapters thus share one budget.
    report.consumed(reader.bytesRead());
}

void reportMetaData(const Book &book, DocumentReport &report)
{
    // Editors, illustrators and the like are creators too, but not authors.
    for (const Creator &creator : book.creators) {
        // The role on the element goes before a refinement. A creator with neither counts as an
        // author; one marked "edt" is left out.
        const QString role = creator.role.isEmpty() ? book.roles.value(creator.id) : creator.role;
        if (role.isEmpty() || role == QLatin1String("aut")) {
            report.addString(Property::Author, creator.name);
        }
    }
    for (const auto &entry : book.strings) {
        report.addString(entry.first, entry.second);
    }
    const QString date = book.creationDate.isEmpty() ? book.fallbackDate : book.creationDate;
    if (!date.isEmpty()) {
        report.addDate(Property::CreationDate, date);
    }
}
}

class EpubExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "epubextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit EpubExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    // Checks the package, reads the package document once, reports its metadata, then reads
    // chapters in spine order for as long as the report wants text.
    void extract(ExtractionResult *result) override
    {
        DocumentReport report(result);
        const ZipPackage package(result->inputUrl());
        const QString opfPath = package.isValid() ? packagePath(package) : QString();
        // A container may name a package document that the archive does not hold, so the entry
        // itself is checked too.
        if (opfPath.isEmpty() || !package.contains(opfPath)) {
            qCWarning(VELMORA_LOG) << "Not a readable EPUB package" << result->inputUrl();
            result->addWarning(QStringLiteral("Not a readable EPUB package"));
            return;
        }
        // Set before the early return, so the type is reported even when neither metadata nor text
        // is asked for.
        report.addType(Type::Document);
        if (!report.wantsMetaData() && !report.wantsText()) {
            return;
        }
        const Book book = readPackageDocument(package, opfPath, report.wantsMetaData());
        if (report.wantsMetaData()) {
            reportMetaData(book, report);
        }
        // A chapter the spine names again is not read again: its text is there already.
        QSet<QString> read;
        for (const QString &id : book.spine) {
            if (!report.wantsText()) {
                break;
            }
            // An id the manifest did not keep gives an empty path and is skipped.
            const QString path = book.manifest.value(id);
            if (!path.isEmpty() && !read.contains(path)) {
                // Remembered by path, not by id, so two manifest items for one file are also read
                // once.
                read.insert(path);
                readChapter(package, path, report);
            }
        }
    }
};
}

#include "epubextractor.moc"
