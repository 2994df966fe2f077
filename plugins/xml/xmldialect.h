#ifndef VELMORA_XMLDIALECT_H
#define VELMORA_XMLDIALECT_H

#include <velmora/vocabulary.h>

#include <QString>

#include <cstddef>

namespace Velmora
{
/// How an element that a rule matches gives its value.
enum class Take {
    Text, ///< its text, spaces collapsed
    Words, ///< the texts of its descendants joined by spaces (a name split into given name and surname)
    Html, ///< its text, which is escaped HTML (a feed's summary), without the tags
    Date, ///< its text as a date
    Keywords, ///< its text as a list of keywords
    HashQuoted, ///< its text, which is written between '#' signs (Dia's strings)
    Hidden, ///< nothing: what it holds is metadata, not text, apart from what other rules take
    Unit, ///< counts a translation unit (the element is read on)
    UnitTarget, ///< a unit's translation: its text and whether it is finished or a draft
};

/**
 * One thing a dialect takes from its documents: the elements at @p path (local
 * names below the root, joined by '/', a step's alternatives by '|', "*" for
 * any name; "" is the root itself, and a path that starts with "//" matches at
 * any depth, as in XPath) give @p property, or a paragraph of text when it is
 * Property::Empty.
 */
struct XmlRule {
    const char *path;
    Property::Property property;
    Take take = Take::Text;
    /// The value is this attribute's, not the element's text; the element is read on.
    const char *attribute = nullptr;
    /// "name=value" ("name!=value"): only elements whose attribute name has (has not) that value.
    const char *condition = nullptr;
};

/// An XML vocabulary with metadata or text of its own, told by its root element.
struct XmlDialect {
    const char *name;
    /// The root's local names, separated by '|'.
    const char *roots;
    /// The root's namespace; null for any (and none).
    const char *namespaceUri;
    /// A file of this MIME type is of the dialect with a root in no namespace too (older versions had none).
    const char *mimeType;
    Type::Type type;
    /// False when only the rules give text (a feed's channel, a diagram's shapes).
    bool characterDataIsText;
    const XmlRule *rules = nullptr;
    std::size_t ruleCount = 0;
};

/**
 * The dialect of a document whose root is @p root in @p namespaceUri, typed
 * @p mimeType, with the document type's public identifier @p publicId; the
 * generic one when no other fits. Never null.
 */
const XmlDialect *dialectOf(const QString &root, const QString &namespaceUri, const QString &mimeType,
                            const QString &publicId);
}

#endif
