#ifndef VELMORA_TOOL_CONSOLE_H
#define VELMORA_TOOL_CONSOLE_H

#include <QString>
#include <QTextStream>

// Standard output carries only answers; everything else goes to standard error.
QTextStream &standardOutput();
QTextStream &standardError();

// @p text with every control character (C0, DEL, C1) written as an escape such as
// "\n", "\t" or "\x1b", so that metadata and file names cannot move the cursor,
// recolour or retitle the terminal, or break the one-line-per-value layout.
// With @p keepLineBreaks, line feeds and tabs pass (for a file's plain text).
QString terminalSafe(const QString &text, bool keepLineBreaks = false);

// "velmora: PATH: reason" on standard error.
void reportFileError(const QString &path, const QString &reason);
// "velmora: message" on standard error.
void reportError(const QString &message);

// "label: value" as the language writes it (French sets a non-breaking space
// before the colon).
QString labelled(const QString &label, const QString &value);

// Flushes standard output and checks that everything reached it: a failed write
// (a full disk, a closed pipe) is reported and turns @p status into a failure.
int finishStandardOutput(int status);

bool standardErrorIsTerminal();
bool standardOutputIsTerminal();

// Exit statuses of the tool.
enum ExitStatus { ExitSuccess = 0, ExitSomeFileFailed = 1, ExitUsage = 2 };

#endif
