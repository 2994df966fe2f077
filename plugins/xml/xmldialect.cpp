#include "xmldialect.h"

#include <QStringList>

#include <iterator>

namespace Velmora
{
namespace
{
using P = Property::Property;

// The dialects' tables, one rule a line.
// clang-format off

// Any XML without a dialect of its own: its character data is its text.
const XmlDialect Generic = {"XML", "", nullptr, nullptr, Type::Text, true};

// The channel's metadata; its items' titles and summaries are the text.
const XmlRule RssRules[] = {
    {"channel/title", P::Title},
    {"channel/description", P::Description, Take::Html},
    {"channel/managingEditor|creator", P::Author},
    {"channel/pubDate|date", P::CreationDate, Take::Date},
    {"channel/language", P::Language},
    {"channel/copyright|rights", P::Copyright},
    {"channel/generator", P::Generator},
    {"channel/item/title", P::Empty},
    {"channel/item/description", P::Empty, Take::Html},
};
const XmlDialect Rss = {"RSS", "rss", nullptr, nullptr, Type::Text, false, RssRules, std::size(RssRules)};

const XmlRule AtomRules[] = {
    {"title", P::Title},
    {"subtitle", P::Description, Take::Html},
    {"author/name", P::Author},
    {"updated", P::CreationDate, Take::Date},
    {"rights", P::Copyright},
    {"generator", P::Generator},
    {"entry/title", P::Empty},
    {"entry/summary", P::Empty, Take::Html},
};
const XmlDialect Atom = {"Atom", "feed", "http://www.w3.org/2005/Atom", nullptr, Type::Text, false, AtomRules, std::size(AtomRules)};

// Outlines hold their text in attributes.
const XmlRule OpmlRules[] = {
    {"head/title", P::Title},
    {"head/ownerName", P::Author},
    {"head/dateCreated", P::CreationDate, Take::Date},
    {"//outline", P::Empty, Take::Text, "text"},
};
const XmlDialect Opml = {"OPML", "opml", nullptr, nullptr, Type::Text, false, OpmlRules, std::size(OpmlRules)};

// DocBook 5 has a namespace and <info>; DocBook 4 has neither, and an info element per kind of root.
#define DOCBOOK_INFO "info|bookinfo|articleinfo|chapterinfo|sectioninfo|setinfo|partinfo|refentryinfo"
const XmlRule DocBookRules[] = {
    {"", P::Language, Take::Text, "lang"},
    {DOCBOOK_INFO, P::Empty, Take::Hidden},
    {DOCBOOK_INFO "/title", P::Title},
    {"title", P::Title},
    {DOCBOOK_INFO "/author", P::Author, Take::Words},
    {DOCBOOK_INFO "/authorgroup/author", P::Author, Take::Words},
    {DOCBOOK_INFO "/date|pubdate", P::CreationDate, Take::Date},
    {DOCBOOK_INFO "/abstract", P::Description, Take::Words},
    {DOCBOOK_INFO "/keywordset/keyword", P::Keywords, Take::Keywords},
    {DOCBOOK_INFO "/copyright", P::Copyright, Take::Words},
};
#undef DOCBOOK_INFO
const XmlDialect DocBook = {"DocBook", "book|article|chapter|part|set|section|sect1|preface|appendix|refentry|reference",
                            "http://docbook.org/ns/docbook", "application/x-docbook+xml", Type::Document, true, DocBookRules, std::size(DocBookRules)};

// Bookmarks: the titles of folders and bookmarks, and where each leads.
const XmlRule XbelRules[] = {
    {"title", P::Title},
    {"desc", P::Description},
    {"//folder/title", P::Empty},
    {"//bookmark/title", P::Empty},
    {"//bookmark", P::Empty, Take::Text, "href"},
};
const XmlDialect Xbel = {"XBEL", "xbel", nullptr, nullptr, Type::Text, false, XbelRules, std::size(XbelRules)};

// Maps: the document's name and description, the places' names; coordinates are no text.
const XmlRule KmlRules[] = {
    {"Document/name", P::Title},
    {"Document/description", P::Description, Take::Html},
    {"//Placemark/name", P::Empty},
};
const XmlDialect Kml = {"KML", "kml", nullptr, nullptr, Type::Text, false, KmlRules, std::size(KmlRules)};

// GPS tracks: GPX 1.1 keeps its metadata in <metadata>, GPX 1.0 under the root.
// A track's first point is no location of the file as a photo's is, so none is taken.
const XmlRule GpxRules[] = {
    {"metadata/name", P::Title},
    {"metadata/desc", P::Description},
    {"metadata/author/name", P::Author},
    {"metadata/time", P::CreationDate, Take::Date},
    {"metadata/keywords", P::Keywords, Take::Keywords},
    {"name", P::Title},
    {"desc", P::Description},
    {"author", P::Author},
    {"time", P::CreationDate, Take::Date},
    {"keywords", P::Keywords, Take::Keywords},
    {"wpt|rte|trk/name", P::Empty},
};
const XmlDialect Gpx = {"GPX", "gpx", nullptr, nullptr, Type::Text, false, GpxRules, std::size(GpxRules)};

// Presentations keep their metadata in <meta name="..." content="...">.
const XmlRule SmilRules[] = {
    {"head/meta", P::Title, Take::Text, "content", "name=title"},
    {"head/meta", P::Author, Take::Text, "content", "name=author"},
    {"head/meta", P::Copyright, Take::Text, "content", "name=copyright"},
};
const XmlDialect Smil = {"SMIL", "smil", nullptr, nullptr, Type::Text, false, SmilRules, std::size(SmilRules)};

// Formatting objects: the text of the blocks, not the page masters or declarations.
const XmlRule XslFoRules[] = {
    {"layout-master-set|declarations", P::Empty, Take::Hidden},
};
const XmlDialect XslFo = {"XSL-FO", "root", "http://www.w3.org/1999/XSL/Format", nullptr, Type::Document, true, XslFoRules, std::size(XslFoRules)};

// XLIFF 1.2 (trans-unit) and 2 (segments of units): the target language, the
// units counted as the gettext reader counts them, sources and targets as text.
const XmlRule XliffRules[] = {
    {"file", P::Language, Take::Text, "target-language"},
    {"", P::Language, Take::Text, "trgLang"},
    {"//trans-unit|segment", P::Empty, Take::Unit},
    {"//trans-unit|segment/source", P::Empty},
    {"//trans-unit|segment/target", P::Empty, Take::UnitTarget},
};
const XmlDialect Xliff = {"XLIFF", "xliff", nullptr, nullptr, Type::Text, false, XliffRules, std::size(XliffRules)};

// Qt Linguist: the translation's language; each message is a unit.
const XmlRule LinguistRules[] = {
    {"", P::Language, Take::Text, "language"},
    {"context/message/source", P::Empty},
    {"context/message/translation", P::Empty, Take::UnitTarget},
};
const XmlDialect Linguist = {"Qt Linguist", "TS", nullptr, nullptr, Type::Text, false, LinguistRules, std::size(LinguistRules)};

// Formulas: an annotation holds the formula in another notation (TeX), no text of its own.
const XmlRule MathMlRules[] = {
    {"//annotation|annotation-xml", P::Empty, Take::Hidden},
};
const XmlDialect MathMl = {"MathML", "math", nullptr, nullptr, Type::Text, true, MathMlRules, std::size(MathMlRules)};

// User interfaces: the strings marked for translation are what a user reads.
const XmlRule GtkBuilderRules[] = {
    {"//property|item|attribute", P::Empty, Take::Text, nullptr, "translatable=yes"},
};
const XmlDialect GtkBuilder = {"GtkBuilder", "interface|glade-interface", nullptr, nullptr, Type::Text, false, GtkBuilderRules, std::size(GtkBuilderRules)};

const XmlRule DesignerRules[] = {
    {"author", P::Author},
    {"//string", P::Empty, Take::Text, nullptr, "notr!=true"},
};
const XmlDialect Designer = {"Qt Designer", "ui", nullptr, nullptr, Type::Text, false, DesignerRules, std::size(DesignerRules)};

// A XUL window's title, and the labels of its widgets.
const XmlRule XulRules[] = {
    {"", P::Title, Take::Text, "title"},
    {"//*", P::Empty, Take::Text, "label"},
};
const XmlDialect Xul = {"XUL", "window|dialog|page|wizard|prefwindow|overlay", "http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul", nullptr,
                        Type::Text, true, XulRules, std::size(XulRules)};

// Java Web Start: what the launcher shows of the application.
const XmlRule JnlpRules[] = {
    {"information/title", P::Title},
    {"information/vendor", P::Publisher},
    {"information/description", P::Description},
};
const XmlDialect Jnlp = {"JNLP", "jnlp", nullptr, nullptr, Type::Text, false, JnlpRules, std::size(JnlpRules)};

// Usenet downloads: the title, and the files' subjects; the segments' message ids are no text.
const XmlRule NzbRules[] = {
    {"head/meta", P::Title, Take::Text, nullptr, "type=title"},
    {"file", P::Empty, Take::Text, "subject"},
};
const XmlDialect Nzb = {"NZB", "nzb", nullptr, nullptr, Type::Text, false, NzbRules, std::size(NzbRules)};

// Maven projects: name, description, developers; the project's address as text
// (the vocabulary's origin URL is where a file was downloaded from).
const XmlRule MavenRules[] = {
    {"name", P::Title},
    {"description", P::Description},
    {"developers/developer/name", P::Author},
    {"url", P::Empty},
};
const XmlDialect Maven = {"Maven POM", "project", "http://maven.apache.org/POM/4.0.0", "text/x-maven+xml", Type::Text, false, MavenRules, std::size(MavenRules)};

// Diagrams: the strings of the shapes, which Dia writes between '#' signs.
const XmlRule DiaRules[] = {
    {"//string", P::Empty, Take::HashQuoted},
};
const XmlDialect Dia = {"Dia", "diagram", "http://www.lysator.liu.se/~alla/dia/", nullptr, Type::Image, false, DiaRules, std::size(DiaRules)};

// WAP pages: the cards' titles and text.
const XmlRule WmlRules[] = {
    {"card", P::Empty, Take::Text, "title"},
    {"head|template", P::Empty, Take::Hidden},
};
const XmlDialect Wml = {"WML", "wml", nullptr, nullptr, Type::Document, true, WmlRules, std::size(WmlRules)};

const XmlDialect *const Dialects[] = {
    &Rss, &Atom, &Opml, &DocBook, &Xbel, &Kml, &Gpx, &Smil, &XslFo, &Xliff,
    &Linguist, &MathMl, &GtkBuilder, &Designer, &Xul, &Jnlp, &Nzb, &Maven, &Dia, &Wml,
};

// clang-format on

bool namesRoot(const XmlDialect &dialect, const QString &root)
{
    return QString::fromLatin1(dialect.roots).split(QLatin1Char('|')).contains(root);
}

bool isOf(const XmlDialect &dialect, const QString &root, const QString &namespaceUri, const QString &mimeType,
          const QString &publicId)
{
    if (!namesRoot(dialect, root)) {
        return false;
    }
    if (!dialect.namespaceUri || namespaceUri == QLatin1String(dialect.namespaceUri)) {
        return true;
    }
    // Without a namespace, the type or the document type's identifier tells an older version.
    return namespaceUri.isEmpty() && dialect.mimeType
        && (mimeType == QLatin1String(dialect.mimeType)
            || publicId.contains(QLatin1String(dialect.name), Qt::CaseInsensitive));
}
}

const XmlDialect *dialectOf(const QString &root, const QString &namespaceUri, const QString &mimeType,
                            const QString &publicId)
{
    for (const XmlDialect *dialect : Dialects) {
        if (isOf(*dialect, root, namespaceUri, mimeType, publicId)) {
            return dialect;
        }
    }
    return &Generic;
}
}
