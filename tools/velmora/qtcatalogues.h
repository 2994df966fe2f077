#ifndef VELMORA_TOOL_QTCATALOGUES_H
#define VELMORA_TOOL_QTCATALOGUES_H

#include <QString>

class QCoreApplication;
class QFileDevice;

// Puts Qt's own texts that the tool shows (the command-line parser's help and
// errors, file errors) into the language that the tool's messages come in:
// Qt's catalogue for that language, and above it ours for a few of Qt's texts.
// Nothing is loaded when the tool speaks English. Call before any parser exists.
void loadQtTranslations(QCoreApplication *app);

// The error of a file device in the user's language. Qt words the most common
// system errors itself in English and leaves their translation to its callers.
QString fileErrorText(const QFileDevice &file);

#endif
