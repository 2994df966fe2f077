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
    const int at = program.isEmpty() ? -1 : help.lastIndexOf(program, lineEnd);
    if (at >= 0) {
        help.replace(at, program.size(), command);
    }
    return help;
}
}

bool parseSubcommand(QCommandLineParser &parser, const QStringList &arguments, int minimumPositional, int maximumPositional)
{
    parser.addHelpOption();
    QStringList withProgram = arguments;
    withProgram.first().prepend(QStringLiteral("velmora "));
    if (!parser.parse(withProgram)) {
        reportError(parser.errorText());
        return false;
    }
    // Qt's parser offers --help-all too; the tool has no Qt options of its own to add.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        standardOutput() << subcommandHelp(parser, withProgram.first()) << Qt::flush;
        std::exit(ExitSuccess);
    }
    const int count = parser.positionalArguments().size();
    if (count < minimumPositional || (maximumPositional >= 0 && count > maximumPositional)) {
        reportError(i18n("Wrong number of arguments; see \"%1 --help\".").subs(withProgram.first()).toString());
        return false;
    }
    return true;
}
