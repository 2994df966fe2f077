// Title, meta data and visible text of HTML and XHTML pages, parsed by
// libxml2's HTML parser, which recovers from the tag soup real pages hold.
// At most the first InputLimit bytes are parsed, the tree is walked without
// recursion (so nesting costs no stack), and text and values stay within the
// document report's limits.

#include "htmlextractor_mimetypes.h"
#include "documentreport.h"

#include "logging_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

#include <QSet>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <memory>

namespace Velmora
{
namespace
{
// Pages beyond this size are parsed in their first part only.
constexpr qint64 InputLimit = 32 * 1024 * 1024;

struct DocumentFree {
    void operator()(xmlDoc *document) const
    {
        xmlFreeDoc(document);
    }
};

QString elementName(const xmlNode *node)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(node->name)).toLower();
}

QString attribute(const xmlNode *node, const char *name)
{
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text;
}

QString content(const xmlNode *node)
{
    xmlChar *value = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text.simplified();
}

// Elements whose content is never shown as text.
bool isHidden(const QString &name)
{
    static const QSet<QString> hidden = {
        QStringLiteral("head"),     QStringLiteral("script"), QStringLiteral("style"),  QStringLiteral("noscript"),
        QStringLiteral("template"), QStringLiteral("title"),  QStringLiteral("object"), QStringLiteral("svg"),
    };
    return hidden.contains(name);
}

// Elements that begin and end a paragraph of the text.
bool isBlock(const QString &name)
{
    static const QSet<QString> blocks = {
        QStringLiteral("p"),       QStringLiteral("div"),        QStringLiteral("br"),
        QStringLiteral("li"),      QStringLiteral("h1"),         QStringLiteral("h2"),
        QStringLiteral("h3"),      QStringLiteral("h4"),         QStringLiteral("h5"),
        QStringLiteral("h6"),      QStringLiteral("tr"),         QStringLiteral("td"),
        QStringLiteral("th"),      QStringLiteral("table"),      QStringLiteral("ul"),
        QStringLiteral("ol"),      QStringLiteral("dl"),         QStringLiteral("dt"),
        QStringLiteral("dd"),      QStringLiteral("pre"),        QStringLiteral("section"),
        QStringLiteral("article"), QStringLiteral("blockquote"), QStringLiteral("header"),
        QStringLiteral("footer"),  QStringLiteral("nav"),        QStringLiteral("aside"),
        QStringLiteral("main"),    QStringLiteral("figure"),     QStringLiteral("figcaption"),
        QStringLiteral("address"), QStringLiteral("form"),       QStringLiteral("fieldset"),
        QStringLiteral("hr"),      QStringLiteral("caption"),    QStringLiteral("body"),
    };
    return blocks.contains(name);
}

// What the head reports, each property once: the first title and the first meta
// element of each name.
class HeadReader
{
public:
    explicit HeadReader(DocumentReport *report)
        : m_report(report)
    {
    }

    void element(const xmlNode *node, const QString &name)
    {
        if (name == QLatin1String("title")) {
            once(Property::Title, content(node));
        } else if (name == QLatin1String("meta")) {
            meta(node);
        }
    }

    void language(const xmlNode *root)
    {
        QString language = attribute(root, "lang");
        if (language.isEmpty()) {
            language = attribute(root, "xml:lang");
        }
        once(Property::Language, language.trimmed());
    }

private:
    void meta(const xmlNode *node)
    {
        const QString name = attribute(node, "name").trimmed().toLower();
        const QString value = attribute(node, "content");
        if (name == QLatin1String("author")) {
            once(Property::Author, value);
        } else if (name == QLatin1String("description")) {
            once(Property::Description, value);
        } else if (name == QLatin1String("generator")) {
            once(Property::Generator, value);
        } else if (name == QLatin1String("keywords")) {
            if (!m_seen.contains(Property::Keywords)) {
                m_seen.insert(Property::Keywords);
                m_report->addKeywords(value);
            }
        } else if (attribute(node, "http-equiv").trimmed().toLower() == QLatin1String("content-language")) {
            once(Property::Language, value.trimmed());
        }
    }

    void once(Property::Property property, const QString &value)
    {
        if (!value.trimmed().isEmpty() && !m_seen.contains(property)) {
            m_seen.insert(property);
            m_report->addString(property, value.simplified());
        }
    }

    DocumentReport *m_report;
    QSet<Property::Property> m_seen;
};

// Walks the tree in document order without recursion: the head's elements go to
// @p head, the visible text, paragraph by paragraph, to @p report.
void walk(xmlNode *root, HeadReader *head, DocumentReport *report)
{
    QString paragraph;
    const auto flush = [&paragraph, report] {
        report->paragraph(paragraph.simplified());
        paragraph.clear();
    };
    // Hidden elements around the current node.
    int hiddenDepth = 0;
    const auto close = [&hiddenDepth, &flush](const xmlNode *element) {
        const QString name = elementName(element);
        hiddenDepth -= isHidden(name) ? 1 : 0;
        if (isBlock(name)) {
            flush();
        }
    };
    xmlNode *node = root;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            const QString name = elementName(node);
            head->element(node, name);
            if (isBlock(name)) {
                flush();
            }
            if (node->children) {
                hiddenDepth += isHidden(name) ? 1 : 0;
                node = node->children;
                continue;
            }
        } else if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && hiddenDepth == 0
                   && report->wantsText() && paragraph.size() < report->textLeft()) {
            paragraph += QString::fromUtf8(reinterpret_cast<const char *>(node->content));
        }
        // Up to the next sibling, closing the elements left on the way.
        while (node != root && !node->next) {
            node = node->parent;
            if (node->type == XML_ELEMENT_NODE) {
                close(node);
            }
        }
        node = node == root ? nullptr : node->next;
    }
    flush();
}

// Control characters (those no page holds: NUL, ^A to ^H, ^N to ^Z, ^\ to ^_)
// outside UTF-16 or UTF-32 text, or no tag at all: no page, whatever the name says.
bool isPage(const QByteArray &data)
{
    const QByteArray head = data.left(4096);
    if (head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff")) {
        return true;
    }
    bool tag = false;
    for (int i = 0; i < head.size(); ++i) {
        const uchar c = uchar(head.at(i));
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1b) {
            return false;
        }
        if (c == '<' && i + 1 < head.size()) {
            const char next = head.at(i + 1);
            tag = tag || next == '!' || next == '/' || next == '?' || (next >= 'a' && next <= 'z')
                || (next >= 'A' && next <= 'Z');
        }
    }
    return tag;
}

void warn(ExtractionResult *result, const char *message)
{
    qCWarning(VELMORA_LOG) << message << result->inputUrl();
    result->addWarning(QLatin1String(message));
}

void readPage(ExtractionResult *result)
{
    const QByteArray data = RegularFile::readHead(result->inputUrl(), InputLimit);
    if (data.isNull()) {
        warn(result, "Cannot read the file");
        return;
    }
    if (data.isEmpty()) {
        return;
    }
    if (!isPage(data)) {
        warn(result, "Not an HTML document");
        return;
    }
    const int options =
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_COMPACT;
    const std::unique_ptr<xmlDoc, DocumentFree> document(
        htmlReadMemory(data.constData(), data.size(), nullptr, nullptr, options));
    xmlNode *root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root) {
        warn(result, "Not an HTML document");
        return;
    }
    DocumentReport report(result);
    report.addType(Type::Document);
    HeadReader head(&report);
    head.language(root);
    walk(root, &head, &report);
}
}

class HtmlExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "htmlextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit HtmlExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
        // libxml2 sets up its globals here, once, before any thread parses.
        xmlInitParser();
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        if (!(result->inputFlags() & (ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText))) {
            return;
        }
        readPage(result);
    }
};
}

#include "htmlextractor.moc"
