#ifndef VELMORA_OLE_WORKBOOKTEXT_P_H
#define VELMORA_OLE_WORKBOOKTEXT_P_H

#include <QByteArray>
#include <QString>

namespace VelmoraOle
{
/// How far the text of a workbook could be read.
enum class WorkbookText { Read, Damaged, Encrypted };

/**
 * The text of an Excel 97-2003 workbook's cells, from its "Workbook" stream
 * @p stream: the strings of its shared string table, a line each, in the order
 * the workbook lists them (CONTINUE records carry on a long table, a string
 * cut between two of them switching between 8- and 16-bit characters at the
 * cut); at most @p limit characters. Numbers and formulas' results are not
 * text here, and Excel 5 and 95 workbooks, which keep no such table, give none.
 * Damaged when a record or a string runs beyond the stream; @p text then holds
 * what came before.
 */
WorkbookText readWorkbookText(const QByteArray &stream, int limit, QString *text);
}

#endif
