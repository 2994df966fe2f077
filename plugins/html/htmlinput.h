#ifndef VELMORA_HTMLINPUT_H
#define VELMORA_HTMLINPUT_H

#include <QByteArray>

namespace Velmora
{
/**
 * The page @p data as UTF-8, decoded from the encoding its byte-order mark, its
 * meta charset or its XML declaration names (else UTF-8 when it is valid UTF-8,
 * else Latin-1), without a byte-order mark or NUL characters. The parser is
 * handed these bytes and told to ignore what the page declares, so that what
 * it parses is exactly what crowdedTag() scanned.
 */
QByteArray pageAsUtf8(const QByteArray &data);

/**
 * Where the start tag begins from which on the page's tags hold more attributes
 * than the parser may compare, or -1 when no tag does. libxml2's HTML parser
 * checks each attribute of a tag against all before it, so a tag of n
 * attributes costs n²/2 comparisons (a megabyte of them, minutes): the tags are
 * scanned as the parser reads them (quoted values and the raw content of script
 * and style elements skipped, never a tag the parser sees), and the page is
 * parsed up to the tag that would take the total past MaxAttributeComparisons.
 */
qsizetype crowdedTag(const QByteArray &utf8);

/// Comparisons of attributes allowed for one page; real pages need a few thousand.
constexpr qint64 MaxAttributeComparisons = 16 * 1024 * 1024;
}

#endif
