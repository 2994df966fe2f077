// velmora: reads and writes file metadata from the command line.
#include "commands.h"
#include "console.h"

#include "common/translation_p.h"

#include <QCoreApplication>

#include <functional>

using Velmora::i18n;
using Velmora::i18nc;

namespace
{
struct Subcommand {
    const char *name;
    std::function<int(const QStringList &)> run;
    const char *synopsis;
    const char *summaryContext;
    const char *summary;
};

const Subcommand subcommands[] = {
    {"extract", runExtract, "extract [--json] [--text] [--images DIR] [-r] [-j N] PATH...", I18N_NOOP("print the metadata of files")},
    {"mime", runMime, "mime FILE...", I18N_NOOP("print the MIME type of files")},
    {"user", runUser, "user [--add-tag T] [--remove-tag T] [--rating N] [--comment TEXT] [--origin-url URL] FILE...",
     I18N_NOOP("show or change tags, rating, comment and origin")},
    {"write", runWrite, "write FILE name=value...", I18N_NOOP("write properties into a file")},
    {"cover", runCover, "cover get FILE [OUT] | cover set FILE IMAGE [--role ROLE]", I18N_NOOP("read or replace the cover picture")},
    {"plugins", runPlugins, "plugins", I18N_NOOP("list every extractor and writer found")},
    {"properties", runProperties, "properties", I18N_NOOP("list the property vocabulary")},
};

void printUsage(QTextStream &stream)
{
    stream << i18n("Usage: velmora COMMAND [OPTIONS] [ARGUMENTS]").toString() << "\n\n" << i18n("Commands:").toString() << '\n';
    for (const Subcommand &command : subcommands) {
        stream << "  velmora " << command.synopsis << "\n      "
               << i18nc(command.summaryContext, command.summary).toString() << '\n';
    }
    stream << '\n' << i18n("Run \"velmora COMMAND --help\" for the options of a command.").toString() << '\n';
}
}

int main(int argc, char **argv)
{
    // The MIME database matches every file name against its glob patterns through
    // regular expressions built anew each time; compiling them to machine code costs
    // more than it saves (about a sixth of a whole run). A choice made in the
    // environment stands.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) {
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION_STRING));

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        printUsage(standardError());
        return ExitUsage;
    }
    const QString &first = arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printUsage(standardOutput());
        return ExitSuccess;
    }
    if (first == QLatin1String("--version")) {
        standardOutput() << "velmora " << QCoreApplication::applicationVersion() << '\n';
        return ExitSuccess;
    }
    for (const Subcommand &command : subcommands) {
        if (first == QLatin1String(command.name)) {
            return command.run(arguments);
        }
    }
    reportError(i18n("Unknown command \"%1\"; see \"velmora --help\".").subs(first).toString());
    return ExitUsage;
}
