// The paragraph and text engine of the office formats.
#include "officetext.h"

namespace Velmora
{
namespace Office
{
QString key(const QString &ns, const QString &name)
{
    return ns + QLatin1Char('|') + name;
}

QString key(const QXmlStreamReader &xml)
{
    return key(xml.namespaceUri().toString(), xml.name().toString());
}

namespace
{
// The paragraphs being read, innermost last: a paragraph nested in another one
// (a note, a text box) is reported on its own, before the rest of the outer one.
// Together they hold no more characters than the report may still deliver, so
// that nesting cannot multiply the text limit, and no repeat count or run of
// markup makes one grow past it.
class OpenParagraphs
{
public:
    explicit OpenParagraphs(const Report &report)
        : m_report(report)
    {
    }

    bool isEmpty() const
    {
        return m_open.isEmpty();
    }

    void open()
    {
        m_open.append(QString());
    }

    QString close()
    {
        const QString text = m_open.takeLast();
        m_held -= text.size();
        return text;
    }

    void append(QChar c, int count = 1)
    {
        const int room = qMin(count, this->room());
        if (room > 0) {
            m_open.last() += QString(room, c);
            m_held += room;
        }
    }

    void append(QStringView text)
    {
        const QStringView kept = text.left(qMax(0, room()));
        m_open.last() += kept;
        m_held += kept.size();
    }

    // Character data of OpenDocument paragraphs collapses white space runs to one space.
    void appendCollapsed(QStringView text)
    {
        QString &target = m_open.last();
        for (const QChar c : text) {
            if (room() <= 0) {
                return;
            }
            const bool space = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
            if (!space) {
                target += c;
                ++m_held;
            } else if (!target.endsWith(QLatin1Char(' '))) {
                target += QLatin1Char(' ');
                ++m_held;
            }
        }
    }

private:
    int room() const
    {
        return m_report.textLeft() - m_held;
    }

    const Report &m_report;
    QList<QString> m_open;
    int m_held = 0;
};

// text:s stands for c spaces; the count is the file's to choose, the room is not.
void appendSpaces(OpenParagraphs &open, const QXmlStreamReader &xml)
{
    const QStringView count = xml.attributes().value(TextNs, QStringLiteral("c"));
    open.append(QLatin1Char(' '), count.isEmpty() ? 1 : qBound(1, count.toInt(), 1000));
}

// Counts the pages (@p pages, when given) of the rest of the element the reader is in,
// without reading what they hold.
void countPages(BoundedXmlReader &reader, int depth, int *pages)
{
    while (pages && depth >= 0 && reader.readNext()) {
        if (reader.isStart(DrawNs, QStringLiteral("page")))
            ++*pages;
        depth += reader.xml().isStartElement() ? 1 : reader.xml().isEndElement() ? -1 : 0;
    }
}
}

void readParagraphs(BoundedXmlReader &reader, const ParagraphSyntax &syntax, Report &report, int *pages)
{
    const QXmlStreamReader &xml = reader.xml();
    OpenParagraphs open(report);
    int textDepth = 0;
    int depth = 0;
    while (report.wantsText() && reader.readNext()) {
        if (xml.isStartElement()) {
            ++depth;
            const QString name = key(xml);
            if (pages && name == key(DrawNs, QStringLiteral("page")))
                ++*pages;
            if (syntax.skipped.contains(name)) {
                reader.skipCurrentElement();
                --depth;
            } else if (syntax.paragraphs.contains(name)) {
                open.open();
            } else if (!open.isEmpty() && syntax.texts.contains(name)) {
                ++textDepth;
            } else if (!open.isEmpty() && syntax.lineBreaks.contains(name)) {
                open.append(QLatin1Char('\n'));
            } else if (!open.isEmpty() && syntax.tabs.contains(name)) {
                open.append(QLatin1Char('\t'));
            } else if (!open.isEmpty() && name == key(TextNs, QStringLiteral("s"))) {
                appendSpaces(open, xml);
            }
        } else if (xml.isEndElement()) {
            if (--depth < 0) {
                return;
            }
            const QString name = key(xml);
            if (syntax.paragraphs.contains(name) && !open.isEmpty()) {
                report.paragraph(open.close());
            } else if (syntax.texts.contains(name) && textDepth > 0) {
                --textDepth;
            }
        } else if (xml.isCharacters() && !open.isEmpty()) {
            if (syntax.texts.isEmpty()) {
                open.appendCollapsed(xml.text());
            } else if (textDepth > 0) {
                open.append(xml.text());
            }
        }
    }
    countPages(reader, depth, pages);
}
}
}
