#ifndef VELMORA_OLE_WORDTEXT_P_H
#define VELMORA_OLE_WORDTEXT_P_H

#include <QByteArray>
#include <QString>

namespace VelmoraOle
{
// A compound file larger than this is not copied to read its text.
constexpr qint64 WordFileLimit = 64 * 1024 * 1024;

/// Sets up libwv; a long-lived helper calls it before it confines itself.
void prepareWordText();

/**
 * Reads the body text of the Word document (97-2003, 6 or 95) in the compound
 * file @p file, the whole file in memory, through libwv: paragraphs, table cells,
 * footnotes and headers, with the results of fields but not their codes, without
 * hidden or deleted text, at most @p limit characters. libwv trusts the offsets
 * and lengths of the file's tables, so a document whose tables, text pieces or
 * formatting pages lie beyond its streams is refused before libwv sees it.
 * Returns false and sets @p error when the text cannot be read (the document is
 * encrypted, damaged or cut off); @p text is then empty.
 */
bool readWordText(const QByteArray &file, int limit, QString *text, QString *error);

/**
 * Whether this process let libwv read a document. libwv's faults can corrupt
 * memory without ending the process (a damaged style's properties made it free
 * a pointer it had overwritten): such a process must not read another file.
 */
bool libwvHasRun();
}

#endif
