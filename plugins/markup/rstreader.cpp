// reStructuredText, line by line: section titles by their adornments, the
// bibliographic fields of the first field list, directives without their
// options, and inline markup without its characters.

#include "inlinemarkup.h"
#include "markupdocument.h"

#include <QRegularExpression>
#include <QVector>

namespace Velmora
{
namespace
{
bool isAdornmentCharacter(QChar c)
{
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

// A line of one punctuation character repeated, the over- or underline of a title
// or a transition: the character, or a null one.
QChar adornment(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.size() < 2 || !isAdornmentCharacter(trimmed.front()) || line.front().isSpace()) {
        return QChar();
    }
    return trimmed.count(trimmed.front()) == trimmed.size() ? trimmed.front() : QChar();
}

bool isBlank(const QString &line)
{
    return line.trimmed().isEmpty();
}

bool isIndented(const QString &line)
{
    return !line.isEmpty() && line.front().isSpace();
}

struct Section {
    QString title;
    QChar style;
    bool overlined = false;
    bool operator==(const Section &other) const
    {
        return style == other.style && overlined == other.overlined;
    }
};

// The title starting at @p at (its overline or its text), the lines it takes.
int sectionAt(const QStringList &lines, int at, Section *section)
{
    const bool afterBlank = at == 0 || isBlank(lines.at(at - 1));
    if (!afterBlank || at + 1 >= lines.size()) {
        return 0;
    }
    const QString &line = lines.at(at);
    const QChar over = adornment(line);
    if (!over.isNull() && at + 2 < lines.size() && adornment(lines.at(at + 2)) == over && !isBlank(lines.at(at + 1))
        && adornment(lines.at(at + 1)).isNull()) {
        *section = {lines.at(at + 1).trimmed(), over, true};
        return 3;
    }
    const QChar under = adornment(lines.at(at + 1));
    const QString title = line.trimmed();
    if (over.isNull() && !under.isNull() && !isBlank(line) && !isIndented(line)
        && (lines.at(at + 1).trimmed().size() >= title.size() || lines.at(at + 1).trimmed().size() >= 4)) {
        *section = {title, under, false};
        return 2;
    }
    return 0;
}

class RstReader
{
public:
    explicit RstReader(const QString &text)
        : m_lines(linesOf(text))
    {
        for (QString &line : m_lines) {
            line.replace(QLatin1Char('\t'), QLatin1String("        "));
        }
    }

    MarkupDocument read()
    {
        QVector<Section> sections;
        bool bodySeen = false;
        for (int at = 0; at < m_lines.size();) {
            Section section;
            if (const int taken = sectionAt(m_lines, at, &section)) {
                m_titleFirst = m_titleFirst || (sections.isEmpty() && !bodySeen);
                sections.append(section);
                m_document.addLine(inlineText(section.title));
                at += taken;
                continue;
            }
            const QString &line = m_lines.at(at);
            if (isBlank(line)) {
                ++at;
                continue;
            }
            if (!bodySeen && isField(line)) {
                at = readBibliographicFields(at);
                bodySeen = true;
                continue;
            }
            bodySeen = true;
            at = readBlock(at);
        }
        if (m_titleFirst) {
            m_document.title = documentTitle(sections);
        }
        return m_document;
    }

private:
    // The first title, before any text, is the document's when no other title shares its adornment.
    static QString documentTitle(const QVector<Section> &sections)
    {
        if (sections.isEmpty() || sections.count(sections.first()) != 1) {
            return QString();
        }
        return inlineText(sections.first().title).simplified();
    }

    static bool isField(const QString &line)
    {
        static const QRegularExpression field(QStringLiteral("^:[^:`\\s][^:`]*:(\\s|$)"));
        return field.match(line).hasMatch();
    }

    // The lines indented below @p at (and blank lines between them), from @p at + 1; the index after them.
    int indentedBlockEnd(int at) const
    {
        int end = at + 1;
        for (int next = end; next < m_lines.size(); ++next) {
            if (isIndented(m_lines.at(next)) && !isBlank(m_lines.at(next))) {
                end = next + 1;
            } else if (!isBlank(m_lines.at(next))) {
                break;
            }
        }
        return end;
    }

    int readBibliographicFields(int at)
    {
        while (at < m_lines.size() && isField(m_lines.at(at))) {
            const QString &line = m_lines.at(at);
            const int colon = line.indexOf(QLatin1Char(':'), 1);
            const QString name = line.mid(1, colon - 1).trimmed().toLower();
            QStringList value{line.mid(colon + 1).trimmed()};
            const int end = indentedBlockEnd(at);
            for (int next = at + 1; next < end; ++next) {
                value.append(m_lines.at(next).trimmed());
            }
            takeField(name, inlineText(value.join(QLatin1Char(' '))).simplified());
            at = end;
        }
        return at;
    }

    void takeField(const QString &name, const QString &value)
    {
        if (name == QLatin1String("author")) {
            m_document.authors.append(value);
        } else if (name == QLatin1String("authors")) {
            static const QRegularExpression separators(QStringLiteral("[;,]"));
            m_document.authors += value.split(separators, Qt::SkipEmptyParts);
        } else if (name == QLatin1String("date")) {
            m_document.date = value;
        } else if (name == QLatin1String("copyright")) {
            m_document.copyright = value;
        } else if (name == QLatin1String("keywords")) {
            m_document.keywords.append(value);
        } else if (name == QLatin1String("abstract")) {
            m_document.description = value;
        }
    }

    // One paragraph, explicit markup block or literal line from @p at; the index after it.
    int readBlock(int at)
    {
        const QString &line = m_lines.at(at);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String(".. ")) || trimmed == QLatin1String("..")) {
            return readExplicitMarkup(at);
        }
        if (!adornment(line).isNull() && trimmed.size() >= 4) {
            return at + 1; // a transition, or a table's border
        }
        if (trimmed == QLatin1String("::")) {
            return at + 1;
        }
        QString text = trimmed;
        if (text.endsWith(QLatin1String(" ::"))) {
            text.chop(3);
        } else if (text.endsWith(QLatin1String("::"))) {
            text.chop(1);
        }
        if (text.startsWith(QLatin1String("| "))) {
            text = text.mid(2); // a line block
        }
        if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('|'))) {
            text = tableCells(text.remove(QLatin1Char('+')).remove(QLatin1Char('|')));
        }
        m_document.addLine(inlineText(withoutListMarker(text)));
        return at + 1;
    }

    // ".. name:: argument" and its options give nothing, its content its text;
    // footnotes and citations give their text; comments, targets and
    // substitution definitions nothing.
    int readExplicitMarkup(int at)
    {
        static const QRegularExpression directive(
            QStringLiteral("^\\s*\\.\\.\\s+(\\|[^|]+\\|\\s+)?([\\w:+.-]+)::(\\s|$)"));
        static const QRegularExpression note(QStringLiteral("^\\s*\\.\\.\\s+\\[[^\\]]+\\]\\s+(.*)$"));
        const QString &line = m_lines.at(at);
        const QRegularExpressionMatch directiveMatch = directive.match(line);
        if (directiveMatch.hasMatch()) {
            return readDirective(at, directiveMatch.captured(2).toLower(), !directiveMatch.captured(1).isEmpty());
        }
        const QRegularExpressionMatch noteMatch = note.match(line);
        if (noteMatch.hasMatch()) {
            m_document.addLine(inlineText(noteMatch.captured(1)));
            return at + 1;
        }
        return indentedBlockEnd(at);
    }

    int readDirective(int at, const QString &name, bool substitution)
    {
        const int end = indentedBlockEnd(at);
        int next = at + 1;
        for (; next < end && isField(m_lines.at(next).trimmed()); ++next) {
            if (name == QLatin1String("meta")) {
                takeMeta(m_lines.at(next).trimmed());
            }
        }
        // Raw output and substitutions are no text of the document.
        if (!substitution && name != QLatin1String("raw") && name != QLatin1String("meta")) {
            for (; next < end; ++next) {
                const QString content = m_lines.at(next).trimmed();
                m_document.addLine(inlineText(withoutListMarker(content)));
            }
        }
        return end;
    }

    // ".. meta::" options: what HTML writers put in the page's head.
    void takeMeta(const QString &option)
    {
        const int colon = option.indexOf(QLatin1Char(':'), 1);
        const QString name = option.mid(1, colon - 1).trimmed().toLower();
        const QString value = option.mid(colon + 1).trimmed();
        if (name == QLatin1String("keywords")) {
            m_document.keywords.append(value);
        } else if (name == QLatin1String("description") && m_document.description.isEmpty()) {
            m_document.description = value;
        }
    }

    // The blanks before an embedded target are matched from the first of them
    // only: a match tried from each of a long run would cost its length squared.
    static QString inlineText(QString text)
    {
        static const QRegularExpression footnoteReference(
            QStringLiteral("\\s?\\[(#[\\w-]*|\\*|\\d+|[A-Za-z][\\w.-]*)\\]_"));
        static const QRegularExpression embeddedTarget(QStringLiteral("(?<!\\s)\\s*<[^<>\\s]+>(?=`)"));
        static const QRegularExpression rolePrefix(QStringLiteral(":[A-Za-z][\\w.+-]*:(?=`)"));
        static const QRegularExpression roleSuffix(QStringLiteral("(?<=`):[A-Za-z][\\w.+-]*:"));
        static const QRegularExpression quotedReference(QStringLiteral("`__?(?=\\W|$)"));
        static const QRegularExpression wordReference(QStringLiteral("\\b(\\w+?)__?(?=[\\s.,;:!?)]|$)"));
        // Each only where its characters are: most lines have none.
        if (text.contains(QLatin1String("]_"))) {
            text.remove(footnoteReference);
        }
        if (text.contains(QLatin1Char('`'))) {
            text.remove(embeddedTarget);
            text.remove(rolePrefix);
            text.remove(roleSuffix);
            text.replace(quotedReference, QStringLiteral("`"));
        }
        if (text.contains(QLatin1Char('_'))) {
            text.replace(wordReference, QStringLiteral("\\1"));
        }
        static const QStringList markers = {QStringLiteral("**"), QStringLiteral("``"), QStringLiteral("*"),
                                            QStringLiteral("`"), QStringLiteral("|")};
        return withoutMarkers(text, markers, true);
    }

    QStringList m_lines;
    MarkupDocument m_document;
    bool m_titleFirst = false;
};
}

MarkupDocument readRestructuredText(const QString &text)
{
    return RstReader(text).read();
}
}
