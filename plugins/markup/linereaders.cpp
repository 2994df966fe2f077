// The line-oriented formats whose markup needs no more than a look at each
// line: txt2tags, setext and MagicPoint.

#include "inlinemarkup.h"
#include "markupdocument.h"

#include <QRegularExpression>

namespace Velmora
{
namespace
{
// "= Title =", "++ Numbered ++[label]": the text between the marks, or nothing.
// Read by hand: a regular expression with a back reference costs a long line's
// length squared.
QString txt2tagsTitle(QString trimmed)
{
    const QChar mark = trimmed.isEmpty() ? QChar() : trimmed.front();
    if (mark != QLatin1Char('=') && mark != QLatin1Char('+')) {
        return QString();
    }
    static const QRegularExpression label(QStringLiteral("\\[[\\w-]*\\]$"));
    trimmed.remove(label);
    int level = 0;
    while (level < trimmed.size() && trimmed.at(level) == mark) {
        ++level;
    }
    const QString marks(level, mark);
    if (level > 5 || trimmed.size() <= 2 * level || !trimmed.endsWith(marks)
        || trimmed.at(trimmed.size() - level - 1) == mark) {
        return QString();
    }
    return trimmed.mid(level, trimmed.size() - 2 * level).trimmed();
}

QString txt2tagsInline(QString text)
{
    // "[label target]" shows its label; "[picture.png]" nothing.
    static const QRegularExpression link(QStringLiteral("\\[([^\\[\\]]*\\S)\\s+[^\\s\\[\\]]+\\]"));
    static const QRegularExpression image(QStringLiteral("\\[[^\\s\\[\\]]+\\.(png|jpe?g|gif|svg|bmp)\\]"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (text.contains(QLatin1Char('['))) {
        text.remove(image);
        text.replace(link, QStringLiteral("\\1"));
    }
    static const QStringList markers = {QStringLiteral("**"), QStringLiteral("//"), QStringLiteral("__"),
                                        QStringLiteral("--"), QStringLiteral("``"), QStringLiteral("''")};
    return withoutMarkers(text, markers);
}

// Lines that open or close an area of txt2tags: comment, verbatim, raw, tagged.
enum class Area { None, Comment, Verbatim, Raw, Tagged };

Area areaMark(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed == QLatin1String("%%%")) {
        return Area::Comment;
    }
    if (line == QLatin1String("```")) {
        return Area::Verbatim;
    }
    if (line == QLatin1String("\"\"\"")) {
        return Area::Raw;
    }
    if (line == QLatin1String("'''")) {
        return Area::Tagged;
    }
    return Area::None;
}

// The header's lines: none when the first is blank, else up to three, a blank line ending it early.
int txt2tagsHeader(const QStringList &lines, MarkupDocument *document)
{
    int count = 0;
    while (count < 3 && count < lines.size() && !lines.at(count).trimmed().isEmpty()) {
        ++count;
    }
    const auto field = [&](int index) { return index < count ? lines.at(index).trimmed() : QString(); };
    document->title = field(0);
    if (!field(1).isEmpty()) {
        document->authors.append(field(1));
    }
    // "%%mtime(%Y-%m-%d)" is filled in by the converter: no date of the document's.
    if (!field(2).contains(QLatin1String("%%"))) {
        document->date = field(2);
    }
    return count;
}
}

MarkupDocument readTxt2tags(const QString &text)
{
    MarkupDocument document;
    const QStringList lines = linesOf(text);
    Area area = Area::None;
    for (int at = txt2tagsHeader(lines, &document); at < lines.size(); ++at) {
        const QString &line = lines.at(at);
        const Area mark = areaMark(line);
        if (mark != Area::None && (area == Area::None || area == mark)) {
            area = area == mark ? Area::None : mark;
            continue;
        }
        if (area == Area::Comment || area == Area::Tagged) {
            continue;
        }
        if (area != Area::None) {
            document.addLine(line);
            continue;
        }
        const QString trimmed = line.trimmed();
        if (line.startsWith(QLatin1Char('%')) || isRuleOf(trimmed, QLatin1Char('-'), 20)
            || isRuleOf(trimmed, QLatin1Char('='), 20) || isRuleOf(trimmed, QLatin1Char('_'), 20)) {
            continue; // settings, comments, macros and separator lines
        }
        const QString title = txt2tagsTitle(trimmed);
        if (!title.isEmpty()) {
            document.addLine(txt2tagsInline(title));
        } else if (trimmed.startsWith(QLatin1Char('|'))) {
            document.addLine(txt2tagsInline(tableCells(trimmed)));
        } else if (trimmed.startsWith(QLatin1String(": "))) {
            document.addLine(txt2tagsInline(trimmed.mid(2)));
        } else {
            document.addLine(txt2tagsInline(withoutListMarker(trimmed)));
        }
    }
    return document;
}

// setext: a title underlined with "=" (the first is the document's) or a subhead with "-".
MarkupDocument readSetext(const QString &text)
{
    MarkupDocument document;
    const QStringList lines = linesOf(text);
    static const QStringList markers = {QStringLiteral("**"), QStringLiteral("~"), QStringLiteral("_")};
    for (int at = 0; at < lines.size(); ++at) {
        const QString line = lines.at(at).trimmed();
        const QString next = at + 1 < lines.size() ? lines.at(at + 1) : QString();
        const bool underlined =
            !line.isEmpty() && (isRuleOf(next, QLatin1Char('='), 2) || isRuleOf(next, QLatin1Char('-'), 2));
        if (underlined) {
            if (document.title.isEmpty() && isRuleOf(next, QLatin1Char('='), 2)) {
                document.title = withoutMarkers(line, markers).simplified();
            }
            ++at;
        }
        if (line == QLatin1String("$$")) {
            break; // the end of the text
        }
        QString plain = line.startsWith(QLatin1String("> ")) ? line.mid(2) : line;
        document.addLine(withoutMarkers(withoutListMarker(plain), markers));
    }
    return document;
}

// MagicPoint: "%" lines are directives ("%page" starts a slide), "%%" and "#" lines comments.
MarkupDocument readMagicPoint(const QString &text)
{
    MarkupDocument document;
    int pages = 0;
    for (const QString &line : linesOf(text)) {
        if (line.startsWith(QLatin1String("%page"), Qt::CaseInsensitive)) {
            ++pages;
        } else if (!line.startsWith(QLatin1Char('%')) && !line.startsWith(QLatin1Char('#'))) {
            document.addLine(line);
        }
    }
    document.pages = pages;
    return document;
}
}
