// Org documents, line by line: the export keywords for metadata, then the text
// without keyword lines, drawers, comments, planning lines and markup characters.

#include "inlinemarkup.h"
#include "markupdocument.h"

#include <QRegularExpression>
#include <QVector>

namespace Velmora
{
namespace
{
bool isDrawerEnd(const QString &trimmed)
{
    return trimmed.compare(QLatin1String(":END:"), Qt::CaseInsensitive) == 0;
}

bool isHeadline(const QString &line)
{
    int stars = 0;
    while (stars < line.size() && line.at(stars) == QLatin1Char('*')) {
        ++stars;
    }
    return stars > 0 && stars < line.size() && line.at(stars) == QLatin1Char(' ');
}

bool isDrawerStart(const QString &trimmed)
{
    static const QRegularExpression drawer(QStringLiteral("^:[\\w-]+:$"));
    return trimmed.startsWith(QLatin1Char(':')) && !isDrawerEnd(trimmed) && drawer.match(trimmed).hasMatch();
}

// "* TODO [#A] Heading :tag:" gives "Heading". The blanks before the tags are
// matched from the first of them only: from each, a long run costs its length squared.
QString headlineText(const QString &line)
{
    static const QRegularExpression decoration(
        QStringLiteral("^\\*+\\s+((TODO|DONE|COMMENT)\\s+)?(\\[#\\w\\]\\s+)?|(?<!\\s)\\s+:[\\w@#%:]+:\\s*$"));
    return QString(line).remove(decoration);
}

QString inlineText(QString text)
{
    // No bracket inside: a match tried at each of many "[[" then ends at the next
    // one, not at the line's end, which would cost the line's length squared.
    static const QRegularExpression describedLink(QStringLiteral("\\[\\[[^\\[\\]]*\\]\\[([^\\[\\]]*)\\]\\]"));
    static const QRegularExpression plainLink(QStringLiteral("\\[\\[([^\\[\\]]*)\\]\\]"));
    static const QRegularExpression footnote(QStringLiteral("\\[fn:[^\\[\\]]*\\]"));
    static const QRegularExpression checkbox(QStringLiteral("^\\[[ X-]\\]\\s+"));
    // Only where a bracket is: most lines have none.
    if (text.contains(QLatin1Char('['))) {
        text.replace(describedLink, QStringLiteral("\\1"));
        text.replace(plainLink, QStringLiteral("\\1"));
        text.remove(footnote);
        text.remove(checkbox);
    }
    static const QStringList markers = {QStringLiteral("*"), QStringLiteral("/"), QStringLiteral("_"),
                                        QStringLiteral("="), QStringLiteral("~"), QStringLiteral("+")};
    return withoutMarkers(text, markers);
}

class OrgReader
{
public:
    explicit OrgReader(const QString &text)
        : m_lines(linesOf(text))
    {
        findDrawerEnds();
    }

    MarkupDocument read()
    {
        bool inComment = false;
        for (int at = 0; at < m_lines.size(); ++at) {
            const QString &line = m_lines.at(at);
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(QLatin1String("#+"))) {
                inComment = readKeywordLine(trimmed, inComment);
            } else if (inComment || trimmed.startsWith(QLatin1String("# ")) || trimmed == QLatin1String("#")) {
                continue;
            } else if (isDrawerStart(trimmed) && m_drawerEnd.at(at) > 0) {
                at = m_drawerEnd.at(at);
            } else if (isHeadline(line)) {
                m_document.addLine(inlineText(headlineText(line)));
            } else if (trimmed.startsWith(QLatin1Char('|'))) {
                if (!trimmed.startsWith(QLatin1String("|-"))) {
                    m_document.addLine(inlineText(tableCells(trimmed)));
                }
            } else if (!isPlanning(trimmed)) {
                m_document.addLine(inlineText(withoutListMarker(trimmed)));
            }
        }
        return m_document;
    }

private:
    // For each line, the line of the ":END:" closing a drawer opened there, before
    // the next headline; 0 where none does. One pass from the end.
    void findDrawerEnds()
    {
        m_drawerEnd.fill(0, m_lines.size());
        int end = 0;
        for (int at = m_lines.size() - 1; at >= 0; --at) {
            const QString trimmed = m_lines.at(at).trimmed();
            if (isDrawerEnd(trimmed)) {
                end = at;
            } else if (isHeadline(m_lines.at(at))) {
                end = 0;
            } else {
                m_drawerEnd[at] = end;
            }
        }
    }

    static bool isPlanning(const QString &trimmed)
    {
        return trimmed.startsWith(QLatin1String("SCHEDULED:")) || trimmed.startsWith(QLatin1String("DEADLINE:"))
            || trimmed.startsWith(QLatin1String("CLOSED:"));
    }

    // "#+KEY: value" and "#+BEGIN_COMMENT"/"#+END_COMMENT"; whether a comment block is open after it.
    bool readKeywordLine(const QString &trimmed, bool inComment)
    {
        const int colon = trimmed.indexOf(QLatin1Char(':'));
        const QString key = trimmed.mid(2, colon < 0 ? -1 : colon - 2).trimmed().toLower();
        if (key == QLatin1String("begin_comment")) {
            return true;
        }
        if (key == QLatin1String("end_comment")) {
            return false;
        }
        if (!inComment && colon > 0) {
            takeKeyword(key, trimmed.mid(colon + 1).trimmed());
        }
        return inComment;
    }

    void takeKeyword(const QString &key, const QString &value)
    {
        if (value.isEmpty()) {
            return;
        }
        // Keywords given twice continue the value, as Org's exporters read them.
        const auto join = [&](QString *into) { *into = into->isEmpty() ? value : *into + QLatin1Char(' ') + value; };
        if (key == QLatin1String("title")) {
            join(&m_document.title);
        } else if (key == QLatin1String("author")) {
            m_document.authors.append(value);
        } else if (key == QLatin1String("date")) {
            m_document.date = timestamp(value);
        } else if (key == QLatin1String("language")) {
            m_document.language = value;
        } else if (key == QLatin1String("description")) {
            join(&m_document.description);
        } else if (key == QLatin1String("keywords")) {
            const bool separated = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char(';'));
            m_document.keywords += separated ? QStringList{value} : value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
    }

    // "<2024-03-10 Sun 14:30>" as "2024-03-10T14:30"; other dates as written.
    static QString timestamp(const QString &value)
    {
        static const QRegularExpression stamp(
            QStringLiteral("^[<\\[](\\d{4}-\\d{2}-\\d{2})(?: [^\\s\\d>\\]]+)?(?: (\\d{1,2}:\\d{2}))?[>\\]]$"));
        const QRegularExpressionMatch match = stamp.match(value);
        if (!match.hasMatch()) {
            return value;
        }
        QString time = match.captured(2);
        if (time.size() == 4) {
            time.prepend(QLatin1Char('0'));
        }
        return time.isEmpty() ? match.captured(1) : match.captured(1) + QLatin1Char('T') + time;
    }

    QStringList m_lines;
    QVector<int> m_drawerEnd;
    MarkupDocument m_document;
};
}

MarkupDocument readOrg(const QString &text)
{
    return OrgReader(text).read();
}
}
