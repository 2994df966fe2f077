// Where an EPUB book keeps its package metadata (the package document that
// META-INF/container.xml names, found as the extractor finds it), and how a
// write changes it.

#include "epubwriting.h"

#include "boundedxmlreader.h"

#include <QHash>
#include <QSet>

namespace Velmora
{
namespace EpubWriting
{
namespace
{
using Element = MetadataXmlEditor::Element;
using namespace PackageMetadataWriting;
using namespace WrittenValues;

const QString ContainerNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:container");
const QString OpfNs = QStringLiteral("http://www.idpf.org/2007/opf");
const QString DcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString PackageMediaType = QStringLiteral("application/oebps-package+xml");

Element dc(const char *name)
{
    return Element{DcNs, QString::fromLatin1(name), QStringLiteral("dc")};
}

// Properties kept in one element each; the first one is the book's (further
// titles are subtitles, further creators illustrators or editors), and it keeps
// its attributes, since EPUB 3 refinements point at its id.
const QList<QPair<Property::Property, const char *>> SingleElements = {
    {Property::Title, "title"},         {Property::Description, "description"}, {Property::Language, "language"},
    {Property::Publisher, "publisher"}, {Property::Copyright, "rights"},
};

struct Creators {
    QStringList authorIds;           // ids of the creators that are authors, in order ("" for none)
    QSet<QString> otherIds;          // editors, illustrators and the like
};

// Which creators are authors: an EPUB 2 role attribute or an EPUB 3 refinement says
// so, and a creator without a role is one, as the extractor counts them.
Creators readCreators(const ZipPackage &package, const QString &opf)
{
    BoundedXmlReader reader(package.chunks(opf), 4 * 1024 * 1024);
    QList<QPair<QString, QString>> creators; // id, role
    QHash<QString, QString> refinedRoles;
    while (reader.readNext()) {
        const QXmlStreamAttributes attributes = reader.xml().attributes();
        if (reader.isStart(DcNs, QStringLiteral("creator"))) {
            creators.append({attributes.value(QStringLiteral("id")).toString(),
                             attributes.value(OpfNs, QStringLiteral("role")).toString()});
        } else if (reader.isStart(OpfNs, QStringLiteral("meta"))
                   && attributes.value(QStringLiteral("property")) == QLatin1String("role")
                   && attributes.value(QStringLiteral("refines")).startsWith(QLatin1Char('#'))) {
            refinedRoles.insert(attributes.value(QStringLiteral("refines")).mid(1).toString(),
                                reader.readElementText().trimmed());
        }
    }
    Creators result;
    for (const auto &creator : creators) {
        const QString role = creator.second.isEmpty() ? refinedRoles.value(creator.first) : creator.second;
        if (role.isEmpty() || role == QLatin1String("aut"))
            result.authorIds.append(creator.first);
        else
            result.otherIds.insert(creator.first);
    }
    return result;
}

// The authors take the places of the old ones, keeping their ids and refinements;
// refinements of authors that are gone go with them.
void editAuthors(MetadataXmlEditor &editor, const Creators &creators, const QStringList &authors)
{
    const QSet<QString> others = creators.otherIds;
    const auto isAuthor = [others](const QXmlStreamAttributes &attributes) {
        const QStringView role = attributes.value(OpfNs, QStringLiteral("role"));
        return role.isEmpty() ? !others.contains(attributes.value(QStringLiteral("id")).toString())
                              : role == QLatin1String("aut");
    };
    editor.setPicked(dc("creator"), authors, isAuthor);
    QSet<QString> gone;
    for (int i = authors.size(); i < creators.authorIds.size(); ++i) {
        if (!creators.authorIds.at(i).isEmpty())
            gone.insert(QLatin1Char('#') + creators.authorIds.at(i));
    }
    if (!gone.isEmpty())
        editor.removePicked(Element{OpfNs, QStringLiteral("meta"), QStringLiteral("opf")},
                            [gone](const QXmlStreamAttributes &attributes) {
                                return gone.contains(attributes.value(QStringLiteral("refines")).toString());
                            });
}

// The package document named by META-INF/container.xml, preferring the rootfile
// of the OPF media type, as the extractor does.
QString packageDocument(const ZipPackage &package)
{
    BoundedXmlReader reader(package.chunks(QStringLiteral("META-INF/container.xml")), 4 * 1024 * 1024);
    QString first;
    while (reader.readNext()) {
        if (!reader.isStart(ContainerNs, QStringLiteral("rootfile")))
            continue;
        const QXmlStreamAttributes attributes = reader.xml().attributes();
        const QString path = resolveEntryPath(QString(), attributes.value(QStringLiteral("full-path")).toString());
        if (attributes.value(QStringLiteral("media-type")) == PackageMediaType)
            return path;
        if (first.isEmpty())
            first = path;
    }
    return first;
}
}

const QList<Property::Property> &writableProperties()
{
    static const QList<Property::Property> properties = {
        Property::Author,    Property::Description, Property::Copyright, Property::Keywords,
        Property::Language,  Property::Publisher,   Property::Title,
    };
    return properties;
}

PackageMetadataWriting::Target targetFor(const ZipPackage &package, const PropertyValueMap &p)
{
    Target target{packageDocument(package), Element{OpfNs, QStringLiteral("metadata"), QStringLiteral("opf")}, {}};
    const Creators creators = p.contains(Property::Author) ? readCreators(package, target.part) : Creators();
    target.edit = [p, creators](MetadataXmlEditor &editor) {
        for (const auto &entry : SingleElements) {
            if (p.contains(entry.first))
                editor.setFirst(dc(entry.second), newestText(p, entry.first));
        }
        if (p.contains(Property::Author))
            editAuthors(editor, creators, texts(p, Property::Author));
        if (p.contains(Property::Keywords))
            editor.setAll(dc("subject"), texts(p, Property::Keywords));
    };
    return target;
}
}
}
