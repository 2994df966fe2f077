#include "commands.h"
#include "console.h"
#include "extractionreport.h"
#include "filewalk.h"
#include "imageroles.h"
#include "messagecapture.h"
#include "messagehold.h"
#include "mimedetection.h"
#include "orderedpool.h"
#include "outputfiles.h"
#include "parsing.h"
#include "pathlists.h"
#include "propertyvalues.h"
#include "qtcatalogues.h"

#include "helperstart_p.h"
#include "translation_p.h"

#include <velmora/extraction.h>

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <optional>

using namespace Velmora;

namespace
{
struct ExtractOptions {
    bool json = false;
    bool formatted = false;
    bool text = false;
    bool recursive = false;
    bool valuesOnly = false;
    QString imageDir;
    QVector<Property::Property> selected; // empty: every property
    int jobs = 1;
};

// What extracting one file prints, made on a worker thread and printed in the
// order of the files: the messages held back and the errors met on the way, for
// standard error, then the report for standard output.
struct FileOutput {
    QVector<LoggedMessage> messages;
    QVector<QPair<QString, QString>> fileErrors; // path, reason
    QString report;
    bool failed = false;
};

// What one file gave: the result and what went wrong on the way.
struct FileReport {
    const FileEntry &entry;
    const SimpleExtractionResult &result;
    QMap<QString, QString> images; // role -> saved path
    QStringList warnings;
};

// The result's properties in table order, values oldest first, limited to the selection.
QVector<PropertyValues> shownProperties(const SimpleExtractionResult &result, const ExtractOptions &options)
{
    QVector<PropertyValues> properties = propertiesInTableOrder(result.properties());
    if (!options.selected.isEmpty()) {
        properties.erase(std::remove_if(properties.begin(), properties.end(),
                                        [&options](const PropertyValues &entry) { return !options.selected.contains(entry.first); }),
                         properties.end());
    }
    return properties;
}

QVariant singleOrList(const QVariantList &values)
{
    return values.size() == 1 ? values.first() : QVariant(values);
}

// Saves each image as DIR/<n>-<file name>-<role>.<suffix>, n being the file's place in
// the run, so that files of the same name never overwrite each other's pictures.
QMap<QString, QString> saveImages(const SimpleExtractionResult &result, const FileEntry &entry, int ordinal, const QString &directory,
                                  FileOutput *output)
{
    QMap<QString, QString> saved;
    const QMimeDatabase mimeDatabase;
    const QString baseName = QFileInfo(entry.shownPath).fileName();
    const auto images = result.imageData();
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        const QString suffix = mimeDatabase.mimeTypeForData(it.value()).preferredSuffix();
        const QString name = QString::number(ordinal) + QLatin1Char('-') + baseName + QLatin1Char('-') + imageRoleName(it.key())
            + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        const QString path = QDir(directory).filePath(name);
        // The name is predictable: whoever can write the directory may have put a link there.
        QString error;
        if (!writeNewFile(path, it.value(), &error)) {
            output->fileErrors.append({path, error});
            output->failed = true;
            continue;
        }
        saved.insert(imageRoleName(it.key()), path);
    }
    return saved;
}

void printAsText(QTextStream &out, const FileReport &report, const ExtractOptions &options)
{
    const SimpleExtractionResult &result = report.result;
    // Metadata and names come from the file: nothing in them may reach the terminal as a control.
    out << terminalSafe(report.entry.shownPath) << '\n';
    // A selection asks for those properties only.
    const QStringList types = options.selected.isEmpty() ? typeNames(result, true) : QStringList();
    if (options.selected.isEmpty()) {
        out << "  " << labelled(i18nc("@label", "MIME type").toString(), result.inputMimetype()) << '\n';
    }
    if (!types.isEmpty()) {
        out << "  " << labelled(i18nc("@label file types", "Types").toString(), QLocale().createSeparatedList(types)) << '\n';
    }
    for (const PropertyValues &entry : shownProperties(result, options)) {
        const PropertyInfo info(entry.first);
        out << "  " << labelled(info.displayName(), terminalSafe(info.formatAsDisplayString(singleOrList(entry.second)))) << '\n';
    }
    for (auto it = report.images.cbegin(); it != report.images.cend(); ++it) {
        out << "  "
            << labelled(i18nc("@label an embedded picture, %1 is its role", "Image (%1)").subs(it.key()).toString(), terminalSafe(it.value()))
            << '\n';
    }
    if (options.text && !result.text().trimmed().isEmpty()) {
        // Continuation lines indented, so that every line of the layout still starts a label or belongs to one.
        const QString text =
            terminalSafe(result.text().trimmed(), true).replace(QLatin1Char('\n'), QLatin1String("\n    "));
        out << "  " << labelled(i18nc("@label plain text of the file", "Text").toString(), text) << '\n';
    }
    for (const QString &warning : report.warnings) {
        out << "  " << labelled(i18nc("@label a problem met while reading the file", "Warning").toString(), terminalSafe(warning)) << '\n';
    }
}

// Only the values, one a line, for scripts: with a selection one line per property
// asked for, in the order asked (empty when the file has none), else every value in
// table order. Warnings go to standard error.
void printValues(QTextStream &out, const FileReport &report, const ExtractOptions &options, FileOutput *output)
{
    const QVector<PropertyValues> shown = shownProperties(report.result, options);
    const auto valueText = [](const PropertyValues &entry) {
        return terminalSafe(PropertyInfo(entry.first).formatAsDisplayString(singleOrList(entry.second)));
    };
    if (options.selected.isEmpty()) {
        for (const PropertyValues &entry : shown) {
            out << valueText(entry) << '\n';
        }
    }
    for (Property::Property property : options.selected) {
        const auto found = std::find_if(shown.cbegin(), shown.cend(),
                                        [property](const PropertyValues &entry) { return entry.first == property; });
        out << (found == shown.cend() ? QString() : valueText(*found)) << '\n';
    }
    if (options.text && !report.result.text().trimmed().isEmpty()) {
        out << terminalSafe(report.result.text().trimmed(), true) << '\n';
    }
    for (const QString &warning : report.warnings) {
        output->fileErrors.append({report.entry.shownPath, warning});
    }
}

// "name": {"label": ..., "value": ...}: what a properties panel shows, in table order.
QJsonArray formattedProperties(const QVector<PropertyValues> &properties)
{
    QJsonArray formatted;
    for (const PropertyValues &entry : properties) {
        const PropertyInfo info(entry.first);
        formatted.append(QJsonObject{{QStringLiteral("name"), info.name()},
                                     {QStringLiteral("label"), info.displayName()},
                                     {QStringLiteral("value"), info.formatAsDisplayString(singleOrList(entry.second))}});
    }
    return formatted;
}

void printAsJson(QTextStream &out, const FileReport &report, const ExtractOptions &options)
{
    const QVector<PropertyValues> shown = shownProperties(report.result, options);
    QJsonObject object = reportObject(report.entry.shownPath, report.result, shown, report.warnings, options.text);
    if (options.formatted) {
        object.insert(QStringLiteral("formatted"), formattedProperties(shown));
    }
    if (!report.images.isEmpty()) {
        QJsonObject saved;
        for (auto it = report.images.cbegin(); it != report.images.cend(); ++it) {
            saved.insert(it.key(), it.value());
        }
        object.insert(QStringLiteral("images"), saved);
    }
    out << jsonLine(object);
}

// A path that could not be read: named on standard error, and in the JSON as its own line.
void reportUnreadable(const FileEntry &entry, const ExtractOptions &options, FileOutput *output)
{
    output->fileErrors.append({entry.shownPath, entry.error});
    output->failed = true;
    if (options.json) {
        QTextStream(&output->report) << jsonLine(errorObject(entry.shownPath, entry.error));
    }
}

// "12 of 340 files, 56 files/s" on standard error, rewritten in place.
class Progress
{
public:
    explicit Progress(int total)
        : m_total(total)
        , m_enabled(standardErrorIsTerminal() && total > 1)
    {
        m_timer.start();
    }

    void fileDone(int done)
    {
        // Only long walks show progress, and at most a few times a second.
        if (!m_enabled || m_timer.elapsed() < 1000 || (m_lastShown.isValid() && m_lastShown.elapsed() < 200)) {
            return;
        }
        m_lastShown.start();
        const qlonglong rate = qRound64(done * 1000.0 / std::max<qint64>(1, m_timer.elapsed()));
        const QString speed = i18ncp("@info:progress files read per second", "%1 file/s", "%1 files/s", rate).subs(rate).toString();
        const QString line = i18ncp("@info:progress %1 files read of %2, %3 the speed", "%1 of %2 file, %3", "%1 of %2 files, %3", m_total)
                                 .subs(qlonglong(done))
                                 .subs(qlonglong(m_total))
                                 .subs(speed)
                                 .toString();
        standardError() << '\r' << line << "\x1b[K" << Qt::flush;
        m_shown = true;
    }

    ~Progress()
    {
        if (m_shown) {
            standardError() << "\r\x1b[K" << Qt::flush;
        }
    }

private:
    int m_total;
    bool m_enabled;
    bool m_shown = false;
    QElapsedTimer m_timer;
    QElapsedTimer m_lastShown;
};

ExtractionResult::Flags extractionFlags(const ExtractOptions &options)
{
    ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData;
    if (options.text) {
        flags |= ExtractionResult::ExtractPlainText;
    }
    if (!options.imageDir.isEmpty()) {
        flags |= ExtractionResult::RequestImages;
    }
    return flags;
}

// Extracts one file (the @p ordinal-th of the run) into what is to be printed for it.
// Runs on a worker thread: everything it touches is the worker's own or thread-safe.
FileOutput extractFile(const ExtractorCollection &collection, const MimeDetector &mime, const FileEntry &entry, int ordinal,
                       const ExtractOptions &options)
{
    FileOutput output;
    if (!entry.error.isEmpty()) {
        reportUnreadable(entry, options, &output);
        return output;
    }
    MessageHold::start(&output.messages);
    SimpleExtractionResult result(entry.path, mime.mimeTypeOf(entry.path), extractionFlags(options));
    const QStringList warnings = runExtractors(collection, entry.path, entry.shownPath, &result);
    MessageHold::stop();
    FileReport report{entry, result, {}, warnings};
    if (!options.imageDir.isEmpty()) {
        report.images = saveImages(result, entry, ordinal, options.imageDir, &output);
    }
    QTextStream out(&output.report);
    if (options.json) {
        printAsJson(out, report, options);
    } else if (options.valuesOnly) {
        printValues(out, report, options, &output);
    } else {
        printAsText(out, report, options);
    }
    return output;
}

// The value of --jobs: a whole number from 1 up, by default one thread per core.
bool parseJobs(const QCommandLineParser &parser, const QCommandLineOption &option, int *jobs)
{
    if (!parser.isSet(option)) {
        *jobs = std::max(1, QThread::idealThreadCount());
        return true;
    }
    bool ok = false;
    *jobs = parser.value(option).toInt(&ok);
    if (!ok || *jobs < 1) {
        reportError(i18n("The number of jobs must be a whole number from 1 up.").toString());
        return false;
    }
    return true;
}

// Starts a helper of every long-lived helper program that the run will need, one
// for the first file of each type they serve, so that their start overlaps the
// work on the files before. Looks at the first file of each name suffix (a few
// dozen at most): a hint, since the workers settle every file's type themselves.
// Of no use to a single file, which its worker reads at once.
void startHelpersAhead(const ExtractorCollection &collection, const QVector<FileEntry> &files)
{
    constexpr int MaxSuffixes = 32;
    // What loading the plug-ins logs is said again, for the file, by the worker.
    const MessageCapture silenced;
    const MimeDetector mime;
    QSet<QString> suffixes;
    QSet<QString> types;
    for (const FileEntry &entry : files) {
        if (suffixes.size() >= MaxSuffixes) {
            break;
        }
        const QString suffix = QFileInfo(entry.path).suffix().toLower();
        if (!entry.error.isEmpty() || suffixes.contains(suffix)) {
            continue;
        }
        suffixes.insert(suffix);
        const QString type = mime.mimeTypeOf(entry.path);
        if (!types.contains(type)) {
            types.insert(type);
            Velmora::startHelpersAhead(collection, type);
        }
    }
}

// Extracts the files on options.jobs threads, each with a collection of its own, and
// prints what each gave in the order of the files; false when something failed.
bool extractFiles(const QVector<FileEntry> &files, const ExtractOptions &options)
{
    MessageHold::install();
    Progress progress(files.size());
    bool failed = false;
    // Lives as long as the run, so that the helpers started ahead wait for it.
    std::optional<ExtractorCollection> ahead;
    if (files.size() > 1) {
        startHelpersAhead(ahead.emplace(), files);
    }
    const auto makeWorker = [&files, &options] {
        auto collection = std::make_shared<const ExtractorCollection>();
        auto mime = std::make_shared<const MimeDetector>();
        return [collection, mime, &files, &options](int item) {
            return extractFile(*collection, *mime, files.at(item), item + 1, options);
        };
    };
    runInOrder(files.size(), options.jobs, makeWorker, [&](int item, const FileOutput &output) {
        for (const LoggedMessage &message : output.messages) {
            MessageHold::passOn(message);
        }
        for (const auto &error : output.fileErrors) {
            reportFileError(error.first, error.second);
        }
        standardOutput() << output.report;
        failed = failed || output.failed;
        progress.fileDone(item + 1);
    });
    return !failed;
}

// The properties named by -p, in any letter case; false after reporting an unknown name.
bool selectProperties(const QStringList &names, QVector<Property::Property> *selected)
{
    for (const QString &name : names) {
        const Property::Property property = propertyFromUserName(name);
        if (property == Property::Empty) {
            reportError(i18n("Unknown property \"%1\"; \"velmora properties\" lists the names.").subs(name).toString());
            return false;
        }
        selected->append(property);
    }
    return true;
}
}

namespace
{
// The paths named as arguments and in the --files-from list, "-" standing for standard input.
bool gatherPaths(const QCommandLineParser &parser, const QString &listFile, bool nulSeparated, QStringList *paths)
{
    *paths = parser.positionalArguments();
    if (!listFile.isEmpty()) {
        QString error;
        if (!readPathList(listFile, nulSeparated, paths, &error)) {
            reportFileError(listFile, error);
            return false;
        }
    }
    return true;
}

// What the paths give to read: standard input as a copy of its bytes, shown as "-".
QVector<FileEntry> filesToRead(const QStringList &paths, bool recursive)
{
    QVector<FileEntry> files;
    for (const QString &path : paths) {
        if (path != QLatin1String("-")) {
            files += collectFiles({path}, recursive);
            continue;
        }
        QString error;
        const QString copy = standardInputCopy(&error);
        files.append(FileEntry{copy, path, error});
    }
    return files;
}

// Combinations that make no sense, refused before anything is read.
bool checkCombinations(const ExtractOptions &options, const QStringList &paths, const QString &listFile)
{
    if (options.valuesOnly && options.json) {
        reportError(i18n("--values and --json exclude each other.").toString());
        return false;
    }
    if (paths.count(QStringLiteral("-")) + (listFile == QLatin1String("-") ? 1 : 0) > 1) {
        reportError(i18n("Standard input (\"-\") can be read only once.").toString());
        return false;
    }
    if (paths.isEmpty() && listFile.isEmpty()) {
        reportError(i18n("Missing %1; see \"velmora help %2\".")
                        .subs(i18nc("@info:shell placeholder in the help", "PATH").toString())
                        .subs(QStringLiteral("extract"))
                        .toString());
        return false;
    }
    return true;
}
}

int runExtract(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        i18n("Prints the metadata of files; \"-\" reads a file's bytes from standard input.").toString());
    const QCommandLineOption json(QStringLiteral("json"), i18n("One JSON object per file, with names and raw values.").toString());
    const QCommandLineOption formatted(QStringLiteral("formatted"),
                                       i18n("JSON with the labels and formatted values beside the raw ones (implies --json).").toString());
    const QCommandLineOption property(
        {QStringLiteral("p"), QStringLiteral("property")},
        i18n("Show only this property (may be repeated); its name or label, in any case.").toString(),
        i18nc("@info:shell placeholder in the help", "NAME").toString());
    const QCommandLineOption values(
        QStringLiteral("values"),
        i18n("Print only the values, one a line: with -p one line per property asked for, in that order.").toString());
    const QCommandLineOption text(QStringLiteral("text"), i18n("Include the plain text of each file.").toString());
    const QCommandLineOption images(QStringLiteral("images"), i18n("Save embedded pictures into DIR.").toString(),
                                    i18nc("@info:shell placeholder in the help", "DIR").toString());
    const QCommandLineOption recursive({QStringLiteral("r"), QStringLiteral("recursive")}, i18n("Walk directories.").toString());
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  i18n("Extract N files at once (default: one per processor core).").toString(),
                                  i18nc("@info:shell placeholder in the help", "N").toString());
    const QCommandLineOption filesFrom(QStringLiteral("files-from"),
                                       i18n("Read the paths from FILE, one a line (\"-\": standard input).").toString(),
                                       i18nc("@info:shell placeholder in the help", "FILE").toString());
    const QCommandLineOption null(
        {QStringLiteral("0"), QStringLiteral("null")},
        i18n("The names in the --files-from list end with a NUL byte, not a line break.").toString());
    parser.addOptions({json, formatted, property, values, text, images, recursive, jobs, filesFrom, null});
    const QString path = i18nc("@info:shell placeholder in the help", "PATH").toString();
    parser.addPositionalArgument(path, i18n("Files (or directories with -r).").toString(), path + QStringLiteral("..."));
    if (!parseSubcommand(parser, arguments, 0)) {
        return ExitUsage;
    }
    ExtractOptions options;
    options.json = parser.isSet(json) || parser.isSet(formatted);
    options.formatted = parser.isSet(formatted);
    options.valuesOnly = parser.isSet(values);
    options.text = parser.isSet(text);
    options.recursive = parser.isSet(recursive);
    options.imageDir = parser.value(images);
    if (!selectProperties(parser.values(property), &options.selected) || !parseJobs(parser, jobs, &options.jobs)
        || !checkCombinations(options, parser.positionalArguments(), parser.value(filesFrom))) {
        return ExitUsage;
    }
    QString error;
    if (!options.imageDir.isEmpty() && !makeDirectories(options.imageDir, &error)) {
        reportFileError(options.imageDir, i18n("Cannot create the directory: %1").subs(error).toString());
        return ExitSomeFileFailed;
    }
    QStringList paths;
    if (!gatherPaths(parser, parser.value(filesFrom), parser.isSet(null), &paths)) {
        return ExitSomeFileFailed;
    }
    const bool failed = !extractFiles(filesToRead(paths, options.recursive), options);
    return failed ? ExitSomeFileFailed : ExitSuccess;
}
