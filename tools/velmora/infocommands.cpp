/*
 * Holds three subcommands that print to standard output, one line for each file, property or
 * plug-in. Each passes its arguments through parseSubcommand first and returns ExitUsage when that
 * fails, before it prints a line of its own. runMime goes on past files it cannot read and shows
 * the failure in its exit code, while the two listings print tab-separated fields and end in
 * success.
 */
#include "commands.h"
#include "console.h"
#include "filewalk.h"
#include "mimedetection.h"
#include "parsing.h"
#include "propertyvalues.h"

#include "pluginlisting_p.h"
#include "translation_p.h"

#include <velmora/extraction.h>


using namespace Velmora;

int runMime(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(i18n("Prints the MIME type of files, settled from name and content.").toString());
    const QString file = i18nc("@info:shell placeholder in the help", "FILE").toString();
    parser.addPositionalArgument(file, i18n("Files to examine.").toString(), file + QStringLiteral("..."));
    if (!parseSubcommand(parser, arguments, 1, -1, file)) {
        return ExitUsage;
    }
    const MimeDetector mime;
    bool failed = false;
    // With both flags false a directory is not walked, and its error carries no hint about -r, an
    // option this command does not declare.
    for (const FileEntry &entry : collectFiles(parser.positionalArguments(), false, false)) {
        if (!entry.error.isEmpty()) {
            reportFileError(entry.shownPath, entry.error);
            // Only remembered here: with one missing file among three, the other two types are
            // still printed and the exit code is ExitSomeFileFailed.
            failed = true;
            continue;
        }
        // shownPath is for printing and path for opening; the two can differ, so they must not be
        // swapped.
        standardOutput() << terminalSafe(entry.shownPath) << ": " << mime.mimeTypeOf(entry.path) << '\n';
    }
    return failed ? ExitSomeFileFailed : ExitSuccess;
}

int runProperties(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(i18n("Lists the property vocabulary: name, label, kind of value (text, whole "
                                          "number, number, date and time, URL), indexing.")
                                         .toString());
    if (!parseSubcommand(parser, arguments, 0, 0)) {
        return ExitUsage;
    }
    const QString indexed = i18nc("@item a property whose values are indexed", "indexed").toString();
    for (const QString &name : PropertyInfo::allNames()) {
        const PropertyInfo info = PropertyInfo::fromName(name);
        // The last column falls back to "-", so a property that is not indexed still has all four
        // fields.
        standardOutput() << name << '\t' << info.displayName() << '\t' << valueTypeDescription(info) << '\t'
                         << (info.shouldBeIndexed() ? indexed : QStringLiteral("-")) << '\n';
    }
    return ExitSuccess;
}

namespace
{
// The names are not translated, so they read the same in every language. A new Kind needs a case
// here, or its first column is printed empty.
QString kindName(PluginListing::Kind kind)
{
    switch (kind) {
    case PluginListing::Kind::Extractor:
        return QStringLiteral("extractor");
    case PluginListing::Kind::ExternalExtractor:
        return QStringLiteral("external-extractor");
    case PluginListing::Kind::Writer:
        return QStringLiteral("writer");
    case PluginListing::Kind::ExternalWriter:
        return QStringLiteral("external-writer");
    }
    return {};
}
}

int runPlugins(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        i18n("Lists every extractor and writer found: kind, where it came from, MIME types.").toString());
    if (!parseSubcommand(parser, arguments, 0, 0)) {
        return ExitUsage;
    }
    const QString noMetaData = i18n("(no metadata: MIME types known once loaded)").toString();
    for (const PluginListing &plugin : listPlugins()) {
        // The note about missing metadata applies to the two kinds that are loaded; an external
        // one without MIME types prints an empty last field instead.
        const bool library = plugin.kind == PluginListing::Kind::Extractor || plugin.kind == PluginListing::Kind::Writer;
        standardOutput() << kindName(plugin.kind) << '\t' << plugin.origin << '\t'
                         << (library && plugin.mimetypes.isEmpty() ? noMetaData : plugin.mimetypes.join(QLatin1Char(' ')))
                         << '\n';
    }
    return ExitSuccess;
}
