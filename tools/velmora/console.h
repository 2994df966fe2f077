#ifndef VELMORA_TOOL_CONSOLE_H
#define VELMORA_TOOL_CONSOLE_H

#include <QString>
#include <QTextStream>

// Standard output carries only answers; everything else goes to standard error.
QTextStream &standardOutput();
QTextStream &standardError();

// "velmora: PATH: reason" on standard error.
void reportFileError(const QString &path, const QString &reason);
// "velmora: message" on standard error.
void reportError(const QString &message);

// "label: value" as the language writes it (French sets a non-breaking space
// before the colon).
QString labelled(const QString &label, const QString &value);

bool standardErrorIsTerminal();
bool standardOutputIsTerminal();

// Exit statuses of the tool.
enum ExitStatus { ExitSuccess = 0, ExitSomeFileFailed = 1, ExitUsage = 2 };

#endif
