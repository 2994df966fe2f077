#ifndef VELMORA_TOOL_PARSING_H
#define VELMORA_TOOL_PARSING_H

#include <QCommandLineParser>
#include <QStringList>

// Parses a subcommand's arguments (its name first) with --help added; prints
// help and exits on --help, reports bad usage and returns false otherwise.
bool parseSubcommand(QCommandLineParser &parser, const QStringList &arguments, int minimumPositional, int maximumPositional = -1);

#endif
