/*
 * Parses the command line of a subcommand and settles the usage errors common to them, so that a
 * caller only has to return its usage exit code on false. The caller adds its own options and
 * positional arguments first, since the parse happens inside parseSubcommand. Errors end with a
 * pointer to the command's help, while a help request ends the process here.
 */
#include "parsing.h"
#include "console.h"

#include "translation_p.h"

#include <QCoreApplication>

#include <cstdlib>

using Velmora::i18n;

namespace
{
// Qt's help names the program as it was started; the first line names the subcommand instead.
QString subcommandHelp(const QCommandLineParser &parser, const QString &command)
{
    QString help = parser.helpText();
    const int lineEnd = help.indexOf(QLatin1Char('\n'));
    const QString program = QCoreApplication::arguments().value(0);
    // The backward search starts at the end of the first line, so the description below it stays
    // untouched. With the program "./velmora" and the command "velmora user", "Usage: ./velmora
    // [options]" becomes "Usage: velmora user [options]". If the name is not found, the help stays
    // as Qt wrote it.
    const int at = program.isEmpty() ? -1 : help.lastIndexOf(program, lineEnd);
    if (at >= 0) {
        help.replace(at, program.size(), command);
    }
    return help;
}

// What went wrong in the parse, with the way to the command's help.
QString parseError(const QCommandLineParser &parser, const QString &command)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // Qt gives the names without dashes: "x" is shown as "-x", "colour" as "--colour".
        const QString dashes = unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
        return i18n("Unknown option \"%1\"; see \"velmora help %2\".")
            .subs(dashes + unknown.first())
            .subs(command)
            .toString();
    }
    QString text = parser.errorText();
    // The text continues with a semicolon, so its own full stop has to go.
    while (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return i18n("%1; see \"velmora help %2\".").subs(text).subs(command).toString();
}
}

bool parseSubcommand(QCommandLineParser &parser, const QStringList &arguments, int minimumPositional,
                     int maximumPositional, const QString &missing)
{
    // Qt's help option would add --help-all, which lists Qt's options: the tool has none.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, i18n("Show this help.").toString());
    parser.addOption(help);
    // Takes the first element unchecked: the list must hold at least the subcommand's name.
    const QString command = arguments.first();
    QStringList withProgram = arguments;
    // The parser skips the first element as the program's name, so the copy carries "velmora user"
    // there while command keeps the bare "user" for the messages.
    withProgram.first().prepend(QStringLiteral("velmora "));
    // parse() only reports failure, where process() would print Qt's own message and exit.
    if (!parser.parse(withProgram)) {
        reportError(parseError(parser, command));
        return false;
    }
    // Handled before the arguments are counted, so that --help works without a file.
    if (parser.isSet(help)) {
        standardOutput() << subcommandHelp(parser, withProgram.first()) << Qt::flush;
        std::exit(finishStandardOutput(ExitSuccess));
    }
    const int count = parser.positionalArguments().size();
    if (count < minimumPositional) {
        const QString what = missing.isEmpty() ? i18n("arguments").toString() : missing;
        reportError(i18n("Missing %1; see \"velmora help %2\".").subs(what).subs(command).toString());
        return false;
    }
    // A negative maximum means no upper limit.
    if (maximumPositional >= 0 && count > maximumPositional) {
        reportError(i18n("Too many arguments; see \"velmora help %1\".").subs(command).toString());
        return false;
    }
    return true;
}
