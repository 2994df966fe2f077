#ifndef VELMORA_METADATAXMLEDITOR_H
#define VELMORA_METADATAXMLEDITOR_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>

#include <functional>

namespace Velmora
{
/**
 * Edits the children of one container element (office:meta, cp:coreProperties,
 * the OPF metadata) in a package's metadata part, leaving every other byte of
 * the document as it was: no re-serialisation, so namespaces, attributes,
 * comments and unknown elements survive unchanged.
 */
class MetadataXmlEditor
{
public:
    struct Element {
        QString namespaceUri;
        QString localName;
        /// The prefix a new element gets when the document declares none for the namespace.
        QString preferredPrefix;
    };

    /// @p xml is the whole part; the container is the first element named so.
    MetadataXmlEditor(const QString &xml, const Element &container);

    /**
     * The first such element gets @p text as its content, keeping its attributes
     * (an EPUB's refinements point to its id); one is added when there is none.
     * An empty @p text removes the first one.
     */
    void setFirst(const Element &element, const QString &text);
    /// Every such element is replaced by one element per text, in order, where the first was.
    void setAll(const Element &element, const QStringList &texts);

    /// Picks, by their attributes, the elements an edit applies to.
    using Filter = std::function<bool(const QXmlStreamAttributes &attributes)>;
    /**
     * The elements that @p filter picks get the texts in order, keeping their
     * attributes; picked elements beyond the texts are removed, and texts beyond
     * them are added after the last one.
     */
    void setPicked(const Element &element, const QStringList &texts, const Filter &filter);
    /// Removes every such element that @p filter picks.
    void removePicked(const Element &element, const Filter &filter);

    /// The edited document, or an empty string with errorString() set when the
    /// part is no well-formed XML, declares a DTD or lacks the container.
    QString result();
    QString errorString() const;

private:
    enum class Mode { First, All, Picked };
    struct Edit {
        Element element;
        QStringList texts;
        Mode mode;
        Filter filter;
    };
    QList<Edit> m_edits;
    QString m_xml;
    Element m_container;
    QString m_error;
};
}

#endif
