#ifndef VELMORA_TOOL_COMMANDS_H
#define VELMORA_TOOL_COMMANDS_H

#include <QStringList>

// Each subcommand takes its own name followed by its arguments and returns the exit status.
int runExtract(const QStringList &arguments);
int runMime(const QStringList &arguments);
int runProperties(const QStringList &arguments);
int runPlugins(const QStringList &arguments);
int runUser(const QStringList &arguments);
int runWrite(const QStringList &arguments);
int runCover(const QStringList &arguments);

#endif
