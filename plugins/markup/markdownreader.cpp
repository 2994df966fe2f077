// Markdown through cmark, CommonMark's reference parser: its tree is walked with
// cmark's iterator, which needs no recursion however deep the nesting.

#include "frontmatter.h"
#include "markupdocument.h"

#include <cmark.h>

#include <memory>

namespace Velmora
{
namespace
{
// cmark 0.30.2 walks back over every open image bracket each time a link closes,
// so that "![[]()" repeated costs time quadratic in its length (a minute for a
// MiB). Past this many "![" in one paragraph the rest are escaped to "!\[", which
// no real document reaches; a blank line ends every paragraph.
constexpr int MaxImageOpenersPerParagraph = 256;

QByteArray withBoundedImageOpeners(const QByteArray &source)
{
    QByteArray bounded;
    bounded.reserve(source.size());
    int openers = 0;
    bool blankSoFar = true;
    for (int at = 0; at < source.size(); ++at) {
        const char c = source.at(at);
        if (c == '\n') {
            if (blankSoFar) {
                openers = 0;
            }
            blankSoFar = true;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            blankSoFar = false;
        }
        if (c == '[' && at > 0 && source.at(at - 1) == '!' && ++openers > MaxImageOpenersPerParagraph) {
            bounded.append('\\');
        }
        bounded.append(c);
    }
    return bounded;
}

struct NodeDeleter {
    void operator()(cmark_node *node) const
    {
        cmark_node_free(node);
    }
};
struct IteratorDeleter {
    void operator()(cmark_iter *iterator) const
    {
        cmark_iter_free(iterator);
    }
};

// The text of the tree, a line per source line of each block, and the first
// level-1 heading.
class TextWalk
{
public:
    explicit TextWalk(MarkupDocument *document)
        : m_document(document)
    {
    }

    void visit(cmark_node *node, cmark_event_type event)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            addText(QString::fromUtf8(cmark_node_get_literal(node)));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            endLine();
            if (m_inTitle) {
                m_title += QLatin1Char(' ');
            }
            break;
        case CMARK_NODE_CODE_BLOCK:
            endLine();
            for (const QString &line : QString::fromUtf8(cmark_node_get_literal(node)).split(QLatin1Char('\n'))) {
                m_document->addLine(line);
            }
            break;
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_HTML_INLINE:
            break; // markup, no text
        case CMARK_NODE_HEADING:
            endLine();
            visitHeading(node, event);
            break;
        default:
            // Every other block starts and ends a line; links, images and
            // emphasis give the text of their children, never their URL.
            if (isBlock(node)) {
                endLine();
            }
            break;
        }
    }

    /// The text of the first level-1 heading, once the walk is done.
    QString finish()
    {
        endLine();
        return m_title.simplified();
    }

private:
    static bool isBlock(cmark_node *node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        return type >= CMARK_NODE_FIRST_BLOCK && type <= CMARK_NODE_LAST_BLOCK;
    }

    void visitHeading(cmark_node *node, cmark_event_type event)
    {
        if (event == CMARK_EVENT_ENTER) {
            m_inTitle = !m_titleFound && cmark_node_get_heading_level(node) == 1;
        } else if (m_inTitle) {
            m_inTitle = false;
            m_titleFound = true;
        }
    }

    void addText(const QString &text)
    {
        m_line += text;
        if (m_inTitle) {
            m_title += text;
        }
    }

    void endLine()
    {
        m_document->addLine(m_line);
        m_line.clear();
    }

    MarkupDocument *m_document;
    QString m_line;
    QString m_title;
    bool m_inTitle = false;
    bool m_titleFound = false;
};

void takeFrontMatter(const FrontMatter &front, MarkupDocument *document)
{
    document->title = front.valueOf({"title"});
    document->authors = front.valuesOf({"author", "authors"});
    document->date = front.valueOf({"date"});
    document->language = front.valueOf({"lang", "language"});
    document->description = front.valueOf({"description", "abstract"});
    document->keywords = front.valuesOf({"keywords", "tags"});
}
}

MarkupDocument readMarkdown(const QString &text)
{
    MarkupDocument document;
    const FrontMatter front = readFrontMatter(text);
    takeFrontMatter(front, &document);

    const QByteArray source = withBoundedImageOpeners(text.mid(front.bodyStart).toUtf8());
    const std::unique_ptr<cmark_node, NodeDeleter> root(
        cmark_parse_document(source.constData(), size_t(source.size()), CMARK_OPT_DEFAULT));
    if (!root) {
        return document;
    }
    const std::unique_ptr<cmark_iter, IteratorDeleter> iterator(cmark_iter_new(root.get()));
    TextWalk walk(&document);
    cmark_event_type event;
    while ((event = cmark_iter_next(iterator.get())) != CMARK_EVENT_DONE) {
        walk.visit(cmark_iter_get_node(iterator.get()), event);
    }
    const QString heading = walk.finish();
    if (document.title.isEmpty()) {
        document.title = heading;
    }
    return document;
}
}
