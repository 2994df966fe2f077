#include "commands.h"
#include "console.h"
#include "filewalk.h"
#include "mimedetection.h"
#include "parsing.h"

#include "common/helpermanifest_p.h"
#include "common/installpaths_p.h"
#include "common/pluginmetadatafinder_p.h"
#include "common/translation_p.h"

#include <velmora/extraction.h>

#include <QDir>
#include <QJsonObject>

using namespace Velmora;

int runMime(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(i18n("Prints the MIME type of files, settled from name and content.").toString());
    parser.addPositionalArgument(QStringLiteral("FILE"), i18n("Files to examine.").toString(), QStringLiteral("FILE..."));
    if (!parseSubcommand(parser, arguments, 1)) {
        return ExitUsage;
    }
    const MimeDetector mime;
    bool failed = false;
    for (const QString &path : parser.positionalArguments()) {
        if (!checkReadableFile(path)) {
            failed = true;
            continue;
        }
        standardOutput() << terminalSafe(path) << ": " << mime.mimeTypeOf(path) << '\n';
    }
    return failed ? ExitSomeFileFailed : ExitSuccess;
}

int runProperties(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(i18n("Lists the property vocabulary: name, label, value type, indexing.").toString());
    if (!parseSubcommand(parser, arguments, 0, 0)) {
        return ExitUsage;
    }
    const QString indexed = i18nc("@item a property whose values are indexed", "indexed").toString();
    for (const QString &name : PropertyInfo::allNames()) {
        const PropertyInfo info = PropertyInfo::fromName(name);
        standardOutput() << name << '\t' << info.displayName() << '\t' << QVariant::typeToName(info.valueType()) << '\t'
                         << (info.shouldBeIndexed() ? indexed : QStringLiteral("-")) << '\n';
    }
    return ExitSuccess;
}

namespace
{
QStringList metadataMimeTypes(const PluginMetaData &plugin)
{
    return plugin.rawData().value(QLatin1String("MetaData")).toObject().value(QLatin1String("MimeTypes")).toObject().keys()
        + plugin.rawData().value(QLatin1String("MimeTypes")).toObject().keys();
}

void listLibraries(const QString &kind, const QString &relativeDir)
{
    const auto plugins = PluginMetaDataFinder::findPlugins(relativeDir, {}, PluginMetaDataFinder::AllowEmptyMetaData);
    for (const PluginMetaData &plugin : plugins) {
        const QStringList types = metadataMimeTypes(plugin);
        standardOutput() << kind << '\t' << plugin.fileName() << '\t'
                         << (types.isEmpty() ? i18n("(no metadata: MIME types known once loaded)").toString() : types.join(QLatin1Char(' ')))
                         << '\n';
    }
}

void listHelpers(const QString &kind, const QString &directory)
{
    const QDir dir(directory);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString helperDir = dir.filePath(name);
        if (!HelperManifest::isPresent(helperDir, HelperManifest::Presence::AnyEntry)) {
            continue;
        }
        const HelperManifest manifest = HelperManifest::read(helperDir);
        standardOutput() << kind << '\t' << (manifest.program.isEmpty() ? helperDir : manifest.program) << '\t'
                         << manifest.mimetypes.join(QLatin1Char(' ')) << '\n';
    }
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
    listLibraries(QStringLiteral("extractor"), QStringLiteral("ox5/velmora"));
    listHelpers(QStringLiteral("external-extractor"), InstallPaths::externalExtractorDir());
    listLibraries(QStringLiteral("writer"), QStringLiteral("ox5/velmora/writers"));
    listHelpers(QStringLiteral("external-writer"), InstallPaths::externalWriterDir());
    return ExitSuccess;
}
