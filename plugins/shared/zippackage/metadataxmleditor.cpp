// Splicing new metadata elements into the original text of a metadata part:
// the document is parsed once to find where the container's children start and
// end, and only those spans are replaced.

#include "metadataxmleditor.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

namespace Velmora
{
namespace
{
struct Child {
    QString namespaceUri;
    QString localName;
    QString qualifiedName;
    int start = 0;    // first character of the start tag
    int tagEnd = 0;   // just after the start tag
    int end = 0;      // just after the end tag
    bool selfClosing = false;
    QXmlStreamAttributes attributes;
};

struct Layout {
    int containerEnd = -1; // first character of the container's end tag
    QHash<QString, QString> prefixes; // namespace URI -> prefix in scope at the container
    QList<Child> children;
};

struct Splice {
    int start;
    int end;
    QString text;
};

void addDeclarations(const QXmlStreamReader &xml, QHash<QString, QString> &prefixes)
{
    const QXmlStreamNamespaceDeclarations declarations = xml.namespaceDeclarations();
    for (const QXmlStreamNamespaceDeclaration &declaration : declarations)
        prefixes.insert(declaration.namespaceUri().toString(), declaration.prefix().toString());
}

// The reader's offset is exact after a tag (its ">" ends it) but runs ahead after
// text; a tag's start is therefore found from its end: no "<" can occur inside a tag.
int tagStart(const QString &text, qint64 tagEnd)
{
    return text.lastIndexOf(QLatin1Char('<'), int(tagEnd) - 1);
}

bool readLayout(const QString &text, const MetadataXmlEditor::Element &container, Layout &layout, QString &error)
{
    QXmlStreamReader xml(text);
    int depth = 0;
    int containerDepth = -1;
    Child current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            error = QStringLiteral("the metadata part declares a document type");
            return false;
        }
        const int end = int(xml.characterOffset());
        if (xml.isStartElement()) {
            ++depth;
            const bool selfClosing = QStringView(text).left(end).endsWith(QLatin1String("/>"));
            if (containerDepth < 0)
                addDeclarations(xml, layout.prefixes);
            if (containerDepth < 0 && xml.namespaceUri() == container.namespaceUri
                && xml.name() == container.localName) {
                containerDepth = depth;
                if (selfClosing) {
                    error = QStringLiteral("the metadata part has an empty %1 element").arg(container.localName);
                    return false;
                }
            } else if (containerDepth > 0 && depth == containerDepth + 1) {
                current = Child{xml.namespaceUri().toString(), xml.name().toString(), xml.qualifiedName().toString(),
                                tagStart(text, end), end, end, selfClosing, xml.attributes()};
            }
        } else if (xml.isEndElement()) {
            if (containerDepth > 0 && depth == containerDepth + 1) {
                current.end = current.selfClosing ? current.tagEnd : end;
                layout.children.append(current);
            } else if (depth == containerDepth && layout.containerEnd < 0) {
                layout.containerEnd = tagStart(text, end);
                containerDepth = 0; // found and closed: later elements of that name do not count
            }
            --depth;
        }
    }
    if (xml.hasError()) {
        error = QStringLiteral("the metadata part is damaged: %1").arg(xml.errorString());
        return false;
    }
    if (layout.containerEnd < 0) {
        error = QStringLiteral("the metadata part has no %1 element").arg(container.localName);
        return false;
    }
    return true;
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString qualifiedName(const Layout &layout, const MetadataXmlEditor::Element &element, QString *declaration)
{
    const auto it = layout.prefixes.constFind(element.namespaceUri);
    if (it != layout.prefixes.constEnd())
        return it->isEmpty() ? element.localName : *it + QLatin1Char(':') + element.localName;
    *declaration = QStringLiteral(" xmlns:%1=\"%2\"").arg(element.preferredPrefix, escaped(element.namespaceUri));
    return element.preferredPrefix + QLatin1Char(':') + element.localName;
}

QString newElement(const Layout &layout, const MetadataXmlEditor::Element &element, const QString &text)
{
    QString declaration;
    const QString name = qualifiedName(layout, element, &declaration);
    return QStringLiteral("<%1%2>%3</%1>").arg(name, declaration, escaped(text));
}

// The old element with its start tag, attributes and all, and new content.
QString refilled(const QString &xml, const Child &child, const QString &text)
{
    QString startTag = xml.mid(child.start, child.tagEnd - child.start);
    if (child.selfClosing) {
        startTag.chop(2);
        startTag = startTag.trimmed() + QLatin1Char('>');
    }
    return startTag + escaped(text) + QStringLiteral("</") + child.qualifiedName + QLatin1Char('>');
}

QList<const Child *> childrenNamed(const Layout &layout, const MetadataXmlEditor::Element &element,
                                   const MetadataXmlEditor::Filter &filter)
{
    QList<const Child *> found;
    for (const Child &child : layout.children) {
        if (child.namespaceUri == element.namespaceUri && child.localName == element.localName
            && (!filter || filter(child.attributes)))
            found.append(&child);
    }
    return found;
}
}

MetadataXmlEditor::MetadataXmlEditor(const QString &xml, const Element &container)
    : m_xml(xml)
    , m_container(container)
{
}

void MetadataXmlEditor::setFirst(const Element &element, const QString &text)
{
    m_edits.append({element, text.isEmpty() ? QStringList() : QStringList{text}, Mode::First, {}});
}

void MetadataXmlEditor::setAll(const Element &element, const QStringList &texts)
{
    m_edits.append({element, texts, Mode::All, {}});
}

void MetadataXmlEditor::setPicked(const Element &element, const QStringList &texts, const Filter &filter)
{
    m_edits.append({element, texts, Mode::Picked, filter});
}

void MetadataXmlEditor::removePicked(const Element &element, const Filter &filter)
{
    m_edits.append({element, {}, Mode::Picked, filter});
}

QString MetadataXmlEditor::result()
{
    Layout layout;
    if (!readLayout(m_xml, m_container, layout, m_error))
        return QString();
    QList<Splice> splices;
    QString appended;
    for (const Edit &edit : qAsConst(m_edits)) {
        QList<const Child *> old = childrenNamed(layout, edit.element, edit.filter);
        if (edit.mode == Mode::First && old.size() > 1)
            old = old.mid(0, 1);
        // Texts go into the old elements in order (all of them into the first one's
        // place for All); what is left over is removed or added.
        const bool refill = edit.mode != Mode::All;
        const int kept = refill ? qMin(old.size(), edit.texts.size()) : qMin(old.size(), 1);
        for (int i = 0; i < old.size(); ++i) {
            QString replacement;
            if (refill && i < kept) {
                replacement = refilled(m_xml, *old.at(i), edit.texts.at(i));
            } else if (!refill && i == 0) {
                for (const QString &text : edit.texts)
                    replacement += newElement(layout, edit.element, text);
            }
            splices.append({old.at(i)->start, old.at(i)->end, replacement});
        }
        QString added;
        for (int i = refill ? kept : (old.isEmpty() ? 0 : edit.texts.size()); i < edit.texts.size(); ++i)
            added += newElement(layout, edit.element, edit.texts.at(i));
        if (added.isEmpty())
            continue;
        if (old.isEmpty() || kept == 0)
            appended += added;
        else
            splices.append({old.at(kept - 1)->end, old.at(kept - 1)->end, added});
    }
    if (!appended.isEmpty())
        splices.append({layout.containerEnd, layout.containerEnd, appended});
    // From the end, so that earlier offsets stay valid.
    // An insertion where a removed element starts goes in after the removal.
    std::sort(splices.begin(), splices.end(), [](const Splice &a, const Splice &b) {
        return a.start != b.start ? a.start > b.start : a.end > b.end;
    });
    QString edited = m_xml;
    for (const Splice &splice : qAsConst(splices))
        edited.replace(splice.start, splice.end - splice.start, splice.text);
    return edited;
}

QString MetadataXmlEditor::errorString() const
{
    return m_error;
}
}
