// What an iWork package tells of its document. The 2009 format keeps the title,
// authors, keywords, comment and copyright in the metadata element of its index
// XML; the format in use since 2013 keeps its content as compressed protocol
// buffers ("Index/*.iwa") and holds no such metadata, so it gives its kind alone.
#include "officeformats.h"
#include "officetext.h"

namespace Velmora
{
namespace Office
{
namespace
{
const QString SfaNs = QStringLiteral("http://developer.apple.com/namespaces/sfa");
const QString KeynoteNs = QStringLiteral("http://developer.apple.com/namespaces/keynote2");
const QString NumbersNs = QStringLiteral("http://developer.apple.com/namespaces/ls");

// The index XML of each application of the 2009 format.
const QStringList &indexParts()
{
    static const QStringList parts = {QStringLiteral("index.xml"), QStringLiteral("index.apxl")};
    return parts;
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

// The document's kind from its root element, and the fields of its metadata
// element, which comes before the content: the rest of the index is not read.
void readIndex(const ZipPackage &package, const QString &part, Type::Type fallback, Report &report)
{
    BoundedXmlReader reader(package.chunks(part), MetaDataLimit);
    while (reader.readNext() && !reader.xml().isStartElement()) { }
    if (!reader.xml().isStartElement()) {
        report.addType(fallback);
        return;
    }
    report.addType(typeForRoot(reader.xml()));
    while (report.wantsMetaData() && reader.readNext()) {
        if (reader.xml().isStartElement() && reader.xml().name() == QLatin1String("metadata")) {
            // Each field is read to its end: the next end element closes the metadata.
            while (reader.readNext() && !reader.xml().isEndElement()) {
                if (reader.xml().isStartElement()) {
                    readMetadataField(reader, report);
                }
            }
            return;
        }
    }
}
}

bool isIworkPackage(const ZipPackage &package)
{
    for (const QString &part : indexParts()) {
        if (package.contains(part)) {
            return true;
        }
    }
    return package.contains(QStringLiteral("Index/Document.iwa"));
}

void extractIworkPackage(const ZipPackage &package, const QString &path, const QString &mimeType, Report &report)
{
    const Type::Type fallback = typeForNameOrMimeType(path, mimeType);
    for (const QString &part : indexParts()) {
        if (package.contains(part)) {
            readIndex(package, part, fallback, report);
            return;
        }
    }
    report.addType(fallback);
}
}
}
