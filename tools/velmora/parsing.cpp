#include "parsing.h"
#include "console.h"

#include "common/translation_p.h"

#include <QCoreApplication>

#include <cstdlib>

using Velmora::i18n;

namespace
{
// Qt's help names the program by the path it was started as; this one names the
// command ("velmora extract"). The tool has no Qt options of its own, so the help
// that --help-all asks for is the same. Exits like QCommandLineParser::showHelp.
[[noreturn]] void printHelp(const QCommandLineParser &parser, const QString &command)
{
    QString help = parser.helpText();
    const QString program = QCoreApplication::arguments().constFirst();
    const int at = help.indexOf(program);
    if (at >= 0) {
        help.replace(at, program.size(), command);
    }
    standardOutput() << help << Qt::flush;
    std::exit(ExitSuccess);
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
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        printHelp(parser, withProgram.first());
    }
    const int count = parser.positionalArguments().size();
    if (count < minimumPositional || (maximumPositional >= 0 && count > maximumPositional)) {
        reportError(i18n("Wrong number of arguments; see \"%1 --help\".").subs(withProgram.first()).toString());
        return false;
    }
    return true;
}
