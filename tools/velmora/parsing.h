#ifndef VELMORA_TOOL_PARSING_H
#define VELMORA_TOOL_PARSING_H

#include <QCommandLineParser>
#include <QStringList>

// Parses a subcommand's arguments (its name first) with --help added; prints
// help and exits on --help, reports bad usage and returns false otherwise.
// @p missing names what the user left out when fewer than @p minimumPositional
// arguments came (a placeholder of the help, such as "PATH").
bool parseSubcommand(QCommandLineParser &parser, const QStringList &arguments, int minimumPositional,
                     int maximumPositional = -1, const QString &missing = QString());

#endif
