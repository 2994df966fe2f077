#ifndef VELMORA_TOOL_WRITERRUN_H
#define VELMORA_TOOL_WRITERRUN_H

#include <velmora/writing.h>

#include <QStringList>

// What the writers of @p mimetype store, each once, in table order; false when none
// of them says.
bool writablePropertiesOf(const QList<Velmora::Writer *> &writers, const QString &mimetype,
                          QList<Velmora::Property::Property> *writable);

// Runs the writers one after the other on @p data. The outcome is the first failure,
// or, when no writer tells how it went and the file stayed as it was, the one clue
// left: nothing was written. What the writers that did not fail logged in the
// library's category goes into @p messages; a failure is told by its status alone.
Velmora::WriteStatus runWriters(const QList<Velmora::Writer *> &writers, const Velmora::WriteData &data,
                                QStringList *messages);

#endif
