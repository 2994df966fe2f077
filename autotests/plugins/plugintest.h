// What the tests of the shipped plug-ins share: the plug-in and fixtures under
// test, one loader, one comparison of reported values, damaged and hostile
// inputs, runs in a child with bounded memory, and one-shot runs of a helper
// program. velmora_add_plugin_test() compiles in VELMORA_TEST_PLUGIN_FILE (the
// built plug-in or helper program), VELMORA_TEST_FIXTURE_DIR (its fixtures) and,
// for a writer's test, VELMORA_TEST_WRITER_FILE.

#ifndef VELMORA_PLUGINTEST_H
#define VELMORA_PLUGINTEST_H

#include <velmora/extraction.h>
#include <velmora/mimeutils.h>
#include <velmora/vocabulary.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QPluginLoader>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_TEST_ASAN 1
#endif
#endif

namespace PluginTest
{
// The plug-in and its fixtures

#ifdef VELMORA_TEST_PLUGIN_FILE
/// The built plug-in (or helper program) under test.
inline QString pluginFile()
{
    return QStringLiteral(VELMORA_TEST_PLUGIN_FILE);
}

/// Every plug-in file the test loads: pluginFile() first, then those it loads beside.
inline QStringList pluginFiles()
{
    return QStringLiteral(VELMORA_TEST_PLUGIN_FILES).split(QLatin1Char(':'));
}
#endif

#ifdef VELMORA_TEST_WRITER_FILE
/// The built writer plug-in under test, beside the extractor that reads back.
inline QString writerFile()
{
    return QStringLiteral(VELMORA_TEST_WRITER_FILE);
}
#endif

#ifdef VELMORA_TEST_FIXTURE_DIR
/// A fixture of the plug-in under test, by its name in the fixture folder.
inline QString fixture(const QString &name)
{
    return QStringLiteral(VELMORA_TEST_FIXTURE_DIR "/") + name;
}

/**
 * The fixtures in the fixture folder, sorted by name: every file but the
 * generators that made them and those matching one of the wildcards in @p except.
 */
inline QStringList fixtureFiles(const QStringList &except = QStringList())
{
    const QStringList patterns =
        QStringList{QStringLiteral("*.sh"), QStringLiteral("*.cpp"), QStringLiteral("*.py")} + except;
    QStringList names;
    for (const QString &name : QDir(QStringLiteral(VELMORA_TEST_FIXTURE_DIR)).entryList(QDir::Files, QDir::Name)) {
        const bool excluded = std::any_of(patterns.cbegin(), patterns.cend(), [&](const QString &pattern) {
            return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch();
        });
        if (!excluded) {
            names.append(name);
        }
    }
    return names;
}
#endif

// Loading

/// The root object of the plug-in at @p path as @p Interface, or null with @p error set. The library stays loaded.
template <typename Interface> Interface *loadPlugin(const QString &path, QString *error)
{
    QPluginLoader loader(path);
    QObject *root = loader.instance();
    auto *plugin = qobject_cast<Interface *>(root);
    if (!plugin) {
        *error = root ? path + QStringLiteral(": the root object is of another kind") : loader.errorString();
    }
    return plugin;
}

inline Velmora::ExtractorPlugin *loadExtractor(const QString &path, QString *error)
{
    return loadPlugin<Velmora::ExtractorPlugin>(path, error);
}

/// The members of the "MimeTypes" object in the plug-in's JSON metadata, sorted.
inline QStringList metaDataMimeTypes(const QString &path)
{
    QPluginLoader loader(path);
    QStringList types = loader.metaData()
                            .value(QLatin1String("MetaData"))
                            .toObject()
                            .value(QLatin1String("MimeTypes"))
                            .toObject()
                            .keys();
    types.sort();
    return types;
}

/**
 * An extractor plug-in loaded for a test class, which derives from this beside
 * QObject and calls load() from its initTestCase():
 * `QVERIFY2(load(pluginFile()), qPrintable(loadError()));`.
 */
class LoadedExtractor
{
public:
    bool load(const QString &path)
    {
        m_plugin = loadExtractor(path, &m_loadError);
        return m_plugin;
    }
    QString loadError() const
    {
        return m_loadError;
    }

protected:
    /// What the plug-in reports for @p path handed in as @p mimetype, in a result of type @p Result.
    template <typename Result = Velmora::SimpleExtractionResult>
    Result extract(const QString &path, const QString &mimetype,
                   Velmora::ExtractionResult::Flags flags = Velmora::ExtractionResult::ExtractMetaData) const
    {
        Result result(path, mimetype, flags);
        m_plugin->extract(&result);
        return result;
    }

    Velmora::ExtractorPlugin *m_plugin = nullptr;

private:
    QString m_loadError;
};

/// Keeps every piece of text as its own entry, to check one append per page or paragraph.
class RecordingResult : public Velmora::SimpleExtractionResult
{
public:
    using SimpleExtractionResult::SimpleExtractionResult;
    void append(const QString &text) override
    {
        pieces.append(text);
        SimpleExtractionResult::append(text);
    }
    QStringList pieces;
};

// Comparing reported values

inline QString describe(const QVariant &value)
{
    if (!value.isValid()) {
        return QStringLiteral("(nothing)");
    }
    const QDateTime dateTime = value.toDateTime();
    QString text = value.userType() == QMetaType::QDateTime
        ? dateTime.toString(Qt::ISODateWithMs) + QStringLiteral(" timeSpec ") + QString::number(dateTime.timeSpec())
        : value.toString();
    return text + QStringLiteral(" [") + QLatin1String(value.typeName()) + QLatin1Char(']');
}

inline QString describe(const QVariantList &values)
{
    QStringList texts;
    for (const QVariant &value : values) {
        texts.append(describe(value));
    }
    return QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

/// Equal values of the same variant type; doubles to six significant digits,
/// date-times in every field (QDateTime's own == compares only the instant).
inline bool sameValue(const QVariant &actual, const QVariant &expected)
{
    if (actual.userType() != expected.userType()) {
        return false;
    }
    if (expected.userType() == QMetaType::Double) {
        const double a = actual.toDouble();
        const double e = expected.toDouble();
        return std::abs(a - e) <= 1e-6 * std::max(1.0, std::abs(e));
    }
    if (expected.userType() == QMetaType::QDateTime) {
        const QDateTime a = actual.toDateTime();
        const QDateTime e = expected.toDateTime();
        return a.isValid() && a.date() == e.date() && a.time() == e.time() && a.timeSpec() == e.timeSpec()
            && a.offsetFromUtc() == e.offsetFromUtc();
    }
    return actual == expected;
}

/// The expected value of a list property: its strings, in the order they are reported.
inline QVariant list(const QStringList &values)
{
    QVariantList variants;
    for (const QString &value : values) {
        variants.append(value);
    }
    return variants;
}

/**
 * Empty when what @p properties hold for @p property is @p expected, else what
 * went wrong: nothing for an invalid @p expected; for a list (see list()), those
 * values in the order they were reported; else exactly one value, sameValue().
 */
inline QString checkValue(const Velmora::PropertyValueMap &properties, Velmora::Property::Property property,
                          const QVariant &expected)
{
    QVariantList actual = properties.values(property);
    std::reverse(actual.begin(), actual.end()); // the map yields the newest first
    const QVariantList wanted = !expected.isValid()      ? QVariantList()
        : expected.userType() == QMetaType::QVariantList ? expected.toList()
                                                         : QVariantList{expected};
    bool same = actual.size() == wanted.size();
    for (int i = 0; same && i < actual.size(); ++i) {
        same = sameValue(actual.at(i), wanted.at(i));
    }
    return same ? QString() : QStringLiteral("got %1, expected %2").arg(describe(actual), describe(wanted));
}

/// What the extractors @p collection picks for @p mimetype (a helper program's, say) report for @p path.
inline Velmora::SimpleExtractionResult extractWith(const Velmora::ExtractorCollection &collection, const QString &path,
                                                   const QString &mimetype, Velmora::ExtractionResult::Flags flags)
{
    Velmora::SimpleExtractionResult result(path, mimetype, flags);
    const QList<Velmora::Extractor *> extractors = collection.fetchExtractors(mimetype);
    for (Velmora::Extractor *extractor : extractors) {
        extractor->extract(&result);
    }
    return result;
}

/**
 * A helper program as a user meets it, for a test class that derives from this
 * beside QObject: a collection of the build tree (velmora_add_plugin_test() with
 * COLLECTION) picks it by MIME type and runs it as the library does, one-shot or
 * long-lived as its manifest says.
 */
class CollectedExtractor
{
protected:
    /// What the collection's extractors for @p mimetype report for @p path.
    Velmora::SimpleExtractionResult
    extract(const QString &path, const QString &mimetype,
            Velmora::ExtractionResult::Flags flags = Velmora::ExtractionResult::ExtractEverything) const
    {
        return extractWith(m_collection, path, mimetype, flags);
    }
    /// The same for @p path handed in with its strict MIME type, as the tool types it.
    Velmora::SimpleExtractionResult
    extract(const QString &path,
            Velmora::ExtractionResult::Flags flags = Velmora::ExtractionResult::ExtractEverything) const
    {
        return extract(path, strictMimeType(path), flags);
    }
    QString strictMimeType(const QString &path) const
    {
        return Velmora::MimeUtils::strictMimeType(path, m_mimeDatabase).name();
    }

    Velmora::ExtractorCollection m_collection;
    QMimeDatabase m_mimeDatabase;
};

/**
 * What a helper program reported, as checkValue() compares it: its numbers and
 * dates arrive as JSON (a double, an ISO 8601 string) and several values as one
 * array; here each value stands on its own, converted to its property's type.
 */
inline Velmora::PropertyValueMap helperValues(const Velmora::PropertyValueMap &properties)
{
    Velmora::PropertyValueMap converted;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const QVariantList values =
            it.value().userType() == QMetaType::QVariantList ? it.value().toList() : QVariantList{it.value()};
        const int type = int(Velmora::PropertyInfo(it.key()).valueType());
        for (QVariant value : values) {
#if QT_VERSION_MAJOR >= 6
            value.convert(QMetaType(type));
#else
            value.convert(type);
#endif
            converted.insert(it.key(), value);
        }
    }
    return converted;
}

/// The columns of a plug-in's own table: fixture, property, expected value (invalid: none; see checkValue()).
inline void addPropertyColumns()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("property");
    QTest::addColumn<QVariant>("expected");
}

inline void addPropertyRow(const char *name, const char *file, Velmora::Property::Property property,
                           const QVariant &expected)
{
    QTest::newRow(name) << QString::fromLatin1(file) << int(property) << expected;
}

/// checkValue() on the current row of a table made with addPropertyColumns().
inline void verifyPropertyRow(const Velmora::PropertyValueMap &properties)
{
    QFETCH(int, property);
    QFETCH(QVariant, expected);
    const QString failure = checkValue(properties, Velmora::Property::Property(property), expected);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

/// One row, named after it, for each fixture in @p names, in a column "file".
inline void addFixtureRows(const QStringList &names)
{
    QTest::addColumn<QString>("file");
    for (const QString &name : names) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

/// Empty when every reported value has its property's declared value type.
inline QString checkValueTypes(const Velmora::PropertyValueMap &properties)
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const Velmora::PropertyInfo info(it.key());
        if (it.value().userType() != int(info.valueType())) {
            return QStringLiteral("%1 reported as %2").arg(info.name(), describe(it.value()));
        }
        if (it.value().userType() == QMetaType::QDateTime && !it.value().toDateTime().isValid()) {
            return info.name() + QStringLiteral(" is an invalid date-time");
        }
    }
    return QString();
}

/// Empty when the result holds nothing at all: no value, type, text or image.
inline QString checkNothing(const Velmora::SimpleExtractionResult &result)
{
    if (!result.properties().isEmpty() || !result.types().isEmpty()) {
        return QStringLiteral("%1 values and %2 types").arg(result.properties().size()).arg(result.types().size());
    }
    if (!result.text().isEmpty() || !result.imageData().isEmpty()) {
        return QStringLiteral("text or images");
    }
    return QString();
}

/// Empty when @p result holds @p count warnings, else the warnings it holds.
inline QString checkWarnings(const Velmora::SimpleExtractionResult &result, int count)
{
    return result.warnings().size() == count ? QString()
                                             : QStringLiteral("%1 warnings: %2")
                                                   .arg(result.warnings().size())
                                                   .arg(result.warnings().join(QLatin1String("; ")));
}

/// Empty when @p result holds one warning and nothing else, as for a file of the type that cannot be read.
inline QString checkUnreadable(const Velmora::SimpleExtractionResult &result)
{
    const QString held = checkNothing(result);
    return held.isEmpty() ? checkWarnings(result, 1) : held;
}

// Inputs

/// Deterministic noise; the same @p seed gives the same bytes.
inline QByteArray garbage(int size, quint32 seed = 4711)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char &byte : bytes) {
        byte = char(generator.bounded(256));
    }
    return bytes;
}

/// @p data with @p count bytes overwritten at random places; the same @p seed gives the same copy.
inline QByteArray mutated(QByteArray data, quint32 seed, int count)
{
    QRandomGenerator random(seed);
    for (int i = 0; i < count && !data.isEmpty(); ++i) {
        data[int(random.bounded(quint32(data.size())))] = char(random.bounded(256));
    }
    return data;
}

/// @p count copies of @p original, each with a few bytes overwritten at random; the same on every run.
inline QVector<QByteArray> mutatedCopies(const QByteArray &original, int count)
{
    QVector<QByteArray> copies;
    for (quint32 seed = 1; seed <= quint32(count); ++seed) {
        copies.append(mutated(original, seed, 1 + int(seed % 8)));
    }
    return copies;
}

/// The CRC-32 that zip and PNG files carry.
inline quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

/// @p unit @p count times over.
inline QByteArray repeated(const QByteArray &unit, int count)
{
    QByteArray data;
    data.reserve(unit.size() * count);
    for (int i = 0; i < count; ++i) {
        data += unit;
    }
    return data;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A copy of @p from at @p to that its owner may write and others read, as a user's file is.
inline bool copyWritable(const QString &from, const QString &to)
{
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

/// A file of @p bytes under @p name in a fresh temporary folder, removed with it.
class ScratchFile
{
public:
    ScratchFile(const QString &name, const QByteArray &bytes)
        : m_path(m_dir.filePath(name))
        , m_written(m_dir.isValid() && writeFile(m_path, bytes))
    {
    }
    bool isValid() const
    {
        return m_written;
    }
    QString path() const
    {
        return m_path;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_written;
};

/// A named pipe nobody writes to: opening it for reading would block for ever.
inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Runs with bounded memory

/// What a reader may use beyond the test's own start-up in runBounded(): 1 GiB of address space.
constexpr rlim_t AddressSpaceLimit = rlim_t(1) << 30;

/**
 * Runs @p body in a forked child whose address space is limited to
 * AddressSpaceLimit (not under AddressSanitizer, whose shadow memory needs
 * terabytes of it: there its own allocation checks stand in), so that a hostile
 * file that makes a reader allocate without bound fails the test instead of
 * taking the machine with it, and a crash shows as the signal that ended the
 * child. @p body returns an empty string when all is well, else what went wrong.
 * Returns an empty string when the child finished with an empty answer, else a
 * description. Nothing here is timed: a reader that loops forever is left to the
 * test runner's time-out.
 */
inline QString runBounded(const std::function<QString()> &body)
{
    int channel[2];
    if (pipe(channel) != 0) {
        return QStringLiteral("cannot create a pipe");
    }
    const pid_t child = fork();
    if (child < 0) {
        return QStringLiteral("cannot fork");
    }
    if (child == 0) {
        // The test library's crash handler would try to print a stack trace from
        // here and hang on a lock; a plain signal is what the parent reports.
        for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
            std::signal(signal, SIG_DFL);
        }
        close(channel[0]);
#ifndef VELMORA_TEST_ASAN
        const rlimit limit{AddressSpaceLimit, AddressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
#endif
        const QByteArray answer = body().toUtf8();
        const bool written = write(channel[1], answer.constData(), size_t(answer.size())) == answer.size();
        _exit(written ? 0 : 3);
    }
    close(channel[1]);
    QByteArray answer;
    char buffer[4096];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, int(got));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (WIFSIGNALED(status)) {
        return QStringLiteral("the reader was killed by signal %1").arg(WTERMSIG(status));
    }
    if (WEXITSTATUS(status) != 0) {
        return QStringLiteral("the reader exited with status %1").arg(WEXITSTATUS(status));
    }
    return QString::fromUtf8(answer);
}

/**
 * runBounded() on a scratch file of @p bytes named @p name: @p body gets its path
 * and returns an empty string when all is well, else what went wrong.
 */
inline QString runBoundedOn(const QString &name, const QByteArray &bytes,
                            const std::function<QString(const QString &path)> &body)
{
    const ScratchFile scratch(name, bytes);
    if (!scratch.isValid()) {
        return QStringLiteral("cannot write ") + name;
    }
    return runBounded([&]() { return body(scratch.path()); });
}

/// Empty when @p result was read (it names a type) exactly when @p read says so.
inline QString checkRead(const Velmora::SimpleExtractionResult &result, bool read)
{
    return result.types().isEmpty() != read ? QString() : QStringLiteral("read: %1").arg(!read);
}

// Helper programs, run one-shot

/// How a one-shot run of a helper program ended, and what it answered.
struct HelperRun {
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QJsonDocument output;
    QByteArray standardError;

    QJsonObject answer() const
    {
        return output.object();
    }
    QString status() const
    {
        return answer().value(QStringLiteral("status")).toString();
    }
    QJsonObject properties() const
    {
        return answer().value(QStringLiteral("properties")).toObject();
    }
};

/// The manifest.json beside the helper program @p program, or an empty object.
inline QJsonObject helperManifest(const QString &program)
{
    return QJsonDocument::fromJson(readFile(QFileInfo(program).dir().filePath(QStringLiteral("manifest.json"))))
        .object();
}

/// The request for one file, as the library writes it to a helper.
inline QByteArray helperRequest(const QString &path, const QString &mimetype)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("mimetype"), mimetype}}).toJson();
}

/// Starts @p program in @p process with @p request on its standard input, as the library does, and waits for its end.
inline HelperRun runHelper(QProcess &process, const QString &program, const QByteArray &request)
{
    HelperRun run;
    process.start(program, QStringList());
    if (!process.waitForStarted(30000)) {
        return run;
    }
    process.write(request);
    process.closeWriteChannel();
    run.finished = process.waitForFinished(30000);
    run.exitStatus = process.exitStatus();
    run.output = QJsonDocument::fromJson(process.readAllStandardOutput());
    run.standardError = process.readAllStandardError();
    return run;
}
}

#endif
