#ifndef VELMORA_XMLWALK_H
#define VELMORA_XMLWALK_H

#include "boundedxmlreader.h"

#include <QXmlStreamReader>

namespace Velmora
{
/// How the document readers on BoundedXmlReader walk their elements.
namespace XmlWalk
{
/// True when @p xml stands on an element @p name in @p namespaceUri, or in none: files are often written without.
inline bool isElement(const QXmlStreamReader &xml, const QString &namespaceUri, const char *name)
{
    return xml.name() == QLatin1String(name) && (xml.namespaceUri() == namespaceUri || xml.namespaceUri().isEmpty());
}

/// Moves to the document's root element; false when the document ends, or fails, before one.
inline bool toRoot(BoundedXmlReader &reader)
{
    while (reader.readNext() && !reader.xml().isStartElement()) { }
    return reader.xml().isStartElement();
}

/// Reads the children of the current element, handing each start element to @p child, which reads or skips it.
template <typename Child> void readChildren(BoundedXmlReader &reader, Child child)
{
    const QXmlStreamReader &xml = reader.xml();
    while (reader.readNext() && !xml.isEndElement()) {
        if (xml.isStartElement()) {
            child();
        }
    }
}

/// What an element is to the text around it.
enum class TextRole {
    Inline, ///< adds its text and nothing else (emphasis, links, runs)
    Paragraph, ///< ends the paragraph before it and its own
    Break, ///< a line break within a paragraph
};

/**
 * The text of the current element, a paragraph at a time: each is handed to
 * @p paragraph where @p role says one ends, and kept to @p maxChars characters.
 * Leaves the reader on the element's end.
 */
template <typename Role, typename Paragraph>
void readParagraphs(BoundedXmlReader &reader, Role role, Paragraph paragraph, int maxChars)
{
    const QXmlStreamReader &xml = reader.xml();
    QString text;
    int depth = 1;
    while (depth > 0 && reader.readNext()) {
        if (xml.isStartElement() || xml.isEndElement()) {
            depth += xml.isStartElement() ? 1 : -1;
            const TextRole kind = role(xml);
            if (kind == TextRole::Paragraph) {
                paragraph(text);
                text.clear();
            } else if (kind == TextRole::Break && xml.isStartElement()) {
                text += QLatin1Char(' ');
            }
        } else if (xml.isCharacters() && text.size() < maxChars) {
            text += xml.text();
        }
    }
    paragraph(text);
}
}
}

#endif
