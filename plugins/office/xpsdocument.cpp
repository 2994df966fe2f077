// Metadata, page count and text of XPS and OpenXPS documents.
#include "officeformats.h"
#include "officetext.h"

#include <QSet>

#include <utility>

namespace Velmora
{
namespace Office
{
namespace
{
// Parts of a document sequence read for its pages: no more than a package holds.
constexpr int MaxParts = int(ZipPackage::MaxEntries);

// The two editions of the format name the same elements in namespaces of their own.
bool isXpsElement(const QXmlStreamReader &xml, const QString &name)
{
    static const QSet<QString> namespaces = {QStringLiteral("http://schemas.microsoft.com/xps/2005/06"),
                                             QStringLiteral("http://schemas.openxps.org/oxps/v1.0")};
    return xml.isStartElement() && xml.name() == name && namespaces.contains(xml.namespaceUri().toString());
}

// The parts that @p listPart names in the Source of each @p element, in its order.
QStringList referencedParts(const ZipPackage &package, const QString &listPart, const QString &element)
{
    QStringList parts;
    BoundedXmlReader reader(package.chunks(listPart), MetaDataLimit);
    while (parts.size() < MaxParts && reader.readNext()) {
        if (isXpsElement(reader.xml(), element)) {
            parts.append(
                resolveEntryPath(listPart, reader.xml().attributes().value(QStringLiteral("Source")).toString()));
        }
    }
    return parts;
}

// Each run of glyphs of a page is a paragraph: the page keeps no other order of its text.
void readPageText(const ZipPackage &package, const QString &page, Report &report)
{
    BoundedXmlReader reader(package.chunks(page), report.inputLeft());
    while (report.wantsText() && reader.readNext()) {
        if (isXpsElement(reader.xml(), QStringLiteral("Glyphs"))) {
            QString text = reader.xml().attributes().value(QStringLiteral("UnicodeString")).toString();
            // A text that starts with a brace is escaped by a leading "{}".
            if (text.startsWith(QLatin1String("{}"))) {
                text.remove(0, 2);
            }
            report.paragraph(text);
        }
    }
    report.consumed(reader.bytesRead());
}
}

void extractXpsDocument(const ZipPackage &package, const QList<Relationship> &relationships, Report &report)
{
    report.addType(Type::Document);
    if (report.wantsMetaData()) {
        readCoreProperties(package, relationshipTarget(relationships, QStringLiteral("/core-properties"), QString()),
                           report);
    }
    const QString sequence = relationshipTarget(relationships, QStringLiteral("/fixedrepresentation"), QString());
    QStringList pages;
    bool listed = false;
    const QStringList documents = referencedParts(package, sequence, QStringLiteral("DocumentReference"));
    for (const QString &document : documents) {
        listed = listed || package.contains(document);
        pages += referencedParts(package, document, QStringLiteral("PageContent"));
        if (pages.size() >= MaxParts) {
            break;
        }
    }
    if (listed && report.wantsMetaData()) {
        report.addCount(Property::PageCount, QString::number(pages.size()));
    }
    for (const QString &page : std::as_const(pages)) {
        if (!report.wantsText()) {
            break;
        }
        readPageText(package, page, report);
    }
}
}
}
