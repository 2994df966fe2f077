// Title, meta data and visible text of HTML and XHTML pages, parsed by
// libxml2's HTML parser, which recovers from the tag soup real pages hold.
// The parser's events are taken as they come (no tree is built: a tree costs
// some fifty times the page's size), the parser itself stops nesting at its
// depth limit, at most the first InputLimit bytes are parsed, and text and
// values stay within the document report's limits.

#include "htmlextractor_mimetypes.h"
#include "documentreport.h"
#include "htmlinput.h"

#include "extractorinput_p.h"
#include "logging_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

#include <QSet>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>

namespace Velmora
{
namespace
{
// Pages beyond this size are parsed in their first part only.
constexpr qint64 InputLimit = 32 * 1024 * 1024;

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

QString utf8Text(const xmlChar *text, int length = -1)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text), length);
}

// The attributes of a start tag as the parser hands them: name, value (null
// when none), and so on, ended by a null name; the array itself may be null.
class Attributes
{
public:
    explicit Attributes(const xmlChar **attributes)
        : m_attributes(attributes)
    {
    }

    QString value(const char *name) const
    {
        for (const xmlChar **at = m_attributes; at && at[0]; at += 2) {
            if (qstricmp(reinterpret_cast<const char *>(at[0]), name) == 0) {
                return utf8Text(at[1]);
            }
        }
        return QString();
    }

private:
    const xmlChar **m_attributes;
};

// What the head reports, each property once: the first title and the first meta
// element of each name.
class HeadReader
{
public:
    explicit HeadReader(DocumentReport *report)
        : m_report(report)
    {
    }

    void title(const QString &text)
    {
        once(Property::Title, text);
    }

    void root(const Attributes &attributes)
    {
        QString language = attributes.value("lang");
        if (language.trimmed().isEmpty()) {
            language = attributes.value("xml:lang");
        }
        once(Property::Language, language.trimmed());
    }

    void meta(const Attributes &attributes)
    {
        const QString name = attributes.value("name").trimmed().toLower();
        const QString value = attributes.value("content");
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
        } else if (attributes.value("http-equiv").trimmed().toLower() == QLatin1String("content-language")) {
            once(Property::Language, value.trimmed());
        }
    }

private:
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

// Takes the parser's events in document order: the head's elements go to a
// HeadReader, the visible text, paragraph by paragraph, to the report. The
// parser closes every element it opens, those the page leaves open too.
class PageReader
{
public:
    explicit PageReader(DocumentReport *report)
        : m_report(report)
        , m_head(report)
    {
    }

    bool sawElements() const
    {
        return m_sawElements;
    }

    void start(const QString &name, const Attributes &attributes)
    {
        if (!m_sawElements && name == QLatin1String("html")) {
            m_head.root(attributes);
        }
        m_sawElements = true;
        if (name == QLatin1String("meta")) {
            m_head.meta(attributes);
        } else if (name == QLatin1String("title")) {
            ++m_titleDepth;
        }
        if (isBlock(name)) {
            flush();
        }
        m_hiddenDepth += isHidden(name) ? 1 : 0;
    }

    void end(const QString &name)
    {
        if (isHidden(name) && m_hiddenDepth > 0) {
            --m_hiddenDepth;
        }
        if (name == QLatin1String("title") && m_titleDepth > 0 && --m_titleDepth == 0) {
            m_head.title(m_title);
            m_title.clear();
        }
        if (isBlock(name)) {
            flush();
        }
    }

    void characters(const xmlChar *text, int length)
    {
        if (m_titleDepth > 0) {
            if (m_title.size() < DocumentReport::ValueLimit) {
                m_title += utf8Text(text, length);
            }
        } else if (m_hiddenDepth == 0 && m_report->wantsText() && m_paragraph.size() < m_report->textLeft()) {
            m_paragraph += utf8Text(text, length);
        }
    }

    void finish()
    {
        flush();
    }

private:
    void flush()
    {
        m_report->paragraph(m_paragraph.simplified());
        m_paragraph.clear();
    }

    DocumentReport *m_report;
    HeadReader m_head;
    QString m_paragraph;
    QString m_title;
    int m_hiddenDepth = 0; // hidden elements around the current point
    int m_titleDepth = 0;
    bool m_sawElements = false;
};

QString lowerName(const xmlChar *name)
{
    return utf8Text(name).toLower();
}

void startElement(void *page, const xmlChar *name, const xmlChar **attributes)
{
    static_cast<PageReader *>(page)->start(lowerName(name), Attributes(attributes));
}

void endElement(void *page, const xmlChar *name)
{
    static_cast<PageReader *>(page)->end(lowerName(name));
}

void characters(void *page, const xmlChar *text, int length)
{
    static_cast<PageReader *>(page)->characters(text, length);
}

// The parser's complaints about tag soup are no news: recovering is its job.
void ignoreError(void *, xmlErrorPtr)
{
}

// Runs libxml2's HTML parser over @p utf8 with @p page taking its events; no tree is built.
void parse(const QByteArray &utf8, PageReader *page)
{
    htmlParserCtxtPtr context = htmlCreateMemoryParserCtxt(utf8.constData(), int(utf8.size()));
    if (!context) {
        return;
    }
    htmlCtxtUseOptions(context,
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET
                           | HTML_PARSE_IGNORE_ENC);
    xmlSwitchEncoding(context, XML_CHAR_ENCODING_UTF8);
    xmlSAXHandler handler;
    memset(&handler, 0, sizeof handler);
    // With this mark the parser reports errors to serror, and nowhere else.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElement = startElement;
    handler.endElement = endElement;
    handler.characters = characters;
    handler.ignorableWhitespace = characters;
    handler.cdataBlock = characters;
    handler.serror = ignoreError;
    *context->sax = handler;
    context->userData = page;
    htmlParseDocument(context);
    htmlFreeParserCtxt(context);
    page->finish();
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

void readPage(ExtractionResult *result)
{
    const QByteArray data = RegularFile::readHead(result->inputUrl(), InputLimit);
    if (data.isNull()) {
        ExtractorInput::warn(result, "Cannot read the file");
        return;
    }
    if (data.isEmpty()) {
        return;
    }
    if (!isPage(data)) {
        ExtractorInput::warn(result, "Not an HTML document");
        return;
    }
    QByteArray utf8 = pageAsUtf8(data);
    const qsizetype crowded = crowdedTag(utf8);
    if (crowded >= 0) {
        qCDebug(VELMORA_LOG) << "Read up to a tag of too many attributes, at byte" << crowded << result->inputUrl();
        utf8.truncate(crowded);
    }
    DocumentReport report(result);
    PageReader page(&report);
    parse(utf8, &page);
    if (!page.sawElements()) {
        ExtractorInput::warn(result, "Not an HTML document");
        return;
    }
    report.addType(Type::Document);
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
