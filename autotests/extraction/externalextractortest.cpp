/*
 * Runs ExternalExtractor against real helper programs and checks what comes back: properties,
 * types, text, result warnings, log messages and the fate of the helper processes. A typical test
 * writes a manifest into a directory below m_base with helperDirWith() or helperDirFor(), builds
 * an extractor on that directory, passes a SimpleExtractionResult to extract() and compares.
 * One-shot helpers are picked by a mode in the program's name, while the long-lived helper picks
 * its behaviour from the name of the file it is asked about. Tests reuse directory names below
 * m_base, so a later manifest overwrites an earlier one. The process checks rest on /proc,
 * waitid() and a forked host, which ties them to Linux.
 */
#include "messagecapture.h"

#include "extraction/externalextractor_p.h"
#include "extraction/longlivedhelper_p.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace Velmora;

// Lets the flags travel through QVariant, which QTest::addColumn() and QFETCH need for the column
// in flagsReachHelpersThatAskForThem().
Q_DECLARE_METATYPE(ExtractionResult::Flags)

namespace
{
// The mode is the suffix of the program's file name: "ok" gives ".../velmora-testhelper-ok". The
// directory macro has to expand to a string literal, because it is joined with the next literal at
// compile time.
QString helperProgram(const QString &mode)
{
    return QStringLiteral(VELMORA_TEST_HELPER_BIN_DIR "/velmora-testhelper-") + mode;
}

// Builds the quoted form in which log messages show a string. It escapes nothing, so a caller
// whose text holds a quote or a line break has to escape it first, as longLivedHelperFailures()
// does for "\n".
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// False when the file cannot be opened or not every byte is accepted. The file is closed, and its
// buffer flushed, when the QFile goes out of scope on return.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // WriteOnly truncates, so a short manifest written over a longer one leaves no tail of the old
    // JSON behind.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A helper directory named @p name whose manifest runs @p program, with the manifest keys of @p extra.
QString helperDirWith(const QTemporaryDir &base, const QString &name, const QString &program,
                      const QJsonObject &extra = {})
{
    // Tests that pass the same name, such as "serving", get the same directory and replace each
    // other's manifest.
    const QString dir = base.filePath(name);
    QJsonObject manifest{{QStringLiteral("mimetypes"), QJsonArray{QStringLiteral("text/x-velmora-test")}},
                         {QStringLiteral("main"), program}};
    // Inserted after the defaults, so a key of the extras that is also a default, such as "main",
    // would replace it.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        manifest.insert(it.key(), it.value());
    }
    // mkpath() also succeeds on a directory that exists, which is what lets a name be used again.
    // On failure the caller gets a null string instead of a path.
    if (!QDir().mkpath(dir) || !writeFile(dir + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson())) {
        return QString();
    }
    return dir;
}

// A helper directory whose manifest runs the one-shot helper of @p mode by its absolute path.
QString helperDirFor(const QTemporaryDir &base, const QString &mode)
{
    // The mode doubles as the directory's name, so helpers of different modes keep separate
    // manifests.
    return helperDirWith(base, mode, helperProgram(mode));
}

// Passed as the extras of helperDirWith() to keep a helper running between requests. The value has
// to be a JSON true; optInsNeedJsonTrue() shows that a 1 does not count.
const QJsonObject LongLived{{QStringLiteral("longLived"), true}};

// The idle time is part of the program's name: 200 gives ".../velmora-servinghelper-200". Helpers
// are pooled per program, so another idle time also means another pool. The default of 30 seconds
// keeps a helper from leaving in the middle of an ordinary test.
QString servingHelper(int idleMilliseconds = 30000)
{
    return QStringLiteral(VELMORA_TEST_HELPER_BIN_DIR "/velmora-servinghelper-%1").arg(idleMilliseconds);
}

// The long-lived helper's pid, from its answer.
qint64 helperPid(const SimpleExtractionResult &result)
{
    // A result without the property gives 0, so a check for a pid above 0 also proves that the
    // helper answered. The number arrives as a double, which holds a pid exactly.
    return qint64(result.properties().value(Property::Channels).toDouble());
}

// Running, not merely a zombie waiting to be reaped.
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No stat file means that the process has ended and has been reaped.
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray fields = stat.readAll();
    // The process name stands in parentheses and may itself hold a ')', so the last one is
    // searched. "42 (a) b) Z 1" leaves "Z 1" after trimming, a zombie, which does not count as
    // running.
    return !fields.mid(fields.lastIndexOf(')') + 1).trimmed().startsWith('Z');
}

// The processes this one started that still run, by pid.
QList<qint64> childProcesses()
{
    QList<qint64> children;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Entries that are not numbers, such as "self" or "..", convert to 0 and are skipped. So
        // is a process that ended between the listing and the open.
        if (!entry.toLongLong() || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces, the part after it not.
        const QByteArray line = stat.readAll();
        // The 2 skips the parenthesis and the space after it, so field 0 is the state and field 1
        // the parent: "7 (x y) S 12 7" gives "S", "12", "7".
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // A process that ends after the open may leave nothing to read, which splits into a single
        // empty field; the size check keeps at(1) in range.
        if (fields.size() > 1 && fields.at(0) != "Z" && fields.at(1) == self.toLatin1()) {
            children.append(entry.toLongLong());
        }
    }
    // Directory names sort as text, where "1000" comes before "999". Sorting by number gives a
    // fixed order, so that two lists can be compared directly.
    std::sort(children.begin(), children.end());
    return children;
}

// The processes of childProcesses() that are not in @p before.
QList<qint64> newProcesses(const QList<qint64> &before)
{
    // Keeps the ascending order of childProcesses(), which lets
    // helperStartedAheadServesTheFirstRequest() compare two snapshots with QCOMPARE.
    QList<qint64> started;
    for (qint64 pid : childProcesses()) {
        if (!before.contains(pid)) {
            started.append(pid);
        }
    }
    return started;
}

// A child of this process that is not reaped yet, running or a zombie. Unlike a
// look at /proc, never another process that was given the pid once ours was reaped.
bool processExists(qint64 pid)
{
    siginfo_t info{};
    // WNOHANG returns at once for a running child, and WNOWAIT leaves a zombie in place, so that
    // looking does not do the reaping that the extractor is being tested for. Both cases return 0;
    // once the child is reaped the call fails.
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// A host process, to be killed with SIGKILL: it extracts @p input with the helper
// of @p dir, writes the helper's pid from the answer to @p report (when not -1)
// and waits.
pid_t forkHost(const QString &dir, const QString &input, int report)
{
    // Output still in the stdio buffers would be copied by fork() and could then be printed by
    // both processes.
    std::fflush(nullptr);
    const pid_t host = ::fork();
    // The forked copy does not leave this block except through _exit() or a signal. Returning
    // would run the rest of the test, and the removal of the shared temporary directory, a second
    // time.
    if (host == 0) {
        // Lives as long as the loop below, so its destructor does not get to stop the helper. What
        // ends the helper has to be the death of this process.
        ExternalExtractor extractor(dir);
        SimpleExtractionResult result(input, QStringLiteral("text/x-velmora-test"));
        extractor.extract(&result);
        const qint64 pid = helperPid(result);
        // The pid goes through the pipe as the raw bytes of a qint64, which the reader takes back
        // with the same size. So small a write to a pipe is not split.
        if (report >= 0 && ::write(report, &pid, sizeof pid) != ssize_t(sizeof pid)) {
            ::_exit(1);
        }
        // pause() returns after a handled signal, hence the loop.
        for (;;) {
            ::pause();
        }
    }
    return host;
}
}

// Qt Test runs the private slots in the order of their declaration, and a slot with a _data()
// partner once for each row. The serving helper numbers its requests, and tests that expect number
// 1 need a new helper. They get one because the helpers of a program go with its last extractor,
// so no extractor may outlive its test.
class ExternalExtractorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // manifestReading() and descriptorHandedOver() compare debug messages, which have to be
        // enabled for the category to reach the capture.
        QLoggingCategory::setFilterRules(QStringLiteral("ox.velmora.debug=true"));
        QVERIFY(m_base.isValid());
        // The space in the name checks that the path reaches the helper in one piece. Many tests
        // compare the echoed title with this exact string.
        m_input = m_base.filePath(QStringLiteral("input file.txt"));
        // descriptorHandedOver() expects "some content", the first line of this text, from a
        // helper that reads the file through its descriptor.
        QVERIFY(writeFile(m_input, "some content\n"));
    }

    // A row describes the one entry placed beside the helper file: its name, whether it is a
    // directory, and its content. An empty name places nothing.
    void manifestReading_data()
    {
        QTest::addColumn<QString>("entryName");
        QTest::addColumn<bool>("entryIsDirectory");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expectedTypes");
        QTest::addColumn<QStringList>("expectedDebug"); // %1: the helper directory

        const QString noPlugin = QStringLiteral("\"%1\" does not seem to contain a valid plugin");
        const QString notObject = QStringLiteral("Manifest does not seem to be a valid JSON Object");
        QTest::newRow("no manifest at all") << QString() << false << QByteArray() << QStringList() << QStringList{noPlugin};
        QTest::newRow("a directory named manifest.json is no manifest")
            << QStringLiteral("manifest.json") << true << QByteArray() << QStringList() << QStringList{noPlugin};
        QTest::newRow("the name is case-sensitive")
            << QStringLiteral("Manifest.json") << false << QByteArray("{\"mimetypes\": [\"text/plain\"]}") << QStringList()
            << QStringList{noPlugin};
        // Unlike a missing manifest, an empty one is found and opened; it fails as JSON, hence the
        // other message.
        QTest::newRow("an empty file") << QStringLiteral("manifest.json") << false << QByteArray() << QStringList()
                                       << QStringList{notObject};
        QTest::newRow("invalid JSON") << QStringLiteral("manifest.json") << false << QByteArray("{\"mimetypes\": [") << QStringList()
                                      << QStringList{notObject};
        QTest::newRow("an array") << QStringLiteral("manifest.json") << false << QByteArray("[\"text/plain\"]") << QStringList()
                                  << QStringList{notObject};
        // A valid object without the "mimetypes" key gives an empty list and no message.
        QTest::newRow("an object without keys") << QStringLiteral("manifest.json") << false << QByteArray("{}") << QStringList()
                                                << QStringList();
        // The number 3 is not dropped but turns into an empty string in its place, so three
        // entries in the array give three types.
        QTest::newRow("types in file order, a non-string one empty")
            << QStringLiteral("manifest.json") << false << QByteArray("{\"mimetypes\": [\"text/x-b\", \"text/x-a\", 3], \"other\": 1}")
            << QStringList{QStringLiteral("text/x-b"), QStringLiteral("text/x-a"), QString()} << QStringList();
    }

    void manifestReading()
    {
        QFETCH(QString, entryName);
        QFETCH(bool, entryIsDirectory);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expectedTypes);
        QFETCH(QStringList, expectedDebug);

        QTemporaryDir dir;
        // Gives the directory some content in each row, so that "no manifest" is not the same as
        // an empty directory.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("helper")), "#!/bin/sh\n"));
        if (entryIsDirectory) {
            QVERIFY(QDir(dir.path()).mkdir(entryName));
        } else if (!entryName.isEmpty()) {
            QVERIFY(writeFile(dir.filePath(entryName), content));
        }
        // Has to exist before the extractor, so that messages from its constructor are caught as
        // well as those from mimetypes().
        MessageCapture capture;
        const ExternalExtractor extractor(dir.path());
        QCOMPARE(extractor.mimetypes(), expectedTypes);
        for (QString &message : expectedDebug) {
            // Only the plugin message holds %1. For the other one arg() changes nothing, and Qt's
            // own complaint about that is a warning, which the comparison of debug messages leaves
            // out.
            message = message.arg(dir.path());
        }
        QCOMPARE(capture.velmora(QtDebugMsg), expectedDebug);
    }

    void programPathResolution_data()
    {
        QTest::addColumn<QString>("main"); // %1: the helper directory
        QTest::addColumn<QString>("expectedProgram"); // the program that fails to start, or empty when it runs

        // A null expected program stands for a helper that has to run and answer. The other rows
        // name the path that the failure message has to quote, with %1 for the temporary
        // directory.
        QTest::newRow("relative main below the helper directory") << QStringLiteral("velmora-helper") << QString();
        QTest::newRow("relative main in a sub-directory") << QStringLiteral("bin/velmora-helper") << QString();
        QTest::newRow("absolute main used as it is") << helperProgram(QStringLiteral("ok")) << QString();
        QTest::newRow("missing relative main") << QStringLiteral("no-such-helper") << QStringLiteral("%1/no-such-helper");
        QTest::newRow("missing absolute main") << QStringLiteral("/nonexistent/velmora-helper")
                                               << QStringLiteral("/nonexistent/velmora-helper");
        // Qt reads a leading colon as the mark of a resource path, which counts as absolute. Here
        // it has to stay an ordinary character of a file name below the helper directory.
        QTest::newRow("relative main starting with a colon, below the helper directory")
            << QStringLiteral(":velmora-helper") << QString();
        QTest::newRow("missing relative main starting with a colon") << QStringLiteral(":no-such-helper")
                                                                     << QStringLiteral("%1/:no-such-helper");
        // The null string makes the test leave the key out of the manifest. The directory with
        // nothing appended is then the program, and a directory cannot be executed.
        QTest::newRow("no main: the directory itself") << QString() << QStringLiteral("%1");
    }

    void programPathResolution()
    {
        QFETCH(QString, main);
        QFETCH(QString, expectedProgram);

        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bin")));
        // One copy for each relative row that has to run. QFile::copy() takes the permissions
        // along, so the copies stay executable.
        for (const char *copy : {"velmora-helper", "bin/velmora-helper", ":velmora-helper"}) {
            // Joined by hand: QDir::filePath takes ":name" for an absolute resource path.
            QVERIFY(QFile::copy(helperProgram(QStringLiteral("ok")), dir.path() + QLatin1Char('/') + QLatin1String(copy)));
        }
        QJsonObject manifest{{QStringLiteral("mimetypes"), QJsonArray{QStringLiteral("text/x-velmora-test")}}};
        // Tells a missing key from a present one, which a row with an empty but non-null string
        // would still write.
        if (!main.isNull()) {
            manifest.insert(QStringLiteral("main"), main);
        }
        QVERIFY(writeFile(dir.filePath(QStringLiteral("manifest.json")), QJsonDocument(manifest).toJson()));

        ExternalExtractor extractor(dir.path());
        SimpleExtractionResult result(m_input, QStringLiteral("text/plain"));
        MessageCapture capture;
        extractor.extract(&result);
        const QStringList warnings = capture.velmora(QtWarningMsg);
        // The "ok" helper echoes the path it was sent as the title, so a matching title proves
        // that the program ran and read its request.
        if (expectedProgram.isEmpty()) {
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
            QCOMPARE(result.properties().value(Property::Title), QVariant(m_input));
        } else {
            QCOMPARE(warnings.size(), 1);
            // The reason after the prefix comes from the system and may vary, so only the start of
            // the message and its closing quote are checked.
            const QString prefix = QStringLiteral("External extractor ") + quoted(expectedProgram.arg(dir.path())) + QStringLiteral(" failed to start: \"");
            QVERIFY2(warnings.at(0).startsWith(prefix) && warnings.at(0).endsWith(QLatin1Char('"')), qPrintable(warnings.at(0)));
            QVERIFY(result.properties().isEmpty());
        }
    }

    void answerOfAHelperThatFinishes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("a well-behaved helper") << QStringLiteral("ok");
        // A non-zero exit code alone does not void an answer. Only an abnormal end does, as
        // crashingHelperReportsNothing() shows.
        QTest::newRow("a helper exiting with code 3 after a valid answer") << QStringLiteral("exit3");
    }

    void answerOfAHelperThatFinishes()
    {
        QFETCH(QString, mode);
        ExternalExtractor extractor(helperDirFor(m_base, mode));
        QCOMPARE(extractor.mimetypes(), QStringList{QStringLiteral("text/x-velmora-test")});
        // Asks for nothing on purpose: the type, properties and text checked below must arrive all
        // the same, since the extractor does not filter the answer by the flags.
        SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"), ExtractionResult::ExtractNothing);
        MessageCapture capture;
        extractor.extract(&result);
        QVERIFY(capture.messages().isEmpty());

        const PropertyValueMap properties = result.properties();
        QCOMPARE(properties.value(Property::Title), QVariant(m_input));
        QCOMPARE(properties.value(Property::Comment), QVariant(QStringLiteral("text/x-velmora-test")));
        // Only the exact property name counts; "albumartist" is dropped.
        QCOMPARE(properties.values(Property::AlbumArtist), QVariantList{QStringLiteral("exact case")});
        // JSON numbers arrive as doubles; the helper got no arguments.
        QCOMPARE(properties.value(Property::TrackNumber).userType(), int(QMetaType::Double));
        QCOMPARE(properties.value(Property::TrackNumber), QVariant(3.0));
        QCOMPARE(properties.value(Property::Channels), QVariant(0.0));
        const QVariantList keywords = properties.value(Property::Keywords).toList();
        // A list keeps the type of each element: the string stays a string, and the 2 becomes a
        // double like a number on its own.
        QCOMPARE(keywords, (QVariantList{QStringLiteral("a"), 2.0}));
        QCOMPARE(keywords.value(1).userType(), int(QMetaType::Double));
        QCOMPARE(properties.size(), 7); // the six above and the echoed request
        QCOMPARE(result.types(), QList<Type::Type>{Type::Audio});
        // The flags do not reach the helper, and text is appended whatever they say.
        QCOMPARE(result.text(), QStringLiteral("helper text "));

        // The helper returns the request it read, word for word, as the lyrics. This is how the
        // test sees what was written to the helper's input.
        const QString request = properties.value(Property::Lyrics).toString();
        const QJsonObject sent = QJsonDocument::fromJson(request.toUtf8()).object();
        // Compares the whole object, so an additional key sent to a helper that did not ask for
        // one fails here.
        QCOMPARE(sent, (QJsonObject{{QStringLiteral("path"), m_input}, {QStringLiteral("mimetype"), QStringLiteral("text/x-velmora-test")}}));
        // Indented JSON puts each key on its own line after four spaces, while the compact form
        // has no line breaks. Checking the text is needed because parsing hides the difference.
        QVERIFY2(request.contains(QLatin1String("\n    \"")), qPrintable(request)); // the indented form
    }

    void answersThatAddNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("garbage instead of JSON") << QStringLiteral("garbage");
        // The output is parsed as one document, so a second object makes all of it invalid; the
        // first object is not used on its own.
        QTest::newRow("two objects one after the other") << QStringLiteral("twoobjects");
        QTest::newRow("no output at all") << QStringLiteral("silent");
    }

    void answersThatAddNothing()
    {
        QFETCH(QString, mode);
        ExternalExtractor extractor(helperDirFor(m_base, mode));
        SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
        MessageCapture capture;
        extractor.extract(&result);
        QVERIFY(capture.messages().isEmpty());
        // The yardstick is a new result for the same file. All three helpers end normally, so an
        // unusable answer adds nothing and is not logged either.
        QVERIFY(result == SimpleExtractionResult(m_input));
    }

    // A failure status and properties may come in one answer, and both are kept. The reason
    // appears in two forms: the log quotes it and escapes its inner quotes, so "read" shows as
    // \"read\", while the result's own warning holds the plain text.
    void failedStatusStillReportsPropertiesAndWarns()
    {
        ExternalExtractor extractor(helperDirFor(m_base, QStringLiteral("status")));
        SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
        MessageCapture capture;
        extractor.extract(&result);
        QCOMPARE(result.properties().value(Property::Title), QVariant(QStringLiteral("partial")));
        // The helper's reason reaches the caller as a warning: the file was of its type but unreadable.
        QCOMPARE(capture.velmora(QtWarningMsg), QStringList{QStringLiteral("External extractor could not read ") + quoted(m_input)
                                                            + QStringLiteral(" \"could not \\\"read\\\" it\"")});
        // And to the result, for a caller that reads no logs.
        QCOMPARE(result.warnings(), QStringList{QStringLiteral("Cannot read the file: could not \"read\" it")});
    }

    void crashingHelperReportsNothing()
    {
        ExternalExtractor extractor(helperDirFor(m_base, QStringLiteral("crash")));
        SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
        MessageCapture capture;
        extractor.extract(&result);
        QVERIFY(result.properties().isEmpty()); // although it printed a valid answer
        // The caller gets a general sentence; the program, the file and the helper's standard
        // error appear only in the log message checked next. Its line break shows there as the two
        // characters \n.
        QCOMPARE(result.warnings(), QStringList{QStringLiteral("The extractor's helper program failed")});
        QCOMPARE(capture.velmora(QtWarningMsg),
                 QStringList{QStringLiteral("External extractor ") + quoted(helperProgram(QStringLiteral("crash")))
                             + QStringLiteral(" failed to index ") + quoted(m_input) + QStringLiteral(" - \"helper went down\\n\"")});
    }

    // An answer is read up to 64 MiB, as from a long-lived helper: past that the
    // helper is killed and treated as crashed, whatever it would have said.
    void answerBeyondTheSizeLimitReportsNothing()
    {
        ExternalExtractor extractor(helperDirFor(m_base, QStringLiteral("huge")));
        SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
        MessageCapture capture;
        extractor.extract(&result);
        QVERIFY(result.properties().isEmpty());
        // The pair of quotes at the end is the empty standard error: the helper was stopped
        // without having written to it.
        QCOMPARE(capture.velmora(QtWarningMsg),
                 QStringList{QStringLiteral("External extractor ") + quoted(helperProgram(QStringLiteral("huge")))
                             + QStringLiteral(" failed to index ") + quoted(m_input) + QStringLiteral(" - \"\"")});
    }

    void extractorWithOnlyAParentFailsToStart()
    {
        QObject parent;
        // Owned by the parent, which deletes it at the end of the test. Without a helper directory
        // there are no types and no program, so the message below quotes an empty name.
        auto *extractor = new ExternalExtractor(&parent);
        QVERIFY(extractor->mimetypes().isEmpty());
        QCOMPARE(extractor->metaObject()->className(), "Velmora::ExternalExtractor");
        SimpleExtractionResult result(m_input);
        MessageCapture capture;
        extractor->extract(&result);
        const QStringList warnings = capture.velmora(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.at(0).startsWith(QLatin1String("External extractor \"\" failed to start: \"")), qPrintable(warnings.at(0)));
        // Counts messages of every kind, so nothing may be logged besides the one warning.
        QCOMPARE(capture.messages().size(), 1);
    }

    // Waits the full helper wait for the helper to finish, then must kill and reap it.
    void hangingHelperIsKilledAndReaped()
    {
        ExternalExtractor extractor(helperDirFor(m_base, QStringLiteral("hang")));
        // No such file is created: the one-shot helper gets only the path as text, and uses it to
        // place its ".pid" file beside it.
        const QString input = m_base.filePath(QStringLiteral("hanging input"));
        SimpleExtractionResult result(input, QStringLiteral("text/x-velmora-test"));
        MessageCapture capture;
        extractor.extract(&result);

        QFile pidFile(input + QStringLiteral(".pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        // The pid comes from a file because the helper does not finish its answer, so helperPid()
        // has nothing to read.
        const qint64 pid = pidFile.readAll().toLongLong();
        QVERIFY(pid > 0);
        // A zombie would still be our child: gone means killed and reaped.
        const bool stillThere = processExists(pid);
        // Done before the check, since a failing QVERIFY returns from the test at once and would
        // leave the helper running.
        if (stillThere) {
            ::kill(pid_t(pid), SIGKILL);
        }
        QVERIFY(!stillThere);
        QVERIFY(result.properties().isEmpty()); // the unfinished answer is not an object
        // Running out of time is silent for a one-shot helper. A long-lived one that misses its
        // deadline is reported, as the first row of longLivedHelperFailures_data() expects.
        QVERIFY(capture.messages().isEmpty());
    }

    void longLivedHelperServesManyRequests()
    {
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("serving"), servingHelper(), LongLived));
        MessageCapture capture;
        qint64 pid = 0;
        for (int request = 1; request <= 3; ++request) {
            const QString input = m_base.filePath(QStringLiteral("file %1").arg(request));
            SimpleExtractionResult result(input, QStringLiteral("text/x-velmora-test"));
            extractor.extract(&result);
            QCOMPARE(result.properties().value(Property::Title), QVariant(input));
            QCOMPARE(result.properties().value(Property::Comment), QVariant(QStringLiteral("text/x-velmora-test")));
            // The helper counts its requests in the track number. Values 1, 2 and 3 together with
            // an unchanged pid show that one process served all three.
            QCOMPARE(result.properties().value(Property::TrackNumber), QVariant(double(request)));
            // Flags reach only helpers that ask for them.
            QVERIFY(!result.properties().contains(Property::Keywords));
            // The first answer sets the pid that the later ones are compared with.
            if (request == 1) {
                pid = helperPid(result);
            }
            QCOMPARE(helperPid(result), pid);
        }
        QVERIFY2(capture.messages().isEmpty(), qPrintable(capture.messages().value(0).text));
    }

    // A helper started ahead waits for the first request, and is the only one: a
    // second start ahead, and the request, start none.
    void helperStartedAheadServesTheFirstRequest()
    {
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("serving"), servingHelper(), LongLived));
        // Taken before the start, so that children left over from elsewhere are not counted as
        // new.
        const QList<qint64> before = childProcesses();
        extractor.startHelperAhead();
        extractor.startHelperAhead();
        const QList<qint64> started = newProcesses(before);
        QCOMPARE(started.size(), 1);

        SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
        extractor.extract(&result);
        // Number 1 shows that starting ahead sent no request of its own to the helper.
        QCOMPARE(result.properties().value(Property::TrackNumber), QVariant(1.0));
        QCOMPARE(helperPid(result), started.first());
        // The same list as before the request: the waiting helper was used, and no second one was
        // started beside it.
        QCOMPARE(newProcesses(before), started);
    }

    // Only a JSON true opts in: anything else keeps the exchange third-party helpers rely on.
    void optInsNeedJsonTrue()
    {
        // A number and a string that looser languages would take for true. Both have to be treated
        // as if the keys were absent.
        const QJsonObject keys{{QStringLiteral("longLived"), 1},
                               {QStringLiteral("extractionFlags"), QStringLiteral("true")}};
        ExternalExtractor extractor(
            helperDirWith(m_base, QStringLiteral("almost"), helperProgram(QStringLiteral("ok")), keys));
        SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
        extractor.extract(&result);
        const QString request = result.properties().value(Property::Lyrics).toString();
        // A whole-object comparison: had the string "true" been accepted, a "flags" key would be
        // in the request.
        QCOMPARE(QJsonDocument::fromJson(request.toUtf8()).object(),
                 (QJsonObject{{QStringLiteral("path"), m_input},
                              {QStringLiteral("mimetype"), QStringLiteral("text/x-velmora-test")}}));
        QVERIFY2(request.contains(QLatin1String("\n    \"")), qPrintable(request)); // the indented form, input closed
    }

    void longLivedHelperThatCannotStart()
    {
        const QString program = m_base.filePath(QStringLiteral("no-such-helper"));
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("missing"), program, LongLived));
        SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
        MessageCapture capture;
        extractor.extract(&result);
        QVERIFY(result.properties().isEmpty());
        // Compares the entire message including the reason, where programPathResolution() checks
        // only its start and end.
        QCOMPARE(capture.velmora(QtWarningMsg),
                 QStringList{QStringLiteral("External extractor ") + quoted(program)
                             + QStringLiteral(" failed to start: \"No such file or directory\"")});
    }

    // Each failure kills and reaps the helper, warns as for a crashed one-shot helper,
    // and leaves nothing of its output for the next file, which a fresh helper serves.
    void longLivedHelperFailures_data()
    {
        // The file name tells the helper how to fail. The second column is what it writes to
        // standard error before that, which the warning has to quote.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("standardError");
        QTest::newRow("missing its deadline with half an answer written") << QStringLiteral("x-hang") << QString();
        QTest::newRow("crashing") << QStringLiteral("x-crash") << QStringLiteral("helper went down\n");
        QTest::newRow("exiting without an answer") << QStringLiteral("x-exit") << QString();
        QTest::newRow("answering with a line that is not JSON") << QStringLiteral("x-garbage") << QString();
        QTest::newRow("answering with a JSON array") << QStringLiteral("x-array") << QString();
        // One request is answered by one line. A second line, left in the pipe, would be taken for
        // the answer to the next request.
        QTest::newRow("answering with two lines") << QStringLiteral("x-twolines") << QString();
        QTest::newRow("answering with a line beyond the size limit") << QStringLiteral("x-huge") << QString();
    }

    void longLivedHelperFailures()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, standardError);
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("serving"), servingHelper(), LongLived));
        // A request that succeeds first, so that the failure below hits a helper which is already
        // running and whose pid is known.
        SimpleExtractionResult first(m_input, QStringLiteral("text/x-velmora-test"));
        extractor.extract(&first);
        const qint64 pid = helperPid(first);
        QVERIFY(pid > 0);
        // Short for the failing request alone: starting a helper may take longer on a loaded machine.
        extractor.setLongLivedTimeouts({1000, 5000});

        const QString input = m_base.filePath(fileName);
        SimpleExtractionResult failed(input, QStringLiteral("text/x-velmora-test"));
        MessageCapture capture;
        extractor.extract(&failed);
        QVERIFY(failed.properties().isEmpty());
        QCOMPARE(failed.warnings(), QStringList{QStringLiteral("The extractor's helper program failed")});
        const QString program = servingHelper();
        // The log shows a line break as backslash and n, and quoted() does not escape, so the
        // replacement is made here: "helper went down" ends in the two characters \n.
        QCOMPARE(capture.velmora(QtWarningMsg),
                 QStringList{QStringLiteral("External extractor ") + quoted(program)
                             + QStringLiteral(" failed to index ") + quoted(input) + QStringLiteral(" - ")
                             + quoted(QString(standardError).replace(QLatin1Char('\n'), QLatin1String("\\n")))});
        // Checked right after extract() has returned, without polling: the helper must be killed
        // and reaped within that call.
        QVERIFY2(!processExists(pid), "the failed helper was not killed and reaped");

        // Takes back the short limits before the next request, which has to start a new helper
        // first.
        extractor.setLongLivedTimeouts({});
        SimpleExtractionResult next(m_input, QStringLiteral("text/x-velmora-test"));
        extractor.extract(&next);
        QCOMPARE(next.properties().value(Property::Title), QVariant(m_input));
        // The count begins at 1 again in a new process; a helper that had survived would answer
        // with a higher number.
        QCOMPARE(next.properties().value(Property::TrackNumber), QVariant(1.0));
        QVERIFY(helperPid(next) != pid);
    }

    // A line written after the answer is found before the next request, which a fresh helper gets.
    void lateOutputIsNeverTheNextAnswer()
    {
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("serving"), servingHelper(), LongLived));
        // The name makes the helper write one more line after its answer, and then a ".written"
        // file as a sign that it did.
        SimpleExtractionResult first(m_base.filePath(QStringLiteral("x-lateline")),
                                     QStringLiteral("text/x-velmora-test"));
        extractor.extract(&first);
        const qint64 pid = helperPid(first);
        QVERIFY(pid > 0);
        // Without this wait the next request could be sent before the late line exists, and the
        // test would pass without testing anything.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_base.filePath(QStringLiteral("x-lateline.written"))), 10000);
        SimpleExtractionResult next(m_input, QStringLiteral("text/x-velmora-test"));
        extractor.extract(&next);
        // The title has to be the path of this request, not something left over from the earlier
        // one.
        QCOMPARE(next.properties().value(Property::Title), QVariant(m_input));
        QVERIFY(helperPid(next) != pid);
        QVERIFY(!processExists(pid));
    }

    void idleHelperExitsAndIsReplacedQuietly()
    {
        // 200 milliseconds without a request end this helper, so the test need not wait for the
        // usual 30 seconds.
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("idle"), servingHelper(200), LongLived));
        SimpleExtractionResult first(m_input, QStringLiteral("text/x-velmora-test"));
        extractor.extract(&first);
        const qint64 pid = helperPid(first);
        QVERIFY(pid > 0);
        // Uses processRuns(), because the ended helper stays a zombie until the extractor reaps
        // it, and processExists() would remain true for it.
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 10000);
        MessageCapture capture;
        SimpleExtractionResult next(m_input, QStringLiteral("text/x-velmora-test"));
        extractor.extract(&next);
        QCOMPARE(next.properties().value(Property::TrackNumber), QVariant(1.0));
        // An idle exit is normal, so replacing the helper logs nothing, in contrast to the
        // failures in longLivedHelperFailures().
        QVERIFY(capture.messages().isEmpty());
        QVERIFY2(!processExists(pid), "the exited helper was not reaped");
    }

    void helperEndsWithItsExtractor()
    {
        // Declared outside the block because it is needed after the extractor has been destroyed.
        qint64 pid = 0;
        {
            ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("serving"), servingHelper(), LongLived));
            SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
            extractor.extract(&result);
            pid = helperPid(result);
            QVERIFY(processRuns(pid));
        }
        // No polling here: the extractor's destructor has to stop the helper and wait for it
        // before it returns.
        QVERIFY(!processExists(pid));
    }

    // A host killed with SIGKILL cannot stop its helper; the parent-death signal does.
    void helperDiesWithItsHost()
    {
        const QString dir = helperDirWith(m_base, QStringLiteral("serving"), servingHelper(), LongLived);
        int report[2];
        QCOMPARE(::pipe(report), 0);
        const pid_t host = forkHost(dir, m_input, report[1]);
        ::close(report[1]);
        qint64 pid = 0;
        // The write end is closed in this process first, so if the host ends without reporting,
        // read() returns 0 instead of blocking for good.
        const bool reported = ::read(report[0], &pid, sizeof pid) == ssize_t(sizeof pid);
        ::close(report[0]);
        ::kill(host, SIGKILL);
        ::waitpid(host, nullptr, 0);
        // Comes after the host has been killed and reaped, so a failed check leaves no host
        // process behind.
        QVERIFY(reported && pid > 0);
        // Reparented, it may linger as a zombie where nobody reaps orphans.
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 10000);
    }

    void hostDescriptorsStayWithTheHost()
    {
        const int leaky = ::open(QFile::encodeName(m_input).constData(), O_RDONLY); // no O_CLOEXEC
        QVERIFY(leaky >= 0);
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("serving"), servingHelper(), LongLived));
        SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
        extractor.extract(&result);
        ::close(leaky);
        // The helper lists its own open descriptors as a JSON array in the lyrics.
        const QJsonArray open =
            QJsonDocument::fromJson(result.properties().value(Property::Lyrics).toString().toUtf8()).array();
        // Without this, a missing or unreadable list would pass the next check, since an empty
        // array contains nothing.
        QVERIFY(!open.isEmpty());
        QVERIFY2(!open.contains(leaky), qPrintable(result.properties().value(Property::Lyrics).toString()));
    }

    // Seen from outside, as a third party's helper that never answers: a one-shot
    // helper gets none of the host's descriptors, not even inheritable ones, and
    // dies with a host killed with SIGKILL, before its wait is over.
    void oneShotHelperKeepsNothingOfItsHost()
    {
        const QString dir = helperDirFor(m_base, QStringLiteral("lingering"));
        const QString input = m_base.filePath(QStringLiteral("lingering input"));
        QFile reportFile(input + QStringLiteral(".report"));
        // Only the source for the duplicate made next; it is closed again at once.
        const int opened = ::open(QFile::encodeName(m_input).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(opened >= 0);
        // High, so that it cannot be one the helper opens itself; F_DUPFD leaves it inheritable.
        const int leaky = ::fcntl(opened, F_DUPFD, 200);
        ::close(opened);
        QVERIFY(leaky >= 0);
        // Forked while the duplicate is open, so the host inherits it and could pass it on.
        // Closing it here afterwards does not affect the host's copy.
        const pid_t host = forkHost(dir, input, -1); // the helper never answers: it leaves a report
        ::close(leaky);
        // Only the outcome is stored here. The host is killed and reaped before the check, because
        // a failing QVERIFY would return and leave it waiting.
        const bool reported = QTest::qWaitFor([&reportFile] { return reportFile.exists(); }, 10000);
        ::kill(host, SIGKILL);
        ::waitpid(host, nullptr, 0);
        QVERIFY(reported && reportFile.open(QIODevice::ReadOnly));
        const QJsonObject report = QJsonDocument::fromJson(reportFile.readAll()).object();
        const qint64 pid = qint64(report.value(QLatin1String("pid")).toDouble());
        QVERIFY(pid > 0);
        // Reparented, it may linger as a zombie where nobody reaps orphans.
        const bool died = QTest::qWaitFor([pid] { return !processRuns(pid); }, 10000);
        // A helper that survived is removed before the check below can end the test.
        if (!died) {
            ::kill(pid_t(pid), SIGKILL);
        }
        QVERIFY2(died, "the helper outlived its host");
        const QJsonArray open = report.value(QLatin1String("descriptors")).toArray();
        // Descriptor 0, the helper's standard input, has to be in the list. This shows that the
        // list was really filled, so that the absence of the other number means something.
        QVERIFY2(open.contains(0) && !open.contains(leaky),
                 QJsonDocument(open).toJson(QJsonDocument::Compact).constData());
    }

    void descriptorHandedOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("firstLine"); // invalid: the helper is not asked
        QTest::addColumn<QString>("debug"); // the debug message's end
        QTest::newRow("a regular file") << QStringLiteral("file") << QVariant(QStringLiteral("some content"))
                                        << QString();
        QTest::newRow("a missing file") << QStringLiteral("missing") << QVariant()
                                        << QStringLiteral("\"No such file or directory\"");
        QTest::newRow("a FIFO, which must not block")
            << QStringLiteral("fifo") << QVariant() << QStringLiteral("\"not a regular file\"");
        QTest::newRow("a directory") << QStringLiteral("directory") << QVariant()
                                     << QStringLiteral("\"not a regular file\"");
    }

    void descriptorHandedOver()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, firstLine);
        QFETCH(QString, debug);
        QTemporaryDir dir;
        // The "file" row keeps this path; the other kinds replace it with one inside the test's
        // own temporary directory.
        QString input = m_input;
        if (kind == QLatin1String("missing")) {
            input = dir.filePath(QStringLiteral("missing"));
        } else if (kind == QLatin1String("fifo")) {
            input = dir.filePath(QStringLiteral("fifo"));
            // Opening a FIFO for reading normally blocks until someone opens it for writing.
            // Nobody does here, so a blocking open would hang the test.
            QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
        } else if (kind == QLatin1String("directory")) {
            input = dir.path();
        }
        // A copy, so that the added key does not show up in the LongLived constant used by other
        // tests.
        QJsonObject keys = LongLived;
        keys.insert(QStringLiteral("fileDescriptor"), true);
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("descriptor"), servingHelper(), keys));
        SimpleExtractionResult result(input, QStringLiteral("text/x-velmora-test"));
        MessageCapture capture;
        extractor.extract(&result);
        // A property that is absent gives an invalid QVariant, which equals the invalid value in
        // the rows where the helper is not asked.
        QCOMPARE(result.properties().value(Property::Description), firstLine);
        const QStringList messages = capture.velmora(QtDebugMsg);
        // A file that cannot be handed over gives exactly one debug message and, as checked at the
        // end, no warning.
        QCOMPARE(messages.size(), debug.isEmpty() ? 0 : 1);
        if (!debug.isEmpty()) {
            QVERIFY2(messages.at(0).endsWith(debug), qPrintable(messages.at(0)));
        }
        QVERIFY(capture.velmora(QtWarningMsg).isEmpty());
    }

    void flagsReachHelpersThatAskForThem_data()
    {
        QTest::addColumn<bool>("longLived");
        QTest::addColumn<ExtractionResult::Flags>("flags");
        QTest::addColumn<QJsonArray>("names");
        const auto everything = ExtractionResult::Flags(ExtractionResult::ExtractEverything);
        const auto metaData = ExtractionResult::Flags(ExtractionResult::ExtractMetaData);
        const auto text = ExtractionResult::Flags(ExtractionResult::ExtractPlainText);
        // The comparison is between arrays, so the order of the names matters as well as their
        // presence.
        const QJsonArray all{QStringLiteral("metaData"), QStringLiteral("plainText"), QStringLiteral("images")};
        QTest::newRow("one-shot, everything") << false << everything << all;
        QTest::newRow("one-shot, nothing")
            << false << ExtractionResult::Flags(ExtractionResult::ExtractNothing) << QJsonArray();
        QTest::newRow("long-lived, metadata") << true << metaData << QJsonArray{QStringLiteral("metaData")};
        QTest::newRow("long-lived, text") << true << text << QJsonArray{QStringLiteral("plainText")};
    }

    void flagsReachHelpersThatAskForThem()
    {
        QFETCH(bool, longLived);
        QFETCH(ExtractionResult::Flags, flags);
        QFETCH(QJsonArray, names);
        QJsonObject keys{{QStringLiteral("extractionFlags"), true}};
        if (longLived) {
            keys.insert(QStringLiteral("longLived"), true);
        }
        const QString program = longLived ? servingHelper() : helperProgram(QStringLiteral("ok"));
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("flags"), program, keys));
        SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"), flags);
        extractor.extract(&result);
        QJsonValue sent;
        // The two helpers show the flags in different places: the long-lived one returns them as
        // keywords, the one-shot one inside the echoed request.
        if (longLived) {
            sent = QJsonValue::fromVariant(result.properties().value(Property::Keywords));
        } else {
            const QString request = result.properties().value(Property::Lyrics).toString();
            sent = QJsonDocument::fromJson(request.toUtf8()).object().value(QLatin1String("flags"));
            QVERIFY2(request.contains(QLatin1String("\n    \"")), qPrintable(request)); // still the indented form
        }
        QCOMPARE(sent.toArray(), names);
    }

    // One pool per program in a process: extractors of several collections share its helpers.
    void collectionsShareTheHelpersOfAProgram()
    {
        const QString dir = helperDirWith(m_base, QStringLiteral("serving"), servingHelper(), LongLived);
        // Held by pointer, so that it can be destroyed while the second extractor goes on.
        auto first = std::make_unique<ExternalExtractor>(dir);
        ExternalExtractor second(dir);
        SimpleExtractionResult one(m_input, QStringLiteral("text/x-velmora-test"));
        first->extract(&one);
        SimpleExtractionResult two(m_input, QStringLiteral("text/x-velmora-test"));
        second.extract(&two);
        const qint64 pid = helperPid(one);
        QVERIFY(pid > 0);
        QCOMPARE(helperPid(two), pid);
        // Number 2 on the second extractor's first request shows that the same process had already
        // served the first extractor.
        QCOMPARE(two.properties().value(Property::TrackNumber), QVariant(2.0));
        // The helpers go with the last extractor of the program, not with the first.
        first.reset();
        QVERIFY(processRuns(pid));
        SimpleExtractionResult three(m_input, QStringLiteral("text/x-velmora-test"));
        second.extract(&three);
        QCOMPARE(helperPid(three), pid);
    }

    // Threads that ask one after another need one helper, not one each.
    void threadsTakingTurnsShareOneHelper()
    {
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("serving"), servingHelper(), LongLived));
        constexpr int Threads = 4;
        std::mutex mutex;
        std::condition_variable turnTaken;
        // Both this and allDone are read and changed under the mutex. A thread may go when the
        // turn equals its index, from 0 to 3; a turn of 4 means that all have asked.
        int turn = 0;
        bool allDone = false;
        qint64 pids[Threads] = {};
        std::vector<std::thread> threads;
        for (int thread = 0; thread < Threads; ++thread) {
            // The index is captured by value because the loop changes it while the threads run;
            // everything else is shared by reference.
            threads.emplace_back([&, thread] {
                std::unique_lock<std::mutex> lock(mutex);
                // wait() returns with the mutex held, and it stays held through extract(), so two
                // requests cannot overlap.
                turnTaken.wait(lock, [&] { return turn == thread; });
                SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
                extractor.extract(&result);
                pids[thread] = helperPid(result);
                ++turn;
                // Wakes all waiters, since the next thread and the main thread wait on the same
                // condition variable, and a single wake-up could reach the wrong one.
                turnTaken.notify_all();
                // Alive until every turn is over: a helper dies with the thread that started it.
                turnTaken.wait(lock, [&] { return allDone; });
            });
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            turnTaken.wait(lock, [&] { return turn == Threads; });
            // Set under the mutex, so that a thread which is just checking the condition cannot
            // miss the change.
            allDone = true;
        }
        turnTaken.notify_all();
        for (std::thread &thread : threads) {
            thread.join();
        }
        // Without this, four failed requests would all give 0 and pass the comparison below.
        QVERIFY(pids[0] > 0);
        for (qint64 pid : pids) {
            QCOMPARE(pid, pids[0]);
        }
        // Its thread is gone, and with it the helper: stopped and reaped, not left to the signal.
        QVERIFY(!processExists(pids[0]));
    }

    // A helper dies with the thread that started it. One that another thread is using
    // when its thread ends finishes that request first, then goes.
    void helperOutlivesItsThreadForARequestInProgress()
    {
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("serving"), servingHelper(), LongLived));
        // Two signals: this one carries the helper's pid to the main thread, the other keeps the
        // owner alive until the borrower's request is under way.
        std::promise<qint64> started;
        std::promise<void> mayEnd;
        std::thread owner([&] {
            SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
            extractor.extract(&result);
            started.set_value(helperPid(result));
            mayEnd.get_future().wait();
        });
        const qint64 pid = started.get_future().get();
        const QString input = m_base.filePath(QStringLiteral("borrowed-slow"));
        SimpleExtractionResult borrowed(input, QStringLiteral("text/x-velmora-test"));
        // Finds the owner's helper idle and reuses it. The result belongs to this thread until the
        // join and is read only after it.
        std::thread borrower([&] { extractor.extract(&borrowed); });
        // The helper creates the ".started" file when the request arrives, which puts the end of
        // the owner in the middle of that request.
        const bool asked = QTest::qWaitFor([&] { return QFile::exists(input + QStringLiteral(".started")); }, 10000);
        // Given even if the wait failed, because the owner would otherwise block its join for
        // good. The checks come after both joins: returning with a thread still joinable would
        // terminate the program.
        mayEnd.set_value();
        owner.join();
        borrower.join();
        QVERIFY(asked);
        QCOMPARE(borrowed.properties().value(Property::Title), QVariant(input));
        QCOMPARE(helperPid(borrowed), pid);
        QVERIFY(!processExists(pid));
        // The main thread asks now, and gets a new helper, since the old one went once the
        // borrowed request was finished.
        SimpleExtractionResult next(m_input, QStringLiteral("text/x-velmora-test"));
        extractor.extract(&next);
        QCOMPARE(next.properties().value(Property::Title), QVariant(m_input));
        QVERIFY(helperPid(next) != pid);
    }

    // Several threads share one extractor, as a pool of indexing threads does.
    void requestsFromSeveralThreads()
    {
        ExternalExtractor extractor(helperDirWith(m_base, QStringLiteral("serving"), servingHelper(), LongLived));
        constexpr int Threads = 4;
        constexpr int Requests = 6;
        // One list per thread, so they need no lock; the set of pids is shared and does.
        QStringList wrong[Threads];
        std::mutex mutex;
        QSet<qint64> helpers;
        std::vector<std::thread> threads;
        for (int thread = 0; thread < Threads; ++thread) {
            threads.emplace_back([&, thread] {
                for (int request = 0; request < Requests; ++request) {
                    // A different path for each of the 24 requests, so an answer that reached the
                    // wrong thread shows up as a wrong title.
                    const QString input = m_base.filePath(QStringLiteral("thread %1 file %2").arg(thread).arg(request));
                    SimpleExtractionResult result(input, QStringLiteral("text/x-velmora-test"));
                    extractor.extract(&result);
                    // The threads only record mistakes. A failing QVERIFY would return from the
                    // lambda alone, so the checks wait until the threads have been joined.
                    if (result.properties().value(Property::Title) != QVariant(input)) {
                        wrong[thread].append(input);
                    }
                    const std::lock_guard<std::mutex> lock(mutex);
                    helpers.insert(helperPid(result));
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        for (const QStringList &files : wrong) {
            QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1String(", "))));
        }
        // Never more helpers than requests at once.
        QVERIFY2(helpers.size() <= Threads, qPrintable(QString::number(helpers.size())));
    }

private:
    // Holds the manifests, the input and the files that helpers write beside their input. It is
    // removed with its content when the test object is destroyed.
    QTemporaryDir m_base;
    QString m_input;
};

// Runs with a QCoreApplication and so needs no display. The include after it brings in the moc
// output, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(ExternalExtractorTest)
#include "externalextractortest.moc"
