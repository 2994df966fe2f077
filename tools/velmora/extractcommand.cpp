#include "commands.h"
#include "console.h"
#include "filewalk.h"
#include "imageroles.h"
#include "messagecapture.h"
#include "mimedetection.h"
#include "orderedpool.h"
#include "parsing.h"

#include "common/translation_p.h"

#include <velmora/extraction.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QThread>

#include <algorithm>

using namespace Velmora;

namespace
{
struct ExtractOptions {
    bool json = false;
    bool text = false;
    bool recursive = false;
    QString imageDir;
    int jobs = 1;
};

// What extracting one file prints: its report for standard output, and what
// was logged and went wrong on the way, for standard error before it.
struct FileOutput {
    QString report;
    QVector<LoggedMessage> messages;
    QVector<QPair<QString, QString>> fileErrors;
};

// Where a property stands in the vocabulary's table, found once.
int tablePosition(Property::Property property)
{
    static const QHash<int, int> positions = [] {
        QHash<int, int> byProperty;
        const QStringList names = PropertyInfo::allNames();
        for (int i = 0; i < names.size(); ++i) {
            byProperty.insert(PropertyInfo::fromName(names.at(i)).property(), i);
        }
        return byProperty;
    }();
    return positions.value(property, -1);
}

// Properties in the vocabulary's table order, each with its values oldest first.
QVector<QPair<PropertyInfo, QVariantList>> groupedProperties(const PropertyValueMap &properties)
{
    QVector<QPair<PropertyInfo, QVariantList>> grouped;
    const QList<Property::Property> keys = properties.uniqueKeys();
    for (Property::Property key : keys) {
        QVariantList values = properties.values(key);
        std::reverse(values.begin(), values.end());
        grouped.append({PropertyInfo(key), values});
    }
    std::sort(grouped.begin(), grouped.end(), [](const auto &a, const auto &b) {
        return tablePosition(a.first.property()) < tablePosition(b.first.property());
    });
    return grouped;
}

// Saves each image as DIR/<file name>-<role>.<suffix>; returns role -> saved path.
QMap<QString, QString> saveImages(const SimpleExtractionResult &result, const QString &directory, FileOutput *output)
{
    QMap<QString, QString> saved;
    const QMimeDatabase mimeDatabase;
    const auto images = result.imageData();
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        const QString suffix = mimeDatabase.mimeTypeForData(it.value()).preferredSuffix();
        const QString name = QFileInfo(result.inputUrl()).fileName() + QLatin1Char('-') + imageRoleName(it.key())
            + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        const QString path = QDir(directory).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()) {
            output->fileErrors.append({path, file.errorString()});
            continue;
        }
        saved.insert(imageRoleName(it.key()), path);
    }
    return saved;
}

void printAsText(QTextStream &out, const SimpleExtractionResult &result, const QMap<QString, QString> &images, bool withText)
{
    out << result.inputUrl() << '\n';
    out << "  " << i18nc("@label", "MIME type").toString() << ": " << result.inputMimetype() << '\n';
    QStringList types;
    for (Type::Type type : result.types()) {
        const QString label = TypeInfo(type).displayName();
        if (!types.contains(label)) {
            types.append(label);
        }
    }
    if (!types.isEmpty()) {
        out << "  " << i18nc("@label file types", "Types").toString() << ": " << QLocale().createSeparatedList(types) << '\n';
    }
    for (const auto &entry : groupedProperties(result.properties())) {
        const QVariant value = entry.second.size() == 1 ? entry.second.first() : QVariant(entry.second);
        out << "  " << entry.first.displayName() << ": " << entry.first.formatAsDisplayString(value) << '\n';
    }
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        out << "  " << i18nc("@label an embedded picture, %1 is its role", "Image (%1)").subs(it.key()).toString() << ": "
            << it.value() << '\n';
    }
    if (withText && !result.text().trimmed().isEmpty()) {
        out << "  " << i18nc("@label plain text of the file", "Text").toString() << ": " << result.text().trimmed() << '\n';
    }
}

void printAsJson(QTextStream &out, const SimpleExtractionResult &result, const QMap<QString, QString> &images, bool withText)
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), result.inputUrl());
    object.insert(QStringLiteral("mimetype"), result.inputMimetype());
    QJsonArray types;
    for (Type::Type type : result.types()) {
        const QString name = TypeInfo(type).name();
        if (!types.contains(name)) {
            types.append(name);
        }
    }
    object.insert(QStringLiteral("types"), types);
    QJsonObject properties;
    for (const auto &entry : groupedProperties(result.properties())) {
        const QJsonValue value = entry.second.size() == 1 ? QJsonValue::fromVariant(entry.second.first())
                                                          : QJsonValue(QJsonArray::fromVariantList(entry.second));
        properties.insert(entry.first.name(), value);
    }
    object.insert(QStringLiteral("properties"), properties);
    if (withText) {
        object.insert(QStringLiteral("text"), result.text());
    }
    if (!images.isEmpty()) {
        QJsonObject saved;
        for (auto it = images.cbegin(); it != images.cend(); ++it) {
            saved.insert(it.key(), it.value());
        }
        object.insert(QStringLiteral("images"), saved);
    }
    out << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
}

// "123 files, 456 files/s" on standard error, rewritten in place.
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
        const double rate = done * 1000.0 / std::max<qint64>(1, m_timer.elapsed());
        standardError() << '\r'
                        << i18nc("@info:progress", "%1 of %2 files, %3 files/s").subs(qlonglong(done)).subs(qlonglong(m_total)).subs(QString::number(rate, 'f', 0)).toString()
                        << "\x1b[K" << Qt::flush;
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

// Runs on a worker thread: everything it touches is the worker's own or thread-safe.
FileOutput extractFile(const ExtractorCollection &collection, const MimeDetector &mime, const QString &path, const ExtractOptions &options)
{
    ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData;
    if (options.text) {
        flags |= ExtractionResult::ExtractPlainText;
    }
    if (!options.imageDir.isEmpty()) {
        flags |= ExtractionResult::RequestImages;
    }
    FileOutput output;
    MessageCapture::start(&output.messages);
    const QString mimetype = mime.mimeTypeOf(path);
    SimpleExtractionResult result(path, mimetype, flags);
    for (Extractor *extractor : collection.fetchExtractors(mimetype)) {
        extractor->extract(&result);
    }
    MessageCapture::stop();
    const QMap<QString, QString> images = options.imageDir.isEmpty() ? QMap<QString, QString>() : saveImages(result, options.imageDir, &output);
    QTextStream out(&output.report);
    if (options.json) {
        printAsJson(out, result, images, options.text);
    } else {
        printAsText(out, result, images, options.text);
    }
    return output;
}

// The value of --jobs: a positive whole number, by default one thread per core.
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

// Extracts the files on options.jobs threads, each with a collection of its own,
// and prints the reports in the order of the files.
bool extractFiles(const QStringList &files, const ExtractOptions &options)
{
    bool failed = false;
    Progress progress(files.size());
    const MessageCapture capture;
    const auto makeWorker = [&files, &options] {
        auto collection = std::make_shared<const ExtractorCollection>();
        auto mime = std::make_shared<const MimeDetector>();
        return [collection, mime, &files, &options](int item) {
            return extractFile(*collection, *mime, files.at(item), options);
        };
    };
    runInOrder(files.size(), options.jobs, makeWorker, [&](int item, const FileOutput &output) {
        for (const LoggedMessage &message : output.messages) {
            MessageCapture::passOn(message);
        }
        for (const auto &error : output.fileErrors) {
            reportFileError(error.first, error.second);
            failed = true;
        }
        standardOutput() << output.report;
        progress.fileDone(item + 1);
    });
    return !failed;
}
}

int runExtract(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(i18n("Prints the metadata of files.").toString());
    const QCommandLineOption json(QStringLiteral("json"), i18n("One JSON object per file, with names and raw values.").toString());
    const QCommandLineOption text(QStringLiteral("text"), i18n("Include the plain text of each file.").toString());
    const QCommandLineOption images(QStringLiteral("images"), i18n("Save embedded pictures into DIR.").toString(), QStringLiteral("DIR"));
    const QCommandLineOption recursive({QStringLiteral("r"), QStringLiteral("recursive")}, i18n("Walk directories.").toString());
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  i18n("Extract N files at once (default: one per processor core).").toString(), QStringLiteral("N"));
    parser.addOptions({json, text, images, recursive, jobs});
    parser.addPositionalArgument(QStringLiteral("PATH"), i18n("Files (or directories with -r).").toString(), QStringLiteral("PATH..."));
    if (!parseSubcommand(parser, arguments, 1)) {
        return ExitUsage;
    }
    ExtractOptions options;
    options.json = parser.isSet(json);
    options.text = parser.isSet(text);
    options.recursive = parser.isSet(recursive);
    options.imageDir = parser.value(images);
    if (!parseJobs(parser, jobs, &options.jobs)) {
        return ExitUsage;
    }
    if (!options.imageDir.isEmpty() && !QDir().mkpath(options.imageDir)) {
        reportFileError(options.imageDir, i18n("Cannot create the directory").toString());
        return ExitSomeFileFailed;
    }

    bool failed = false;
    const QStringList files = collectFiles(parser.positionalArguments(), options.recursive, &failed);
    if (!extractFiles(files, options)) {
        failed = true;
    }
    standardOutput().flush();
    return failed ? ExitSomeFileFailed : ExitSuccess;
}
