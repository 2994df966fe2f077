/*
 * Strips lightweight markup from text, holding no state between calls. A reader splits its
 * document with linesOf, then passes single lines through the list, table and emphasis helpers,
 * often one inside another. Emphasis is judged only by the characters on either side of a marker,
 * so an unmatched marker cannot affect the rest of the line. Leftover blanks are not tidied here.
 */
#include "inlinemarkup.h"

namespace Velmora
{
namespace
{
bool opensAfter(QChar c)
{
    return c.isSpace() || QStringLiteral("([{<\"'-/:").contains(c);
}

bool closesBefore(QChar c)
{
    return c.isSpace() || QStringLiteral(".,;:!?)]}>\"'-/\\").contains(c);
}

// The length of the marker of @p markers that stands at @p at as an opening or
// closing marker, or 0.
int markerAt(const QString &line, int at, const QStringList &markers)
{
    // The first marker that matches the text decides, even when it neither opens nor closes.
    for (const QString &marker : markers) {
        if (!QStringView(line).mid(at).startsWith(marker)) {
            continue;
        }
        const int after = at + marker.size();
        const bool opening =
            (at == 0 || opensAfter(line.at(at - 1))) && after < line.size() && !line.at(after).isSpace();
        const bool closing =
            at > 0 && !line.at(at - 1).isSpace() && (after == line.size() || closesBefore(line.at(after)));
        if (opening || closing) {
            return marker.size();
        }
        return 0;
    }
    return 0;
}
}

QString withoutMarkers(const QString &line, const QStringList &markers, bool escapes)
{
    QString plain;
    plain.reserve(line.size());
    for (int at = 0; at < line.size();) {
        // A backslash that ends the line has nothing to keep and is handled as an ordinary
        // character.
        if (escapes && line.at(at) == QLatin1Char('\\') && at + 1 < line.size()) {
            plain += line.at(at + 1);
            at += 2;
            continue;
        }
        const int marker = markerAt(line, at, markers);
        if (marker > 0) {
            at += marker;
            continue;
        }
        plain += line.at(at++);
    }
    return plain;
}

QStringList linesOf(const QString &text)
{
    // A final line end yields one last empty line, and empty text yields a single empty line.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return lines;
}

QString withoutListMarker(const QString &line)
{
    const QString trimmed = line.trimmed();
    int at = 0;
    if (trimmed.startsWith(QLatin1String("- ")) || trimmed.startsWith(QLatin1String("* "))
        || trimmed.startsWith(QLatin1String("+ "))) {
        at = 2;
    } else if (trimmed.startsWith(QLatin1String("#. "))) {
        at = 3;
    } else {
        // At most nine digits are taken. "12) item" stops at 2, finds ")" and a blank, and cuts at
        // 4, leaving "item"; with a tenth digit the line is returned untouched.
        while (at < trimmed.size() && at < 9 && trimmed.at(at).isDigit()) {
            ++at;
        }
        const bool numbered = at > 0 && at + 1 < trimmed.size()
            && (trimmed.at(at) == QLatin1Char('.') || trimmed.at(at) == QLatin1Char(')'))
            && trimmed.at(at + 1).isSpace();
        at = numbered ? at + 2 : 0;
    }
    return at > 0 ? trimmed.mid(at) : line;
}

bool isRuleOf(const QString &line, QChar c, int minimum)
{
    const QString trimmed = line.trimmed();
    return trimmed.size() >= minimum && trimmed.count(c) == trimmed.size();
}

QString tableCells(const QString &row)
{
    return row.split(QLatin1Char('|'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}
}
