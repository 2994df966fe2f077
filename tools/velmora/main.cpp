// velmora: reads and writes file metadata from the command line.
#include "commands.h"
#include "console.h"
#include "filenames.h"
#include "qtcatalogues.h"

#include "mimelookup_p.h"
#include "translation_p.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <functional>

using Velmora::i18n;
using Velmora::i18nc;

namespace
{
struct Subcommand {
    const char *name;
    std::function<int(const QStringList &)> run;
    const char *synopsisContext; // null for a synopsis with nothing to translate
    const char *synopsis;
    const char *summaryContext;
    const char *summary;
};

int runHelp(const QStringList &arguments);

// Every synopsis is a message of its own: its placeholders are the language's.
const Subcommand subcommands[] = {
    {"extract", runExtract,
     I18NC_NOOP("@info:shell command synopsis; placeholders in capitals", "extract [--json] [--formatted] [-p NAME]... [--text] [--images DIR] [-r] [-j N] PATH..."),
     I18N_NOOP("print the metadata of files")},
    {"mime", runMime, I18NC_NOOP("@info:shell command synopsis; placeholders in capitals", "mime FILE..."), I18N_NOOP("print the MIME type of files")},
    {"user", runUser,
     I18NC_NOOP("@info:shell command synopsis; placeholders in capitals",
                "user [--add-tag TAG] [--remove-tag TAG] [--rating N] [--comment TEXT] [--origin-url URL] FILE..."),
     I18N_NOOP("show or change tags, rating, comment and origin")},
    {"write", runWrite, I18NC_NOOP("@info:shell command synopsis; placeholders in capitals", "write FILE name=value... | write --list FILE"),
     I18N_NOOP("write properties into a file")},
    {"cover", runCover, I18NC_NOOP("@info:shell command synopsis; placeholders in capitals", "cover get FILE [OUT] | cover set FILE IMAGE [--role ROLE]"),
     I18N_NOOP("read or replace the cover picture")},
    {"plugins", runPlugins, nullptr, "plugins", I18N_NOOP("list every extractor and writer found")},
    {"properties", runProperties, nullptr, "properties", I18N_NOOP("list the property vocabulary")},
    {"help", runHelp, I18NC_NOOP("@info:shell command synopsis; placeholders in capitals", "help [COMMAND]"), I18N_NOOP("show this help, or the options of a command")},
};

void printUsage(QTextStream &stream)
{
    stream << i18n("Usage: velmora COMMAND [OPTIONS] [ARGUMENTS]").toString() << "\n\n" << i18n("Commands:").toString() << '\n';
    for (const Subcommand &command : subcommands) {
        const QString synopsis = command.synopsisContext ? i18nc(command.synopsisContext, command.synopsis).toString()
                                                         : QString::fromLatin1(command.synopsis);
        stream << "  velmora " << synopsis << "\n      "
               << i18nc(command.summaryContext, command.summary).toString() << '\n';
    }
    stream << '\n' << i18n("Run \"velmora help COMMAND\" for the options of a command.").toString() << '\n';
}

const Subcommand *findSubcommand(const QString &name)
{
    for (const Subcommand &command : subcommands) {
        if (name == QLatin1String(command.name)) {
            return &command;
        }
    }
    return nullptr;
}

// "velmora help" alone is the usage; "velmora help COMMAND" is that command's --help.
int runHelp(const QStringList &arguments)
{
    if (arguments.size() == 1 || arguments.at(1) == QLatin1String("help") || arguments.at(1) == QLatin1String("--help")) {
        printUsage(standardOutput());
        return ExitSuccess;
    }
    const Subcommand *command = arguments.size() == 2 ? findSubcommand(arguments.at(1)) : nullptr;
    if (!command) {
        reportError(i18n("Unknown command \"%1\"; see \"velmora --help\".").subs(arguments.mid(1).join(QLatin1Char(' '))).toString());
        return ExitUsage;
    }
    return command->run({arguments.at(1), QStringLiteral("--help")});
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
    // While TZ is unset, glibc checks /etc/localtime anew (a stat() under its
    // process-wide time zone lock) on every mktime(): for each date Qt makes in
    // local time and each entry libzip lists, so the jobs queue on that lock.
    // Naming the zone it uses anyway, before any thread starts, spares that;
    // Qt reads ":/etc/localtime" as the system zone too.
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        qputenv("TZ", ":/etc/localtime");
    }
    // Past a file size limit a write then fails with a reason to report, instead of
    // the signal ending the tool without a word (the file is kept either way).
    std::signal(SIGXFSZ, SIG_IGN);
    // Before any MIME lookup, so that a damaged cache never reaches Qt.
    Velmora::MimeLookup::checkCaches();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION_STRING));
    loadQtTranslations(&app);

    const QStringList arguments = programArguments(argc, argv);
    if (arguments.isEmpty()) {
        printUsage(standardError());
        return ExitUsage;
    }
    const QString &first = arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printUsage(standardOutput());
        return finishStandardOutput(ExitSuccess);
    }
    if (first == QLatin1String("--version")) {
        standardOutput() << "velmora " << QCoreApplication::applicationVersion() << '\n';
        return finishStandardOutput(ExitSuccess);
    }
    if (const Subcommand *command = findSubcommand(first)) {
        return finishStandardOutput(command->run(arguments));
    }
    reportError(i18n("Unknown command \"%1\"; see \"velmora --help\".").subs(first).toString());
    return ExitUsage;
}
