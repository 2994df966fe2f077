#include "parsing.h"
#include "console.h"

#include "common/translation_p.h"

using Velmora::i18n;

bool parseSubcommand(QCommandLineParser &parser, const QStringList &arguments, int minimumPositional, int maximumPositional)
{
    parser.addHelpOption();
    QStringList withProgram = arguments;
    withProgram.first().prepend(QStringLiteral("velmora "));
    if (!parser.parse(withProgram)) {
        reportError(parser.errorText());
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    const int count = parser.positionalArguments().size();
    if (count < minimumPositional || (maximumPositional >= 0 && count > maximumPositional)) {
        reportError(i18n("Wrong number of arguments; see \"%1 --help\".").subs(withProgram.first()).toString());
        return false;
    }
    return true;
}
