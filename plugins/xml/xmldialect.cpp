#include "xmldialect.h"

#include <QStringList>

#include <iterator>

namespace Velmora
{
namespace
{
using P = Property::Property;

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
    {"title", P::Title},        {"subtitle", P::Description, Take::Html},
    {"author/name", P::Author}, {"updated", P::CreationDate, Take::Date},
    {"rights", P::Copyright},   {"generator", P::Generator},
    {"entry/title", P::Empty},  {"entry/summary", P::Empty, Take::Html},
};
const XmlDialect Atom = {"Atom", "feed",    "http://www.w3.org/2005/Atom", nullptr, Type::Text,
                         false,  AtomRules, std::size(AtomRules)};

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
const XmlDialect DocBook = {"DocBook",
                            "book|article|chapter|part|set|section|sect1|preface|appendix|refentry|reference",
                            "http://docbook.org/ns/docbook",
                            "application/x-docbook+xml",
                            Type::Document,
                            true,
                            DocBookRules,
                            std::size(DocBookRules)};
#undef DOCBOOK_INFO

const XmlDialect *const Dialects[] = {&Rss, &Atom, &Opml, &DocBook};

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
