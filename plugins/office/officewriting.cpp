// Where OpenDocument (meta.xml) and Office Open XML (the core properties part)
// packages keep their document properties, and how a write changes them.

#include "officewriting.h"

#include "boundedxmlreader.h"

namespace Velmora
{
namespace OfficeWriting
{
namespace
{
using Element = MetadataXmlEditor::Element;
using namespace PackageMetadataWriting;
using namespace WrittenValues;

const QString OfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString MetaNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
const QString DcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString CorePropsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
const QString RelsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

const Element dcTitle{DcNs, QStringLiteral("title"), QStringLiteral("dc")};
const Element dcSubject{DcNs, QStringLiteral("subject"), QStringLiteral("dc")};
const Element dcDescription{DcNs, QStringLiteral("description"), QStringLiteral("dc")};
const Element dcLanguage{DcNs, QStringLiteral("language"), QStringLiteral("dc")};
const Element dcCreator{DcNs, QStringLiteral("creator"), QStringLiteral("dc")};

const QList<Property::Property> WritableProperties = {
    Property::Author, Property::Description, Property::Keywords, Property::Language, Property::Subject, Property::Title,
};


// The properties both formats keep as one dc element each.
void editDublinCore(MetadataXmlEditor &editor, const PropertyValueMap &p)
{
    const QList<QPair<Property::Property, Element>> simple = {
        {Property::Title, dcTitle},
        {Property::Subject, dcSubject},
        {Property::Description, dcDescription},
        {Property::Language, dcLanguage},
    };
    for (const auto &entry : simple) {
        if (p.contains(entry.first))
            editor.setFirst(entry.second, newestText(p, entry.first));
    }
}

// OpenDocument: the author is the initial creator (dc:creator names whoever
// saved last), and every keyword is an element of its own.
Target odfTarget(const PropertyValueMap &p)
{
    Target target{QStringLiteral("meta.xml"), Element{OfficeNs, QStringLiteral("meta"), QStringLiteral("office")}, {}};
    target.edit = [p](MetadataXmlEditor &editor) {
        editDublinCore(editor, p);
        if (p.contains(Property::Author))
            editor.setFirst(Element{MetaNs, QStringLiteral("initial-creator"), QStringLiteral("meta")},
                            newestText(p, Property::Author));
        if (p.contains(Property::Keywords))
            editor.setAll(Element{MetaNs, QStringLiteral("keyword"), QStringLiteral("meta")}, texts(p, Property::Keywords));
    };
    return target;
}

// Where the package relationships put the core properties.
QString corePropertiesPart(const ZipPackage &package)
{
    BoundedXmlReader reader(package.chunks(QStringLiteral("_rels/.rels")), 4 * 1024 * 1024);
    while (reader.readNext()) {
        if (!reader.isStart(RelsNs, QStringLiteral("Relationship")))
            continue;
        const QXmlStreamAttributes attributes = reader.xml().attributes();
        if (attributes.value(QStringLiteral("Type")).endsWith(QLatin1String("/core-properties")))
            return resolveEntryPath(QStringLiteral("/"), attributes.value(QStringLiteral("Target")).toString());
    }
    return QStringLiteral("docProps/core.xml");
}

// Office Open XML: authors are one text, joined by semicolons as Office does,
// and so are the keywords.
Target ooxmlTarget(const ZipPackage &package, const PropertyValueMap &p)
{
    Target target{corePropertiesPart(package),
                  Element{CorePropsNs, QStringLiteral("coreProperties"), QStringLiteral("cp")}, {}};
    target.edit = [p](MetadataXmlEditor &editor) {
        editDublinCore(editor, p);
        if (p.contains(Property::Author))
            editor.setFirst(dcCreator, texts(p, Property::Author).join(QStringLiteral("; ")));
        if (p.contains(Property::Keywords))
            editor.setFirst(Element{CorePropsNs, QStringLiteral("keywords"), QStringLiteral("cp")},
                            texts(p, Property::Keywords).join(QStringLiteral("; ")));
    };
    return target;
}
}

const QList<Property::Property> &writableProperties()
{
    return WritableProperties;
}

// The kind of package is told by its content, as the extractor tells it.
PackageMetadataWriting::Target targetFor(const ZipPackage &package, const PropertyValueMap &p)
{
    if (package.contains(QStringLiteral("[Content_Types].xml")))
        return ooxmlTarget(package, p);
    if (package.contains(QStringLiteral("meta.xml")))
        return odfTarget(p);
    return Target();
}
}
}
