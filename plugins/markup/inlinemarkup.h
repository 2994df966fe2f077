#ifndef VELMORA_INLINEMARKUP_H
#define VELMORA_INLINEMARKUP_H

#include <QString>
#include <QStringList>

namespace Velmora
{
/**
 * @p line without the emphasis markers of lightweight markup: each of @p markers
 * (the longer before the shorter, "**" before "*") is dropped where it opens
 * (after the line's start, a blank or an opening bracket or quote, before a
 * non-blank) or closes (after a non-blank, before the line's end, a blank or
 * punctuation), and kept elsewhere, as in "2 * 3" or "snake_case". One pass, no
 * pairing: a line costs its length, whatever it holds. With @p escapes, a
 * backslash keeps the character after it.
 */
QString withoutMarkers(const QString &line, const QStringList &markers, bool escapes = false);

/// The lines of @p text, without their line ends (LF or CR LF).
QStringList linesOf(const QString &text);

/// @p line without a leading list marker ("- ", "* ", "+ ", "1. ", "2) ", "#. ").
QString withoutListMarker(const QString &line);

/// Whether @p line is @p c repeated at least @p minimum times, blanks around allowed.
bool isRuleOf(const QString &line, QChar c, int minimum);

/// The cells of a table row ("| a | b |") joined by blanks.
QString tableCells(const QString &row);
}

#endif
