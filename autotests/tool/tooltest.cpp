/*
 * Runs the installed command-line tool as a separate process and checks what a user sees of it:
 * exit status, both output streams and the files it leaves behind. The helpers in the unnamed
 * namespace start the tool, prepare or read files and parse its JSON lines; the test class holds
 * one Qt Test slot per behaviour, many fed by rows from a matching data slot. Control goes from a
 * slot through velmora(), which blocks until the tool ends, back to comparisons on the returned
 * Run; a few tests that need several processes, or must act while the tool runs, start QProcess
 * themselves. Fixtures are read in place or copied before a command that should change them. The
 * slots share one temporary directory, so they use distinct names in it or remove an earlier copy
 * first.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
// What one finished run left. The defaults also describe a run that gave no result, because
// velmora() hands them back untouched when the tool does not start, times out or dies from a
// signal.
struct Run {
    // Stays -1 unless the process ended normally. The tests expect 0, 1 or 2, so a crash or a hang
    // fails the comparison instead of passing for some error status.
    int exitCode = -1;
    QString out;
    QString err;
};

// How a run's standard input and output are connected, besides the defaults.
struct Streams {
    // When this is empty nothing is written and the channel is closed at once, so a tool reading
    // standard input meets the end of file immediately.
    QByteArray input; // written to standard input
    // With a file set here QProcess has no output pipe to read, and Run::out stays empty; standard
    // error is still collected.
    QString outputFile; // standard output goes there instead of a pipe
    // Left empty, the tool inherits the directory of the test process; relative names such as "-"
    // in a path list depend on this.
    QString workingDirectory;
};

// Runs the installed tool with no plug-in path or other help from the environment.
Run velmora(const QStringList &arguments, const QStringList &prefix = {}, const Streams &streams = {})
{
    // Local to the call, so a run that exceeds the time limit is killed by the QProcess destructor
    // and does not outlive the test.
    QProcess process;
    if (!streams.outputFile.isEmpty()) {
        process.setStandardOutputFile(streams.outputFile);
    }
    if (!streams.workingDirectory.isEmpty()) {
        process.setWorkingDirectory(streams.workingDirectory);
    }
    // Starts from the whole environment of the test, so PATH and the like survive; just the
    // entries below differ. The order of these calls matters in one way: setProcessEnvironment()
    // must come before start().
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without the two removals a plug-in or library from a build tree could be picked up, and a
    // broken installation would still pass.
    environment.remove(QStringLiteral("QT_PLUGIN_PATH"));
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    // The expected messages hold English system texts such as "No such file or directory"; a
    // translated locale would change them and break the exact comparisons.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    if (prefix.isEmpty()) {
        process.start(QStringLiteral(VELMORA_TOOL), arguments);
    } else {
        // The prefix is a launcher with its own arguments, and the tool follows as the launcher's
        // operand. For {setpriv, --reuid=65534} and the argument --version the command line
        // becomes: setpriv --reuid=65534 TOOL --version. With bash -c and a script as the prefix,
        // TOOL becomes $0 and the first argument $1.
        process.start(prefix.first(), prefix.mid(1) + QStringList{QStringLiteral(VELMORA_TOOL)} + arguments);
    }
    if (!streams.input.isEmpty()) {
        // Waits for the process to be running before the data is handed over, so that the bytes go
        // to a live child.
        process.waitForStarted();
        process.write(streams.input);
    }
    // Sends end of file after any data still buffered. Without it a run that reads standard input
    // to its end would sit there until the time limit.
    process.closeWriteChannel();
    Run run;
    // The limit is 120000 ms, two minutes. A timeout, a failed start and a crash all take this
    // branch, and what the tool printed until then is dropped.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        return run;
    }
    run.exitCode = process.exitCode();
    // Decoding replaces invalid UTF-8, so a test about odd file names relies on the tool having
    // escaped such bytes before printing them.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Turns a name relative to the data directory into a full path. Nothing is checked, and
// directories are named the same way as files. The name is taken as Latin-1, which is enough for
// plain ASCII fixture names.
QString fixture(const char *name)
{
    return QStringLiteral(VELMORA_DATA_DIR "/") + QString::fromLatin1(name);
}

// A file that cannot be opened gives an empty array, just like an empty file. Comparing the result
// with known, non-empty bytes therefore fails in both cases.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture big enough that embedding it grows the file well past its size.
QString writeLargeCover(const QString &path)
{
    // The result doubles as the success flag: the path again, or a null string if the file could
    // not be opened, which the caller tests with isEmpty().
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // Real JPEG bytes come first so that the content is still recognised as a picture; "cover set"
    // refuses a file whose content is something else.
    file.write(fileBytes(fixture("audio/cover-back.jpg")));
    // Each round adds exactly 8 bytes: round 0 writes "zzzzzzz0", round 1 "zzzz7919", and the
    // last, 4095, "32428305". That makes 4096 * 8 = 32768 bytes of padding, so the picture alone
    // is larger than the 32k file system mounted in failedWritesNameTheReason().
    for (int i = 0; i < 4096; ++i)
        file.write(QByteArray::number(i * 7919).rightJustified(8, 'z'));
    return path;
}

// Used mostly as the reference for a copy in the temporary directory: equal bytes prove that a
// refused command changed nothing, or that a picture came out as it went in.
QByteArray fixtureBytes(const char *name)
{
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file or empties an existing one first. A short write counts as failure, and an empty
// array succeeds with 0 == 0, leaving an empty file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file whose name is given as bytes, which QString cannot always hold.
bool writeRawNamedFile(const QByteArray &path, const QByteArray &bytes)
{
    // The path goes to the system byte for byte. The QFile route would pass through QString, which
    // cannot carry a lone byte such as 0xE9 unharmed.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The check on fd comes first, so a failed open never reaches write(); a partial write gives
    // false.
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // The order of the operands makes sure that an opened descriptor is closed even when the write
    // failed, because close() is evaluated before written is looked at.
    return fd >= 0 && ::close(fd) == 0 && written;
}

// Reads the output of --json, one object on each line. A line that is not a JSON object becomes an
// empty object and keeps its place, so the number of entries still equals the number of non-empty
// lines and a bad line shows up as missing keys.
QList<QJsonObject> jsonLines(const QString &out)
{
    QList<QJsonObject> objects;
    // Drops the empty piece after the last newline, which would otherwise count as one more
    // object.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        objects.append(QJsonDocument::fromJson(line.toUtf8()).object());
    }
    // The list may be empty when the tool printed nothing; callers that want one record use
    // value(0), which then gives an empty object where at(0) would assert.
    return objects;
}

// root reads everything: a prefix that runs the tool as an ordinary user who can
// reach @p directory, or an empty list after skipping when that is impossible.
QStringList unprivilegedPrefix(const QString &directory, bool *skip)
{
    *skip = false;
    // An ordinary user is already stopped by file modes, so the tool needs no launcher. The empty
    // list with *skip false means "run it directly".
    if (geteuid() != 0) {
        return {};
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // The checks that follow run from left to right and stop at the first failure: setpriv must
    // exist, the tool must start as that user, and only then is the directory opened to others.
    // QTemporaryDir makes its directory for the owner alone, so without that last step each path
    // in it would fail for the wrong reason.
    const QStringList prefix{setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
    *skip = setpriv.isEmpty() || velmora({QStringLiteral("--version")}, prefix).exitCode != 0
        || !QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ExeOther | QFileDevice::ReadOther);
    // Comes back filled in even when *skip is true, possibly with an empty program name, so a
    // caller has to look at *skip before it starts anything with it.
    return prefix;
}
}

// Qt Test calls the private slots in the order of their declaration on one object. No slot needs
// the result of another, but they write into the same directory, so a new test needs file names of
// its own.
class ToolTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A slot whose name ends in _data is not a test: it fills the table, and the slot of the same
    // name without the ending then runs once for each row, taking its values with QFETCH.
    void usage_data();
    void usage();
    void extractShowsFormattedValues_data();
    void extractShowsFormattedValues();
    void missingFileAmongGoodOnes();
    void directoryNeedsRecursion();
    void unreadableFile();
    void jsonIsOneObjectPerFile();
    void jobsGiveTheSerialOutput_data();
    void jobsGiveTheSerialOutput();
    void jobsGiveTheSerialDatesInEveryRun();
    void walkNamesEveryUnreadablePath();
    void namesThatAreNotUtf8();
    void unsupportedOrDamagedFilesWarn_data();
    void unsupportedOrDamagedFilesWarn();
    void selectedAndFormattedProperties();
    void imagesOfFilesWithOneNameKeptApart();
    void writeListsWhatIsWritable();
    void coverSetRefusesWhatIsNoPicture();
    void tagsGivenAsAList();
    void mimeTypes();
    void mimeTypesAsFileManagersShowThem_data();
    void mimeTypesAsFileManagersShowThem();
    void pluginsAreFoundWithoutEnvironment();
    void userMetaDataRoundTrip();
    void writeRefusesBadInputBeforeWriting();
    void retagAndRecover_data();
    void retagAndRecover();
    void failedWritesNameTheReason_data();
    void failedWritesNameTheReason();
    void concurrentTagUpdatesKeepEveryTag();
    void userMetaDataFailureNamesTheReason();
    void controlCharactersAreEscapedInText();
    void coverGetTakesTheRole();
    void writeRefusesWhatItWouldChange_data();
    void writeRefusesWhatItWouldChange();
    void writeFailureIsToldOnce();
    void failedStandardOutputIsAnError_data();
    void failedStandardOutputIsAnError();
    void readOnlyFilesAreRefused_data();
    void readOnlyFilesAreRefused();
    void valuesForScripts();
    void standardInputIsAFile();
    void textContinuationLinesAreIndented();
    void userMetaDataShowsOnlyWhatIsThere();
    void userChangesWaitForTheFileLock();
    void linksAtOutputNamesAreReplaced_data();
    void linksAtOutputNamesAreReplaced();
    void typedArgumentsAreEscapedInMessages_data();
    void typedArgumentsAreEscapedInMessages();
    void pathsFromAList_data();
    void pathsFromAList();

private:
    // Removed with its contents when the test object goes. It also lives on between the rows of
    // one test, which is why some tests delete their copy first: QFile::copy() does not overwrite
    // and returns false for an existing target. Tests that run the tool as another user, and
    // failedWritesNameTheReason(), loosen its mode.
    QTemporaryDir m_dir;
};

// The rows fix the meaning of the exit status: 2 for a command line that makes no sense, 1 for a
// sound command that failed on a file, 0 for success.
void ToolTest::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("no arguments is bad usage") << QStringList{} << 2 << "" << "Usage: velmora";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: velmora" << "";
    // Matched only up to the first dot, so the row does not have to change with each release.
    QTest::newRow("version") << QStringList{"--version"} << 0 << "velmora 0." << "";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "" << "Unknown command \"frobnicate\"";
    QTest::newRow("subcommand help") << QStringList{"extract", "--help"} << 0 << "--json" << "";
    // The expected text runs to its newline, so nothing may follow the pointer to the help on that
    // line.
    QTest::newRow("unknown option, with the way to help")
        << QStringList{"extract", "--bogus", "x"} << 2 << ""
        << "velmora: Unknown option \"--bogus\"; see \"velmora help extract\".\n";
    // The operand x need not exist in this row or the others that use it: status 2 says that the
    // command line was rejected for itself, where a file that cannot be read would give 1.
    QTest::newRow("option without its value") << QStringList{"cover", "get", "x", "--role"} << 2 << ""
                                              << "; see \"velmora help cover\".\n";
    QTest::newRow("extract without files names what is missing")
        << QStringList{"extract"} << 2 << ""
        << "velmora: Missing PATH; see \"velmora help extract\".\n";
    QTest::newRow("user without files names what is missing") << QStringList{"user", "--rating", "3"} << 2 << ""
                                                              << "velmora: Missing FILE; see \"velmora help user\".\n";
    QTest::newRow("too many arguments") << QStringList{"properties", "x"} << 2 << ""
                                        << "velmora: Too many arguments; see \"velmora help properties\".\n";
    QTest::newRow("help offers no Qt options") << QStringList{"help", "extract"} << 0 << "-h, --help"
                                               << "";
    // The leading newline ties the property name to the start of a line, and the tabs fix the
    // columns: name, label, kind of value.
    QTest::newRow("properties in words") << QStringList{"properties"} << 0 << "\nduration\tDuration\twhole number\t"
                                         << "";
    QTest::newRow("dates in words") << QStringList{"properties"} << 0 << "\tdate and time\t"
                                    << "";
    QTest::newRow("unknown picture role lists the roles")
        << QStringList{"cover", "get", "x", "--role", "backside"} << 2 << ""
        << "Unknown picture role \"backside\"; the roles are: other, ";
    QTest::newRow("values and JSON together") << QStringList{"extract", "--values", "--json", "x"} << 2 << ""
                                              << "--values and --json";
    // Standard input is used up by the first reading, so a second "-" could only see an empty
    // file; the tool treats it as bad usage.
    QTest::newRow("standard input read twice") << QStringList{"extract", "-", "-"} << 2 << ""
                                               << "can be read only once";
    // Status 1 and not 2: the option is used correctly, but the list cannot be opened. The message
    // has the same shape as the one for a missing input file.
    QTest::newRow("a list of paths that cannot be read")
        << QStringList{"extract", "--files-from", "/nonexistent/list"} << 1 << ""
        << "velmora: /nonexistent/list: No such file or directory\n";
    // Zero would leave nobody to do the work; it gets the same complaint as a word in place of the
    // number.
    QTest::newRow("no jobs") << QStringList{"extract", "-j", "0", "x"} << 2 << "" << "number of jobs";
    QTest::newRow("jobs not a number") << QStringList{"extract", "--jobs", "many", "x"} << 2 << "" << "number of jobs";
    QTest::newRow("subcommand usage names it") << QStringList{"write", "--help"} << 0 << "Usage: velmora write [options]" << "";
    QTest::newRow("help COMMAND") << QStringList{"help", "cover"} << 0 << "Usage: velmora cover [options]" << "";
    QTest::newRow("help alone") << QStringList{"help"} << 0 << "velmora help [COMMAND]" << "";
    QTest::newRow("help for no command") << QStringList{"help", "frobnicate"} << 2 << "" << "Unknown command \"frobnicate\"";
    QTest::newRow("unknown property selected") << QStringList{"extract", "-p", "loudness", "x"} << 2 << "" << "Unknown property \"loudness\"";
    // The newline directly after "Is a directory" is the point of the row: a hint appended to the
    // message would break the match. Only extract can walk directories, as
    // directoryNeedsRecursion() shows.
    QTest::newRow("mime of a directory gives no -r hint") << QStringList{"mime", VELMORA_DATA_DIR} << 1 << "" << "Is a directory\n";
}

void ToolTest::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    const Run run = velmora(arguments);
    // The status is compared before the texts, so a run that crashed is reported as -1 and not as
    // a missing word.
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.out.contains(stdoutHas), qPrintable(run.out));
    QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
    // QCommandLineParser's built-in help option brings --help-all with it, which lists Qt's own
    // options; it must not show in any row.
    QVERIFY2(!run.out.contains(QStringLiteral("--help-all")), qPrintable(run.out));
    // On failure standard output has to stay empty, so that a script reading it never takes an
    // error message for data.
    if (exitCode != 0) {
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    }
}

// The expected strings are whole lines, with the two spaces of indentation. Each row lists just a
// few of the lines the tool prints, since the others are not checked.
void ToolTest::extractShowsFormattedValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("MP3") << fixture("audio/tagged.mp3")
                         << QStringList{"  MIME type: audio/mpeg", "  Types: Audio", "  Title: Test Tone", "  Track Number: 3", "  Duration: 0:00:01"};
    QTest::newRow("FLAC") << fixture("audio/tagged.flac") << QStringList{"  MIME type: audio/flac", "  Artist: Ann Example, Bob Sample"};
    // The blank at the end of the rotation line belongs to the expected text: lines are compared
    // whole, so trimming it here would make the row fail.
    QTest::newRow("JPEG with GPS") << fixture("image/photo.jpg")
                                   << QStringList{"  Exposure Time: 1/250 s", "  GPS Latitude: -33.8567°", "  Image Orientation: 90° rotated CCW "};
    QTest::newRow("text") << fixture("text/utf8.txt") << QStringList{"  Types: Text", "  Line Count: 4"};
    QTest::newRow("PO") << fixture("po/de.po") << QStringList{"  Translatable Units: 5", "  Draft Translations: 1"};
    // This row and the video one go through an extractor that runs in a process of its own, so
    // they also fail when the installed helper cannot be found or started.
    QTest::newRow("PDF through the sandboxed helper") << fixture("pdf/doc.pdf")
                                                      << QStringList{"  Types: Document", "  Title: A Study in Pages", "  Page Count: 4"};
    QTest::newRow("ODT") << fixture("office/text.odt") << QStringList{"  Title: Notes on the Analytical Engine", "  Page Count: 2"};
    QTest::newRow("DOCX") << fixture("office/report.docx") << QStringList{"  Title: Annual Report", "  Page Count: 3"};
    QTest::newRow("EPUB") << fixture("epub/book.epub") << QStringList{"  Title: The Clockwork Garden", "  Publisher: Engine Press"};
    QTest::newRow("video through the sandboxed helper") << fixture("video/sample.mp4")
                                                        << QStringList{"  Types: Video", "  Frame Rate: 25 fps", "  Width: 64"};
}

void ToolTest::extractShowsFormattedValues()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    const Run run = velmora({QStringLiteral("extract"), file});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    // Splitting first makes contains() below a test for an equal line and not for a part of one: "
    // Page Count: 2" is not satisfied by "  Page Count: 25".
    const QStringList output = run.out.split(QLatin1Char('\n'));
    // Each record opens with the path exactly as it was given on the command line.
    QCOMPARE(output.first(), file);
    for (const QString &line : lines) {
        QVERIFY2(output.contains(line), qPrintable(line + QStringLiteral(" missing from\n") + run.out));
    }
}

void ToolTest::missingFileAmongGoodOnes()
{
    const QString missing = m_dir.filePath(QStringLiteral("missing.mp3"));
    // The missing file stands between two good ones, so the run shows both that earlier output is
    // kept and that the work goes on after the failure.
    const Run run = velmora({QStringLiteral("extract"), fixture("audio/tagged.mp3"), missing, fixture("text/utf8.txt")});
    // One failed file is enough for status 1, however many others succeeded.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.contains(QStringLiteral("Title: Test Tone")));
    QVERIFY(run.out.contains(QStringLiteral("Line Count: 4")));
    // The comparison is for equality, so it also proves that the good files caused no message.
    QCOMPARE(run.err, QStringLiteral("velmora: %1: No such file or directory\n").arg(missing));
}

void ToolTest::directoryNeedsRecursion()
{
    const QString directory = QStringLiteral(VELMORA_DATA_DIR "/text");
    // Without -r a directory is an error of its own and not silently skipped.
    const Run flat = velmora({QStringLiteral("extract"), directory});
    QCOMPARE(flat.exitCode, 1);
    QVERIFY2(flat.err.contains(directory + QStringLiteral(": Is a directory")), qPrintable(flat.err));

    const Run walked = velmora({QStringLiteral("extract"), QStringLiteral("-r"), directory});
    QCOMPARE(walked.exitCode, 0);
    // The newline after the name shows that the path has a line to itself, as the head of a
    // record. Paths found by the walk are the given directory plus the name inside it.
    QVERIFY(walked.out.contains(directory + QStringLiteral("/utf8.txt\n")));
    QVERIFY(walked.out.contains(directory + QStringLiteral("/latin1.txt\n")));
}

void ToolTest::unreadableFile()
{
    const QString path = m_dir.filePath(QStringLiteral("secret.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hidden\n");
    file.close();
    // The owner keeps only the right to write, so opening the file for reading fails even for the
    // user who made it.
    QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
    // root reads everything: run the tool as an ordinary user then.
    QStringList prefix;
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            QSKIP("running as root without setpriv");
        }
        // The other user has to be able to pass through the temporary directory. Otherwise the
        // refusal would come from the directory and not from the mode of the file this test is
        // about.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ExeOther | QFileDevice::ReadOther));
        prefix = QStringList{setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
        // A trial run with a harmless option tells an unreachable installation from a failing
        // test: starting the tool may already be denied to that user by the mode of a parent
        // directory.
        if (velmora({QStringLiteral("--version")}, prefix).exitCode != 0) {
            QSKIP("the installed tool is not reachable for an unprivileged user from this build directory");
        }
    }
    const Run run = velmora({QStringLiteral("extract"), path}, prefix);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("velmora: %1: Permission denied\n").arg(path));
    // A file that cannot be read leaves no trace on standard output, not even a line with its
    // path.
    QVERIFY(run.out.isEmpty());
}

void ToolTest::jsonIsOneObjectPerFile()
{
    const Run run = velmora({QStringLiteral("extract"), QStringLiteral("--json"), fixture("audio/tagged.mp3"), fixture("image/photo.jpg")});
    QCOMPARE(run.exitCode, 0);
    // Trimming removes the final newline, which would otherwise add an empty third piece to the
    // two expected lines.
    const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    const QJsonObject audio = QJsonDocument::fromJson(lines.at(0).toUtf8()).object();
    QCOMPARE(audio.value(QStringLiteral("mimetype")).toString(), QStringLiteral("audio/mpeg"));
    // The types come as an array, since a file may be of more than one.
    QCOMPARE(audio.value(QStringLiteral("types")).toArray().first().toString(), QStringLiteral("Audio"));
    const QJsonObject properties = audio.value(QStringLiteral("properties")).toObject();
    QCOMPARE(properties.value(QStringLiteral("title")).toString(), QStringLiteral("Test Tone"));
    // JSON carries the raw number, where the text output shows a formatted one.
    QCOMPARE(properties.value(QStringLiteral("trackNumber")).toInt(), 3);
    const QJsonObject photo = QJsonDocument::fromJson(lines.at(1).toUtf8()).object();
    // The same value that the text output shows as "1/250 s": 1 / 250 = 0.004 seconds.
    QCOMPARE(photo.value(QStringLiteral("properties")).toObject().value(QStringLiteral("photoExposureTime")).toDouble(), 0.004);
}

// The two rows cover both output forms; --text adds the files' plain text, which makes the records
// long enough for mixed output to be noticed.
void ToolTest::jobsGiveTheSerialOutput_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("text") << QStringList{};
    QTest::newRow("JSON with plain text") << QStringList{QStringLiteral("--json"), QStringLiteral("--text")};
}

// Many files of every kind, helpers' included, and a missing one among them:
// the same bytes on both streams and the same exit status whatever the jobs.
void ToolTest::jobsGiveTheSerialOutput()
{
    QFETCH(QStringList, options);
    // The option leads the list, so the same list serves for each call below and the directories
    // in it are walked.
    QStringList paths{QStringLiteral("-r")};
    for (const char *directory : {"audio", "image", "office", "epub", "po", "text"}) {
        paths.append(fixture(directory));
    }
    // The missing file sits in the middle of the list. Its message and its effect on the exit
    // status have to come out the same however the files are spread over the workers.
    paths << fixture("pdf/doc.pdf") << m_dir.filePath(QStringLiteral("missing.txt")) << fixture("video/sample.mp4")
          << fixture("video/sample.mkv");
    const QStringList extract = QStringList{QStringLiteral("extract")} + options;
    const Run serial = velmora(extract + QStringList{QStringLiteral("-j"), QStringLiteral("1")} + paths);
    // Status 1 comes from the missing file alone; the check makes sure that the reference run is
    // the expected one before others are measured against it.
    QCOMPARE(serial.exitCode, 1);
    // Guards the comparison itself: two runs that both printed next to nothing would be equal too.
    QVERIFY(serial.out.count(QLatin1Char('\n')) > 50);
    // Three ways to set the number: as a separate argument, attached to the short option, and left
    // to the tool's default.
    for (const QStringList &jobs : {QStringList{QStringLiteral("--jobs"), QStringLiteral("4")}, QStringList{QStringLiteral("-j16")}, QStringList{}}) {
        const Run parallel = velmora(extract + jobs + paths);
        QCOMPARE(parallel.exitCode, serial.exitCode);
        QCOMPARE(parallel.err, serial.err);
        // Compares with == inside QVERIFY2 so that a failure names the options used and does not
        // print two very long texts.
        QVERIFY2(parallel.out == serial.out, qPrintable(jobs.join(QLatin1Char(' ')) + QStringLiteral(": output differs")));
    }
}

// What a process sets up for its first dates happens on the workers, each
// printing the first it reads at about the same moment (one document given to
// every job, then other dated ones): run after run, the bytes of -j 1.
void ToolTest::jobsGiveTheSerialDatesInEveryRun()
{
    // Also the number of copies of the first document below: with 8 jobs and 8 equal leading
    // paths, each worker can start on the same dated file.
    constexpr int Jobs = 8;
    // A clash between threads depends on timing and may spare a single run, so the comparison is
    // repeated 80 times.
    constexpr int Runs = 80;
    QStringList paths;
    for (int job = 0; job < Jobs; ++job) {
        paths.append(fixture("office/text.odt"));
    }
    for (const char *dated : {"office/sheet.ods", "office/report.docx", "image/photo.jpg", "image/localtime.jpg",
                              "epub/handmade.epub", "epub/book.epub", "po/de.po", "po/ctime.po"}) {
        paths.append(fixture(dated));
    }
    const QStringList extract{QStringLiteral("extract"), QStringLiteral("--json")};
    const Run serial = velmora(extract + QStringList{QStringLiteral("-j1")} + paths);
    QCOMPARE(serial.exitCode, 0);
    const QStringList lines = serial.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line per path: 8 copies of one document and 8 other files make 16.
    QCOMPARE(lines.size(), paths.size());
    // Each record must hold a quoted date such as "2024-05-17T, or that file would not exercise
    // the date code at all and the repeated runs would prove less than they seem to.
    for (const QString &line : lines) {
        QVERIFY2(line.contains(QRegularExpression(QStringLiteral("\"\\d{4}-\\d\\d-\\d\\dT"))), qPrintable(line));
    }
    for (int run = 1; run <= Runs; ++run) {
        const Run parallel = velmora(extract + QStringList{QStringLiteral("-j%1").arg(Jobs)} + paths);
        // The output is put in by the last arg(), since a later one would replace any %1 or %2
        // that happened to stand in the output itself.
        QVERIFY2(parallel.exitCode == 0 && parallel.out == serial.out,
                 qPrintable(QStringLiteral("run %1 of %2, exit status %3:\n%4")
                                .arg(run)
                                .arg(Runs)
                                .arg(parallel.exitCode)
                                .arg(parallel.out)));
    }
}

void ToolTest::walkNamesEveryUnreadablePath()
{
    // Four entries with four outcomes: a directory that cannot be entered, a readable file, a file
    // that cannot be read and a link to nothing. The file in the locked directory must never be
    // mentioned.
    const QString top = m_dir.filePath(QStringLiteral("walk"));
    QVERIFY(QDir().mkpath(top + QStringLiteral("/locked")));
    QVERIFY(writeFile(top + QStringLiteral("/locked/inside.txt"), "unseen\n"));
    QVERIFY(writeFile(top + QStringLiteral("/readable.txt"), "one two\n"));
    QVERIFY(writeFile(top + QStringLiteral("/secret.txt"), "hidden\n"));
    QVERIFY(QFile::setPermissions(top + QStringLiteral("/secret.txt"), QFileDevice::WriteOwner));
    // The directory's mode is changed only after its file was created, since nothing can be made
    // in it or reached in it afterwards by an ordinary owner.
    QVERIFY(QFile::setPermissions(top + QStringLiteral("/locked"), QFileDevice::WriteOwner));
    // The target is never created, so the link shows up in the listing but cannot be opened.
    QVERIFY(QFile::link(top + QStringLiteral("/nowhere"), top + QStringLiteral("/dangling.txt")));
    bool skip = false;
    const QStringList prefix = unprivilegedPrefix(m_dir.path(), &skip);
    // mkpath() made this directory with the default mode of the process. Copying the mode of the
    // parent, which unprivilegedPrefix() may just have opened to others, lets the same user read
    // this level too.
    QFile::setPermissions(top, QFile::permissions(m_dir.path()));
    if (skip) {
        QSKIP("the installed tool is not reachable for an unprivileged user from this build directory");
    }

    const Run text = velmora({QStringLiteral("extract"), QStringLiteral("-r"), top}, prefix);
    QCOMPARE(text.exitCode, 1);
    // The messages come in the order of the names: dangling, locked, secret. A single arg() fills
    // all three places marked %1.
    QCOMPARE(text.err, QStringLiteral("velmora: %1/dangling.txt: No such file or directory\n"
                                      "velmora: %1/locked: Permission denied\n"
                                      "velmora: %1/secret.txt: Permission denied\n").arg(top));
    // Two words, as written into readable.txt above: the walk went on past the unreadable entries.
    QVERIFY2(text.out.contains(QStringLiteral("  Word Count: 2\n")), qPrintable(text.out));
    QVERIFY2(!text.out.contains(QStringLiteral("secret")), "an unreadable file prints no empty record");

    const Run json = velmora({QStringLiteral("extract"), QStringLiteral("--json"), QStringLiteral("-r"), top}, prefix);
    QCOMPARE(json.exitCode, 1);
    const QList<QJsonObject> lines = jsonLines(json.out);
    // In JSON the failures get records of their own, so there is a line for each of the four
    // entries, while the text form leaves them to standard error.
    QCOMPARE(lines.size(), 4);
    const QStringList expectedPaths{top + QStringLiteral("/dangling.txt"), top + QStringLiteral("/locked"), top + QStringLiteral("/readable.txt"),
                                    top + QStringLiteral("/secret.txt")};
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines.at(i).value(QStringLiteral("path")).toString(), expectedPaths.at(i));
        // Index 2 is readable.txt, the one entry without an error; the three others must have the
        // key.
        QCOMPARE(lines.at(i).contains(QStringLiteral("error")), i != 2);
    }
    QCOMPARE(lines.at(3).value(QStringLiteral("error")).toString(), QStringLiteral("Permission denied"));
    QVERIFY(!lines.at(3).contains(QStringLiteral("properties")));
}

void ToolTest::namesThatAreNotUtf8()
{
    const QString top = m_dir.filePath(QStringLiteral("names"));
    QVERIFY(QDir().mkpath(top));
    // The encoded form of the directory is needed because the names appended to it are bytes and
    // not text.
    const QByteArray rawTop = QFile::encodeName(top);
    // The byte 0xE9 is "é" in Latin-1 but starts an incomplete sequence in UTF-8. The C++ escape
    // ends at the dot, which is no hexadecimal digit.
    QVERIFY(writeRawNamedFile(rawTop + "/caf\xe9.txt", "latin one name\n"));
    // A plain backslash, to see that it cannot be confused with the start of an escape in the
    // printed path.
    QVERIFY(writeRawNamedFile(rawTop + "/back\\slash.txt", "a b c d\n"));
    // A valid "é" stays as it is; a cut-off three-byte sequence is escaped byte by byte.
    QVERIFY(writeRawNamedFile(rawTop + "/mix\xc3\xa9\xe2\x82.txt", "mixed\n"));

    const Run walked = velmora({QStringLiteral("extract"), QStringLiteral("--json"), QStringLiteral("-r"), top});
    QCOMPARE(walked.exitCode, 0);
    const QList<QJsonObject> lines = jsonLines(walked.out);
    QCOMPARE(lines.size(), 3);
    // The literal stands for two backslashes: one in a name is doubled on output, which keeps the
    // printed form reversible. Records are sorted by name, so back comes first, then caf, then
    // mix.
    QCOMPARE(lines.at(0).value(QStringLiteral("path")).toString(), top + QStringLiteral("/back\\\\slash.txt"));
    QCOMPARE(lines.at(2).value(QStringLiteral("path")).toString(), top + QStringLiteral("/mix\u00e9\\xE2\\x82.txt"));
    QCOMPARE(lines.at(1).value(QStringLiteral("path")).toString(), top + QStringLiteral("/caf\\xE9.txt"));
    // Three words, "latin one name", prove that the file was really opened and not just listed.
    QCOMPARE(lines.at(1).value(QStringLiteral("properties")).toObject().value(QStringLiteral("wordCount")).toInt(), 3);

    // The printed form gives back the bytes (bash: printf %b), and the tool reads the file by them.
    for (const QJsonObject &line : lines) {
        const QString shown = line.value(QStringLiteral("path")).toString();
        // Arguments of QProcess are QStrings, so the raw byte has to be made inside the shell. The
        // tool's path arrives as $0 and the printed path as $1; printf %b turns \xE9 back into the
        // byte and a doubled backslash into one.
        const QStringList shell{QStringLiteral("/bin/bash"), QStringLiteral("-c"), QStringLiteral("exec \"$0\" extract \"$(printf '%b' \"$1\")\"")};
        const Run named = velmora({shown}, shell);
        QCOMPARE(named.exitCode, 0);
        // The way round is closed here: the name rebuilt from the printed form is printed in the
        // same form again.
        QVERIFY2(named.out.startsWith(shown + QLatin1Char('\n')), qPrintable(named.out));
        QVERIFY2(named.out.contains(QStringLiteral("  Types: Text\n")), qPrintable(named.out));
    }

    // mime reads such a name too; commands that change files refuse it rather than miss the file.
    const QString latin = lines.at(1).value(QStringLiteral("path")).toString();
    // The command goes into the script without quotes, so "user --rating 3" falls apart into three
    // words, while the file name stays quoted and whole.
    const auto withRawName = [](const char *command) {
        return QStringList{QStringLiteral("/bin/bash"), QStringLiteral("-c"),
                           QStringLiteral("exec \"$0\" %1 \"$(printf '%b' \"$1\")\"").arg(QLatin1String(command))};
    };
    const Run mime = velmora({latin}, withRawName("mime"));
    QCOMPARE(mime.exitCode, 0);
    QCOMPARE(mime.out, latin + QStringLiteral(": text/plain\n"));
    const Run user = velmora({latin}, withRawName("user --rating 3"));
    // Refused as a failure on this file, status 1, although the same name was fine for commands
    // that only read.
    QCOMPARE(user.exitCode, 1);
    QVERIFY2(user.err.contains(QStringLiteral("take names that are not valid UTF-8")), qPrintable(user.err));
}

void ToolTest::unsupportedOrDamagedFilesWarn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("warning");
    // The length is given because the content holds zero bytes, at which a conversion from a plain
    // C string would stop: 11 bytes of header and 3 of pixel data make 14.
    QTest::newRow("PPM: no extractor") << "still.ppm" << QByteArray("P6\n1 1\n255\n\x00\x00\x00", 14)
                                       << "No extractor reads files of type image/x-portable-pixmap";
    QTest::newRow("random bytes") << "noise.bin" << QByteArray("\x9c\x01\xfe\x17\x00\x83\x42\xd1\x00\x07", 10)
                                  << "No extractor reads files of type application/octet-stream";
    // Named as MP3 on purpose: emptiness is reported before any complaint about broken audio.
    QTest::newRow("empty file") << "empty.mp3" << QByteArray() << "The file is empty";
    // The first 300 bytes of a good photo keep its opening, so the file still counts as JPEG and
    // reaches the image extractor, which then fails on the missing rest.
    QTest::newRow("JPEG cut to 300 bytes") << "cut.jpg" << fixtureBytes("image/photo.jpg").left(300) << "Cannot read the image \"";
    QTest::newRow("FLAC without stream") << "bad.flac" << QByteArray("fLaC\x00\x00\x00\x22junkjunk", 16) << "Cannot read the audio file \"";
    QTest::newRow("PO that is no catalogue") << "bad.po" << QByteArray("msgid \"x\nmsgstr") << "Not a readable catalogue \"";
    QTest::newRow("ODT that is no package") << "bad.odt" << QByteArray("PK\x03\x04junk") << "Not a readable office document \"";
    QTest::newRow("EPUB that is no package") << "bad.epub" << QByteArray("PK\x03\x04junk") << "Not a readable EPUB package \"";
    // The same ten bytes as in the row for noise.bin, repeated to 100. There the type stayed
    // unknown; here the name settles it, and the audio extractor gets to report the failure.
    QTest::newRow("noise named as MP3") << "noise.mp3"
                                        << QByteArray("\x9c\x01\xfe\x17\x00\x83\x42\xd1\x00\x07", 10).repeated(10)
                                        << "Cannot read the audio file \"";
    QTest::newRow("noise named as text") << "noise.txt"
                                         << QByteArray("\x9c\x01\xfe\x17\x00\x83\x42\xd1\x00\x07", 10).repeated(10)
                                         << "Not a text file \"";
    // The expected warnings that end in a quotation mark are only the beginning of the message, as
    // the test compares with startsWith().
    QTest::newRow("PDF helper's reason") << "bad.pdf" << QByteArray("%PDF-1.4 garbage") << "External extractor could not read \"";
}

void ToolTest::unsupportedOrDamagedFilesWarn()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);
    const QString path = m_dir.filePath(name);
    QVERIFY(writeFile(path, content));

    const Run json = velmora({QStringLiteral("extract"), QStringLiteral("--json"), path});
    // Content that cannot be understood is a warning and not an error: the status stays 0 and
    // standard error stays empty, unlike a file that cannot be opened.
    QCOMPARE(json.exitCode, 0);
    QVERIFY2(json.err.isEmpty(), qPrintable(json.err));
    // value() at each step gives an empty array if the line or the key is missing, so the size
    // check below fails cleanly.
    const QJsonArray warnings = jsonLines(json.out).value(0).value(QStringLiteral("warnings")).toArray();
    // Exactly one, so two layers must not both report the same trouble.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().toString().startsWith(warning), qPrintable(warnings.first().toString()));

    const Run text = velmora({QStringLiteral("extract"), path});
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(text.err.isEmpty(), qPrintable(text.err));
    // In the text form the warning is part of the file's record, indented like a property; with
    // --values it moves to standard error, see valuesForScripts().
    QVERIFY2(text.out.contains(QStringLiteral("\n  Warning: ") + warning), qPrintable(text.out));
}

void ToolTest::selectedAndFormattedProperties()
{
    // Given in capitals and in the reverse of the display order, to show that neither matters for
    // the result.
    const QStringList selection{QStringLiteral("-p"), QStringLiteral("TRACKNUMBER"), QStringLiteral("-p"), QStringLiteral("title")};
    const Run text = velmora(QStringList{QStringLiteral("extract")} + selection + QStringList{fixture("audio/tagged.mp3")});
    QCOMPARE(text.exitCode, 0);
    // Title precedes Track Number although it was asked for second; only --values keeps the order
    // of the options.
    QCOMPARE(text.out, QStringLiteral("%1\n  Title: Test Tone\n  Track Number: 3\n").arg(fixture("audio/tagged.mp3")));
    // A label, as the output shows it, names the property as well.
    const Run byLabel = velmora(
        {QStringLiteral("extract"), QStringLiteral("-p"), QStringLiteral("track number"), fixture("audio/tagged.mp3")});
    QCOMPARE(byLabel.exitCode, 0);
    QCOMPARE(byLabel.out, QStringLiteral("%1\n  Track Number: 3\n").arg(fixture("audio/tagged.mp3")));

    // No --json here: --formatted gives JSON by itself, as the parsing below requires.
    const Run json = velmora(QStringList{QStringLiteral("extract"), QStringLiteral("--formatted")} + selection
                             + QStringList{fixture("audio/tagged.mp3")});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject object = jsonLines(json.out).value(0);
    // QJsonObject returns its keys sorted, so this shows which properties are there but says
    // nothing of their order. The array below does that.
    QCOMPARE(object.value(QStringLiteral("properties")).toObject().keys(), (QStringList{QStringLiteral("title"), QStringLiteral("trackNumber")}));
    QCOMPARE(object.value(QStringLiteral("properties")).toObject().value(QStringLiteral("trackNumber")).toInt(), 3);
    // Labels and display texts beside the raw values, in the order a properties panel shows them.
    const QJsonArray formatted = object.value(QStringLiteral("formatted")).toArray();
    QCOMPARE(formatted.size(), 2);
    QCOMPARE(formatted.at(0).toObject(), (QJsonObject{{"name", "title"}, {"label", "Title"}, {"value", "Test Tone"}}));
    // The value is the text "3" here and the number 3 among the raw properties.
    QCOMPARE(formatted.at(1).toObject(), (QJsonObject{{"name", "trackNumber"}, {"label", "Track Number"}, {"value", "3"}}));
}

void ToolTest::imagesOfFilesWithOneNameKeptApart()
{
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("a"))) && QDir().mkpath(m_dir.filePath(QStringLiteral("b"))));
    const QString first = m_dir.filePath(QStringLiteral("a/song.mp3"));
    const QString second = m_dir.filePath(QStringLiteral("b/song.mp3"));
    QVERIFY(writeFile(first, fixtureBytes("audio/tagged.mp3")) && writeFile(second, fixtureBytes("audio/tagged.mp3")));
    // Gives the second song a different front cover. If both kept the same picture, one file
    // overwriting the other could not be told from the correct result.
    QCOMPARE(velmora({QStringLiteral("cover"), QStringLiteral("set"), second, fixture("audio/cover-back.jpg"), QStringLiteral("--role"),
                      QStringLiteral("front-cover")}).exitCode, 0);
    // Nothing creates this directory beforehand, so the run also shows that the tool makes it.
    const QString out = m_dir.filePath(QStringLiteral("pictures"));
    const Run run = velmora({QStringLiteral("extract"), QStringLiteral("--json"), QStringLiteral("--images"), out, first, second});
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> lines = jsonLines(run.out);
    QCOMPARE(lines.size(), 2);
    const QString firstCover = lines.at(0).value(QStringLiteral("images")).toObject().value(QStringLiteral("front-cover")).toString();
    const QString secondCover = lines.at(1).value(QStringLiteral("images")).toObject().value(QStringLiteral("front-cover")).toString();
    // Two distinct paths are needed for two songs of the same name; the bytes compared below show
    // that the record points to the picture of its own file.
    QVERIFY2(firstCover != secondCover, qPrintable(firstCover));
    QFile saved(secondCover);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), fixtureBytes("audio/cover-back.jpg"));
}

void ToolTest::writeListsWhatIsWritable()
{
    const QString path = m_dir.filePath(QStringLiteral("listed.mp3"));
    QVERIFY(writeFile(path, fixtureBytes("audio/tagged.mp3")));
    const Run list = velmora({QStringLiteral("write"), QStringLiteral("--list"), path});
    QCOMPARE(list.exitCode, 0);
    const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each line holds the name to type and its label, separated by a tab.
    QVERIFY2(lines.contains(QStringLiteral("title\tTitle")) && lines.contains(QStringLiteral("embeddedRating\tRating")), qPrintable(list.out));
    QVERIFY2(!list.out.contains(QStringLiteral("duration")), "measured properties are not writable");

    // One writable property and one that is measured from the audio. The good assignment must not
    // be carried out alone, which the byte comparison below confirms.
    const Run refused = velmora({QStringLiteral("write"), path, QStringLiteral("Title=Kept out"), QStringLiteral("duration=5")});
    // Status 1, since duration is a known property that just cannot be written in this type; an
    // unknown name gives 2, as in writeRefusesBadInputBeforeWriting().
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.err, QStringLiteral("velmora: %1: duration is not writable in files of type audio/mpeg; "
                                         "\"velmora write --list FILE\" lists what is.\n").arg(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), fixtureBytes("audio/tagged.mp3"));

    // Property names are matched without regard to case, as they are for extract -p.
    QCOMPARE(velmora({QStringLiteral("write"), path, QStringLiteral("TITLE=Any Case")}).exitCode, 0);
    QVERIFY(velmora({QStringLiteral("extract"), path}).out.contains(QStringLiteral("\n  Title: Any Case\n")));

    const Run noWriter = velmora({QStringLiteral("write"), QStringLiteral("--list"), fixture("text/utf8.txt")});
    QCOMPARE(noWriter.exitCode, 1);
    QVERIFY2(noWriter.err.contains(QStringLiteral("No writer can change files of type text/plain")), qPrintable(noWriter.err));

    // Writers of its parent type only (the spreadsheet template's): an error, not an empty list.
    const QString macroTemplate = m_dir.filePath(QStringLiteral("budget.xltm"));
    // Ordinary workbook bytes under another name: the name decides that this is a macro template,
    // a type related to the workbook's but not the same.
    QVERIFY(writeFile(macroTemplate, fixtureBytes("office/book.xlsx")));
    const Run parentOnly = velmora({QStringLiteral("write"), QStringLiteral("--list"), macroTemplate});
    QCOMPARE(parentOnly.exitCode, 1);
    // An empty list with status 0 would look as if the file could be written but had no
    // properties, so there has to be an error and no output.
    QCOMPARE(parentOnly.out, QString());
    QVERIFY2(parentOnly.err.contains(QStringLiteral(
                 "No writer can change files of type application/vnd.ms-excel.template.macroEnabled.12")),
             qPrintable(parentOnly.err));
}

void ToolTest::coverSetRefusesWhatIsNoPicture()
{
    const QString path = m_dir.filePath(QStringLiteral("nocover.mp3"));
    QVERIFY(writeFile(path, fixtureBytes("audio/tagged.mp3")));
    const Run run = velmora({QStringLiteral("cover"), QStringLiteral("set"), path, fixture("text/utf8.txt")});
    QCOMPARE(run.exitCode, 1);
    // The message names the rejected picture and not the song, and gives the type found in its
    // content.
    QCOMPARE(run.err, QStringLiteral("velmora: %1: Not a picture (its content is text/plain)\n").arg(fixture("text/utf8.txt")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The song has to keep each byte, which means the picture is examined before the audio file is
    // rewritten.
    QCOMPARE(file.readAll(), fixtureBytes("audio/tagged.mp3"));
}

void ToolTest::tagsGivenAsAList()
{
    const QString path = m_dir.filePath(QStringLiteral("listed-tags.txt"));
    QVERIFY(writeFile(path, QByteArray()));
    const Run run = velmora({QStringLiteral("user"), QStringLiteral("--add-tag"), QStringLiteral("red, blue"), path});
    // Extended attributes depend on the file system under the temporary directory. The tool
    // reports their absence with status 1 and this text; any other failure goes on to the checks
    // below and is not hidden by the skip.
    if (run.exitCode == 1 && run.err.contains(QStringLiteral("does not support extended attributes"))) {
        QSKIP("no user extended attributes on the temporary directory's file system");
    }
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    // One argument with a comma gives two tags, and the blank after the comma does not become part
    // of the second.
    QVERIFY2(run.out.contains(QStringLiteral("\n  Tags: red, blue\n")), qPrintable(run.out));
}

void ToolTest::mimeTypes()
{
    const Run run = velmora({QStringLiteral("mime"), fixture("audio/tagged.flac"), fixture("po/hello.pot")});
    QCOMPARE(run.exitCode, 0);
    // The two-argument form of arg() replaces both places in one step, so a percent sign in the
    // first path could not be mistaken for the second place.
    QCOMPARE(run.out, QStringLiteral("%1: audio/flac\n%2: text/x-gettext-translation-template\n").arg(fixture("audio/tagged.flac"), fixture("po/hello.pot")));
}

// Each row copies the content of a fixture under a chosen name, so content and name can agree or
// contradict each other at will.
void ToolTest::mimeTypesAsFileManagersShowThem_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The name wins over weak content rules.
    QTest::newRow("Markdown opening with a % title block") << "mime/README.md" << "README.md" << "text/markdown";
    QTest::newRow("LaTeX opening with a % comment") << "mime/note.tex" << "note.tex" << "text/x-tex";
    // The same content as in the Markdown row above under another name: the result moves from
    // text/markdown to text/plain with the name alone.
    QTest::newRow("plain text opening with a %") << "mime/README.md" << "notes.txt" << "text/plain";
    QTest::newRow("OpenDocument text template") << "mime/template.ott" << "template.ott"
                                                << "application/vnd.oasis.opendocument.text-template";
    // Content that clearly belongs to another format wins, and so does content that refines the name.
    QTest::newRow("FLAC named as MP3") << "mime/tone.flac" << "tone.mp3" << "audio/flac";
    QTest::newRow("PNG named as JPEG") << "image/photo.png" << "photo.jpg" << "image/png";
    QTest::newRow("OpenDocument text named as Word") << "office/text.odt" << "letter.docx"
                                                     << "application/vnd.oasis.opendocument.text";
    QTest::newRow("Python 3 script named as Python") << "pdf/craft-slow.py" << "craft.py" << "text/x-python3";
    // No pattern knows this ending, so the content is the only evidence left.
    QTest::newRow("audio under a name matching no pattern") << "mime/tone.flac" << "tone.zzqx" << "audio/flac";
    // Generic content does not replace the name's type of that kind: Office 97-2003 files are OLE2 storage.
    QTest::newRow("Excel workbook") << "mime/storage.ole"
                                    << "sheet.xls"
                                    << "application/vnd.ms-excel";
    QTest::newRow("PowerPoint slides") << "mime/storage.ole"
                                       << "slides.ppt"
                                       << "application/vnd.ms-powerpoint";
    // iWork packages since 2013 open alike; the database's magic takes them all for Pages.
    QTest::newRow("Keynote presentation since 2013") << "office/budget.numbers"
                                                     << "talk.key"
                                                     << "application/vnd.apple.keynote";
    // Uses the same bytes as the Keynote row; only the ending tells the two apart.
    QTest::newRow("Numbers spreadsheet since 2013") << "office/budget.numbers"
                                                    << "budget.numbers"
                                                    << "application/vnd.apple.numbers";
    // Compressed content does not replace a name that says it is that compressed form.
    QTest::newRow("compressed AbiWord") << "abiword/packed.zabw"
                                        << "letter.abw.gz"
                                        << "application/x-abiword";
    // The counterpart of the row above: this name promises an uncompressed document, so the gzip
    // content contradicts it and wins.
    QTest::newRow("gzip under the plain AbiWord name") << "abiword/packed.zabw"
                                                       << "letter.abw"
                                                       << "application/gzip";
    // The tag at the start of such a file is shared with other audio formats, so the type must
    // come from the rest of the evidence.
    QTest::newRow("TrueAudio with an ID3v2 tag") << "audio/tagged.tta"
                                                 << "tone.tta"
                                                 << "audio/x-tta";
}

void ToolTest::mimeTypesAsFileManagersShowThem()
{
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // A new directory for each row, so the copy always carries exactly the name under test and
    // never meets a file from an earlier row.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QVERIFY(QFile::copy(fixture(source.toLatin1().constData()), path));
    const Run run = velmora({QStringLiteral("mime"), path});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("%1: %2\n").arg(path, expected));
}

void ToolTest::pluginsAreFoundWithoutEnvironment()
{
    // velmora() has taken the plug-in and library paths out of the environment, so whatever is
    // listed was found by the installed tool itself.
    const Run run = velmora({QStringLiteral("plugins")});
    QCOMPARE(run.exitCode, 0);
    // The slash before the directory and the tab after the file name pin down a full path in its
    // own column.
    QVERIFY2(run.out.contains(QStringLiteral("/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR "/audio.so\t")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("external-extractor\t")), qPrintable(run.out));
}

void ToolTest::userMetaDataRoundTrip()
{
    const QString path = m_dir.filePath(QStringLiteral("user.txt"));
    QFile file(path);
    // An empty file is enough, because tags, rating and comment are kept beside the content and
    // not in it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // All options of one call are applied together; one tag has a letter outside ASCII to follow
    // the encoding through storage and back.
    const Run set = velmora({QStringLiteral("user"), QStringLiteral("--add-tag"), QStringLiteral("holiday"), QStringLiteral("--add-tag"),
                             QStringLiteral("Übersee"), QStringLiteral("--rating"), QStringLiteral("7"), QStringLiteral("--comment"),
                             QStringLiteral("a note"), path});
    if (set.exitCode == 1 && set.err.contains(QStringLiteral("does not support extended attributes"))) {
        QSKIP("no user extended attributes on the temporary directory's file system");
    }
    QCOMPARE(set.exitCode, 0);
    // A separate process removes one tag, so the other values can only come from what the first
    // run stored.
    const Run removed = velmora({QStringLiteral("user"), QStringLiteral("--remove-tag"), QStringLiteral("holiday"), path});
    QCOMPARE(removed.exitCode, 0);
    // A changing call prints the state after the change. Nothing but the removed tag may be gone.
    QCOMPARE(removed.out, QStringLiteral("%1\n  Tags: Übersee\n  Rating: 7\n  Comment: a note\n").arg(path));

    // One above the top of the scale, which ends at 10; this is bad usage and therefore status 2.
    const Run badRating = velmora({QStringLiteral("user"), QStringLiteral("--rating"), QStringLiteral("11"), path});
    QCOMPARE(badRating.exitCode, 2);
}

void ToolTest::writeRefusesBadInputBeforeWriting()
{
    const QString path = m_dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(QFile::copy(fixture("audio/tagged.mp3"), path));
    QFile original(fixture("audio/tagged.mp3"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();

    // One good assignment between the file name and two bad ones. Both faults must be reported in
    // one go, and the good one must not be written.
    const Run run = velmora({QStringLiteral("write"), path, QStringLiteral("title=New"), QStringLiteral("nosuchname=1"),
                             QStringLiteral("trackNumber=three")});
    // The unknown name and the malformed number can be judged from the command line, hence 2 and
    // not 1.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("Unknown property \"nosuchname\"")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("\"three\" is not a valid value for trackNumber")), qPrintable(run.err));
    QFile copy(path);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);
}

void ToolTest::retagAndRecover_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("MP3") << fixture("audio/tagged.mp3");
    QTest::newRow("FLAC") << fixture("audio/tagged.flac");
}

void ToolTest::retagAndRecover()
{
    QFETCH(QString, source);
    // Takes over the ending of the source, giving retag.mp3 and retag.flac, so the rows do not
    // share a file.
    const QString path = m_dir.filePath(QStringLiteral("retag.") + QFileInfo(source).suffix());
    QFile::remove(path);
    QVERIFY(QFile::copy(source, path));
    // QFile::copy() takes over the mode of the source. Fixtures may be read-only, and the tool
    // refuses read-only files.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // Three kinds of value in one call: a text, a number and a rating, which is stored in the file
    // itself and not in the user's attributes.
    QCOMPARE(velmora({QStringLiteral("write"), path, QStringLiteral("title=Nocturne"), QStringLiteral("trackNumber=9"),
                      QStringLiteral("embeddedRating=6")}).exitCode, 0);
    const QString cover = fixture("audio/cover-back.jpg");
    // Neither this call nor the "cover get" below names a role, so the test also shows that both
    // fall back to the same one.
    QCOMPARE(velmora({QStringLiteral("cover"), QStringLiteral("set"), path, cover}).exitCode, 0);

    const Run extracted = velmora({QStringLiteral("extract"), path});
    QCOMPARE(extracted.exitCode, 0);
    QVERIFY2(extracted.out.contains(QStringLiteral("\n  Title: Nocturne\n")), qPrintable(extracted.out));
    QVERIFY(extracted.out.contains(QStringLiteral("\n  Track Number: 9\n")));
    QVERIFY(extracted.out.contains(QStringLiteral("\n  Rating: 6\n")));
    QVERIFY2(extracted.out.contains(QStringLiteral("\n  Album: Fixtures\n")), "a property not written is kept");

    const QString saved = m_dir.filePath(QStringLiteral("cover.jpg"));
    QCOMPARE(velmora({QStringLiteral("cover"), QStringLiteral("get"), path, saved}).exitCode, 0);
    QFile expected(cover);
    QFile actual(saved);
    QVERIFY(expected.open(QIODevice::ReadOnly) && actual.open(QIODevice::ReadOnly));
    // The picture comes back byte for byte: it is neither re-encoded on the way in nor on the way
    // out.
    QCOMPARE(actual.readAll(), expected.readAll());
}

// The first column selects the set-up in the test, so its words must match the comparisons there;
// the two beginning with "limit" share one branch.
void ToolTest::failedWritesNameTheReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a size limit below the file's size") << "limit below" << "File too large";
    QTest::newRow("a size limit that the cover outgrows") << "limit above" << "File too large";
    QTest::newRow("a full file system") << "tmpfs" << "No space left on device";
    QTest::newRow("two hard links") << "hard links" << "2 hard links";
    QTest::newRow("a read-only directory") << "read-only directory" << "Permission denied";
}

// Each failure leaves the file as it was, exits 1 and says why; the cover command
// embeds a picture that grows the file, the others retitle it.
void ToolTest::failedWritesNameTheReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // The number derived from the kind gives each row a directory of its own without blanks in its
    // name.
    QString dir = m_dir.filePath(QStringLiteral("failing-") + QString::number(qHash(kind)));
    QVERIFY(QDir().mkpath(dir));
    // Others may pass through the directory but not list it, which is enough to reach a path they
    // know.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ExeOther));
    bool mounted = false;
    if (kind == QLatin1String("tmpfs")) {
        // 32k leaves room for the small song but not for the song with the large cover, whose
        // padding alone is 32768 bytes. Mounting needs privileges, so failure leads to a skip.
        mounted = mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=32k") == 0;
        if (!mounted)
            QSKIP("cannot mount a small tmpfs here (needs root); the size limit rows cover the same path");
    }
    // Runs on each way out, including the early returns hidden in QVERIFY and QSKIP. Without it
    // the mount would remain and the temporary directory could not be removed; MNT_DETACH also
    // works while something still uses it.
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
    });
    const QString path = dir + QStringLiteral("/song.flac");
    // Has to come after the mount, or the song would lie hidden beneath the new file system.
    QVERIFY(QFile::copy(fixture("audio/tagged.flac"), path));
    // Others may write the file itself, so in the row with the read-only directory the refusal
    // stems from the directory alone.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther));
    const QByteArray before = fileBytes(path);
    const QString cover = writeLargeCover(m_dir.filePath(QStringLiteral("large-cover.jpg")));
    QVERIFY(!cover.isEmpty());

    QStringList prefix;
    QStringList arguments{QStringLiteral("write"), path, QStringLiteral("title=Never")};
    if (kind.startsWith(QLatin1String("limit"))) {
        // For a song of 20000 bytes the limits would be 10000 and 21000. The first is too small
        // for any complete new version; the second would allow a new title but not a cover of more
        // than 32768 bytes.
        const qint64 limit = kind == QLatin1String("limit below") ? before.size() / 2 : before.size() + 1000;
        // prlimit sets the largest file size in bytes and then runs the tool. By default the
        // system ends a process that goes over this limit with a signal, so the status 1 expected
        // below also requires the tool to live on and report it.
        prefix = QStringList{QStandardPaths::findExecutable(QStringLiteral("prlimit")), QStringLiteral("--fsize=%1").arg(limit)};
        if (prefix.first().isEmpty())
            QSKIP("prlimit is not installed");
        if (kind == QLatin1String("limit above"))
            arguments = QStringList{QStringLiteral("cover"), QStringLiteral("set"), path, cover};
    } else if (kind == QLatin1String("tmpfs")) {
        arguments = QStringList{QStringLiteral("cover"), QStringLiteral("set"), path, cover};
    } else if (kind == QLatin1String("hard links")) {
        // The second name raises the link count to 2, the number that the expected message
        // contains.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir + QStringLiteral("/second.flac")).constData()), 0);
    } else if (kind == QLatin1String("read-only directory")) {
        bool skip = false;
        prefix = unprivilegedPrefix(m_dir.path(), &skip);
        if (skip)
            QSKIP("the installed tool is not reachable for an unprivileged user from this build directory");
        // Comes last, after song and cover exist, since nothing can be created in the directory
        // from here on.
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
    }
    const Run run = velmora(arguments, prefix);
    // Gives the owner the right to write back before any check can leave the function; otherwise
    // an ordinary user could not delete the directory.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(run.exitCode, 1);
    // The message starts with the song's path in each row, also when a picture was being embedded,
    // and the system's reason may stand anywhere after it.
    QVERIFY2(run.err.startsWith(QStringLiteral("velmora: %1: ").arg(path)) && run.err.contains(reason), qPrintable(run.err));
    QCOMPARE(fileBytes(path), before);
    // Hidden entries have to be asked for, because the names looked for begin with a dot and would
    // be left out of a plain listing.
    const QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The tool's temporary files carry this marker in their names; a failed write must clear them
    // away.
    QVERIFY2(names.filter(QStringLiteral(".velmora-")).isEmpty(), qPrintable(names.join(QLatin1Char(' '))));
}

void ToolTest::concurrentTagUpdatesKeepEveryTag()
{
    const QString path = m_dir.filePath(QStringLiteral("concurrent.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList expected;
    // QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 20; ++i) {
        expected.append(QStringLiteral("tag%1").arg(i));
        runs.push_back(std::make_unique<QProcess>());
        // Started directly because velmora() waits for the end of each run; here all twenty should
        // overlap, each reading the tags, adding its own and writing them back.
        runs.back()->start(QStringLiteral(VELMORA_TOOL), {QStringLiteral("user"), QStringLiteral("--add-tag"), expected.last(), path});
    }
    // Only now are the processes waited for, one after the other; the others keep running
    // meanwhile.
    for (const auto &run : runs) {
        QVERIFY(run->waitForFinished(120000));
        if (run->exitCode() == 1 && run->readAllStandardError().contains("does not support extended attributes"))
            QSKIP("no user extended attributes on the temporary directory's file system");
        QCOMPARE(run->exitCode(), 0);
    }
    // Ample room: tag0 to tag19 take 90 characters and 19 commas, 109 bytes in all.
    QByteArray stored(4096, '\0');
    // Reads the attribute itself, where the tags are stored as one comma-separated text, so the
    // result does not depend on the tool's own output.
    const ssize_t size = getxattr(QFile::encodeName(path).constData(), "user.xdg.tags", stored.data(), size_t(stored.size()));
    QVERIFY(size > 0);
    QStringList tags = QString::fromUtf8(stored.left(int(size))).split(QLatin1Char(','));
    // The order in which the runs finished is open, so both lists are sorted the same way. A lost
    // update would show as a missing tag.
    tags.sort();
    expected.sort();
    QCOMPARE(tags, expected);
}

void ToolTest::userMetaDataFailureNamesTheReason()
{
    const QString path = m_dir.filePath(QStringLiteral("large-comment.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // 70 * 1024 = 71680 bytes exceeds the 64 KiB that Linux allows for one attribute value, yet
    // stays below its limit of 128 KiB for a single command-line argument.
    const Run run = velmora({QStringLiteral("user"), QStringLiteral("--comment"), QString(70 * 1024, QLatin1Char('c')), path});
    if (run.exitCode == 1 && run.err.contains(QStringLiteral("does not support extended attributes")))
        QSKIP("no user extended attributes on the temporary directory's file system");
    QCOMPARE(run.exitCode, 1);
    // Matches the beginning only, so the message may go on with details.
    QVERIFY2(run.err.startsWith(QStringLiteral("velmora: %1: The value is too large").arg(path)), qPrintable(run.err));
}

void ToolTest::controlCharactersAreEscapedInText()
{
    const QString path = m_dir.filePath(QStringLiteral("escapes.mp3"));
    QFile::remove(path);
    QVERIFY(QFile::copy(fixture("audio/tagged.mp3"), path));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Holds sequences a terminal would act on: ESC and BEL for a window title, ESC for a colour, a
    // line break, and U+009B, which does the work of ESC followed by [ in one character.
    const QString title = QStringLiteral("\x1b]0;owned\x07Red\x1b[31m\nnext\u009b2J");
    QCOMPARE(velmora({QStringLiteral("write"), path, QStringLiteral("title=") + title}).exitCode, 0);
    const Run text = velmora({QStringLiteral("extract"), path});
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(text.out.contains(QStringLiteral("\n  Title: \\x1b]0;owned\\x07Red\\x1b[31m\\nnext\\u009b2J\n")), qPrintable(text.out));
    QVERIFY(!text.out.contains(QChar(0x1b)));
    // JSON escapes by its own rules and keeps the value as it is.
    const Run json = velmora({QStringLiteral("extract"), QStringLiteral("--json"), path});
    const QJsonObject properties = QJsonDocument::fromJson(json.out.toUtf8()).object().value(QStringLiteral("properties")).toObject();
    // After parsing, the title equals the original with all its control characters; escaping for
    // display must not alter the stored value.
    QCOMPARE(properties.value(QStringLiteral("title")).toString(), title);

    const Run set = velmora({QStringLiteral("user"), QStringLiteral("--comment"), QStringLiteral("bell\x07"), path});
    // A plain return and not a skip, since the checks above have already passed and only the part
    // about comments needs extended attributes.
    if (set.exitCode == 1 && set.err.contains(QStringLiteral("does not support extended attributes")))
        return;
    QCOMPARE(set.exitCode, 0);
    QVERIFY2(set.out.contains(QStringLiteral("  Comment: bell\\x07\n")), qPrintable(set.out));
}

void ToolTest::coverGetTakesTheRole()
{
    // The fixture holds a PNG front cover and a JPEG back cover.
    const QString out = m_dir.filePath(QStringLiteral("role.jpg"));
    // The picture is asked for by role, and its bytes must be those of the back cover although the
    // file also has a front one.
    const Run back = velmora({QStringLiteral("cover"), QStringLiteral("get"), fixture("audio/tagged.mp3"), out,
                              QStringLiteral("--role"), QStringLiteral("back-cover")});
    QCOMPARE(back.exitCode, 0);
    QCOMPARE(fileBytes(out), fixtureBytes("audio/cover-back.jpg"));
    // Writes to the same name again: an existing file is replaced, no role means the front cover,
    // and PNG bytes are stored unchanged although the name ends in .jpg.
    const Run front = velmora({QStringLiteral("cover"), QStringLiteral("get"), fixture("audio/tagged.mp3"), out});
    QCOMPARE(front.exitCode, 0);
    QCOMPARE(fileBytes(out), fixtureBytes("audio/cover-front.png"));
    const Run missing = velmora({QStringLiteral("cover"), QStringLiteral("get"), fixture("audio/tagged.mp3"), out,
                                 QStringLiteral("--role"), QStringLiteral("band-logo")});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.err,
             QStringLiteral("velmora: %1: No embedded picture of role band-logo\n").arg(fixture("audio/tagged.mp3")));
    // A failed request must not touch the output file, which still holds the front cover from the
    // call before.
    QCOMPARE(fileBytes(out), fixtureBytes("audio/cover-front.png"));
}

void ToolTest::writeRefusesWhatItWouldChange_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("message");
    QTest::newRow("a rating above the top")
        << "audio/tagged.mp3"
        << "embeddedRating=11"
        << "\"11\" is not a valid value for embeddedRating (a whole number from 0 to 10 expected).";
    QTest::newRow("a negative rating")
        << "audio/tagged.mp3"
        << "embeddedRating=-5"
        << "\"-5\" is not a valid value for embeddedRating (a whole number from 0 to 10 expected).";
    QTest::newRow("a negative track number")
        << "audio/tagged.mp3"
        << "trackNumber=-1"
        << "\"-1\" is not a valid value for trackNumber (a whole number from 0 to 2147483647 expected).";
    // The number is too big for a 32-bit integer, whose top is 2147483647. It has to be refused
    // and not wrapped round to some other value.
    QTest::newRow("a number too large for the type")
        << "audio/tagged.mp3"
        << "discNumber=99999999999"
        << "\"99999999999\" is not a valid value for discNumber (a whole number from 0 to 2147483647 expected).";
    QTest::newRow("a latitude beyond the pole")
        << "image/photo.jpg"
        << "photoGpsLatitude=200"
        << "\"200\" is not a valid value for photoGpsLatitude (a number from -90 to 90 expected).";
    // Half a degree past the end shows that the limit is applied to the fraction and not to a
    // rounded number.
    QTest::newRow("a longitude beyond the date line")
        << "image/photo.jpg"
        << "photoGpsLongitude=-180.5"
        << "\"-180.5\" is not a valid value for photoGpsLongitude (a number from -180 to 180 expected).";
    QTest::newRow("an altitude that is no number")
        << "image/photo.jpg"
        << "photoGpsAltitude=high"
        << "\"high\" is not a valid value for photoGpsAltitude (a number expected).";
    // The message lists examples after this point; the expected text stops at the first, which is
    // enough for startsWith().
    QTest::newRow("a date in words")
        << "image/photo.jpg"
        << "photoDateTimeOriginal=yesterday"
        << "\"yesterday\" is not a valid value for photoDateTimeOriginal (a date and time expected, as 2024-05-17, ";
    QTest::newRow("a name without a value") << "audio/tagged.mp3"
                                            << "title"
                                            << "\"title\" gives no value; write name=value.";
}

// Refused before the file is touched, in one line naming the property and what it takes.
void ToolTest::writeRefusesWhatItWouldChange()
{
    QFETCH(QString, fixture);
    QFETCH(QString, assignment);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(QStringLiteral("refused-") + QFileInfo(fixture).fileName());
    QFile::remove(path);
    // The local variable from QFETCH hides the helper of the same name, so the helper is reached
    // through the global scope.
    QVERIFY(QFile::copy(::fixture(fixture.toLatin1().constData()), path));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Taken from the copy after it was prepared, so any later difference comes from the tool.
    const QByteArray before = fileBytes(path);
    const Run run = velmora({QStringLiteral("write"), path, assignment});
    QCOMPARE(run.exitCode, 2);
    // The single newline rules out a second message about the same fault or about the file.
    QVERIFY2(run.err.startsWith(QStringLiteral("velmora: ") + message) && run.err.count(QLatin1Char('\n')) == 1,
             qPrintable(run.err));
    QCOMPARE(fileBytes(path), before);
}

// The writer's status is the message: what it logs about the same failure is not repeated.
void ToolTest::writeFailureIsToldOnce()
{
    const QString path = m_dir.filePath(QStringLiteral("damaged-once.jpg"));
    QFile::remove(path);
    QVERIFY(QFile::copy(fixture("image/damaged.jpg"), path));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const Run run = velmora({QStringLiteral("write"), path, QStringLiteral("title=Never")});
    QCOMPARE(run.exitCode, 1);
    // Equality leaves no room for another line, such as one logged by the library that found the
    // damage.
    QCOMPARE(run.err, QStringLiteral("velmora: %1: The file is damaged or not of the type it appears to be\n").arg(path));
    QCOMPARE(fileBytes(path), fixtureBytes("image/damaged.jpg"));
}

// The rows range from file contents over built-in tables to help texts and raw picture bytes,
// because each may take another way to standard output.
void ToolTest::failedStandardOutputIsAnError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("extract") << QStringList{"extract", VELMORA_DATA_DIR "/audio/tagged.mp3"};
    QTest::newRow("JSON") << QStringList{"extract", "--json", VELMORA_DATA_DIR "/audio/tagged.mp3"};
    QTest::newRow("properties") << QStringList{"properties"};
    QTest::newRow("help") << QStringList{"--help"};
    QTest::newRow("a command's help") << QStringList{"help", "extract"};
    QTest::newRow("a cover") << QStringList{"cover", "get", VELMORA_DATA_DIR "/audio/tagged.mp3"};
}

void ToolTest::failedStandardOutputIsAnError()
{
    QFETCH(QStringList, arguments);
    // On this device each write fails as if the disk were full, which gives a dependable output
    // error without filling anything.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    // The braces are input, output file and working directory in the order of the struct; standard
    // error still goes to the pipe and can be read.
    const Run run = velmora(arguments, {}, Streams{{}, QStringLiteral("/dev/full"), {}});
    // Output that could not be delivered is a failure, even for --help, which otherwise ends with
    // 0.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("No space left on device")) && run.err.count(QLatin1Char('\n')) == 1, qPrintable(run.err));
}

void ToolTest::readOnlyFilesAreRefused_data()
{
    QTest::addColumn<QStringList>("command");
    // FILE marks the place where the test puts the path of its copy, which does not exist yet when
    // the rows are made.
    QTest::newRow("write") << QStringList{"write", "FILE", "title=Never"};
    QTest::newRow("cover set") << QStringList{"cover", "set", "FILE", fixture("audio/cover-back.jpg")};
}

// By the mode, for root too, although the system would let root write the file.
void ToolTest::readOnlyFilesAreRefused()
{
    QFETCH(QStringList, command);
    const QString path = m_dir.filePath(QStringLiteral("read-only.mp3"));
    // The row before left a read-only file of this name. On the first row there is none, and the
    // failure of both calls does no harm, so their results are ignored.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(path);
    QVERIFY(QFile::copy(fixture("audio/tagged.mp3"), path));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // QFETCH gives a local copy of the list, so changing it here does not affect the table.
    command.replaceInStrings(QStringLiteral("FILE"), path);
    const Run run = velmora(command);
    QCOMPARE(run.exitCode, 1);
    // The text is the tool's own and not the system's "Permission denied", which root would never
    // get.
    QCOMPARE(run.err, QStringLiteral("velmora: %1: The file is read-only\n").arg(path));
    QCOMPARE(fileBytes(path), fixtureBytes("audio/tagged.mp3"));
}

void ToolTest::valuesForScripts()
{
    const QString song = fixture("audio/tagged.mp3");
    // One line per property asked for, in that order; an empty line for one the file lacks.
    const Run selected = velmora({QStringLiteral("extract"), QStringLiteral("--values"), QStringLiteral("-p"),
                                  QStringLiteral("trackNumber"), QStringLiteral("-p"), QStringLiteral("width"),
                                  QStringLiteral("-p"), QStringLiteral("Title"), song, song});
    QCOMPARE(selected.exitCode, 0);
    // Three lines for each song: 3, nothing for the width an audio file does not have, and the
    // title. Giving the song twice shows that neither paths nor blank separators come between
    // files, so a script can count lines.
    QCOMPARE(selected.out, QStringLiteral("3\n\nTest Tone\n3\n\nTest Tone\n"));
    const Run every = velmora({QStringLiteral("extract"), QStringLiteral("--values"), song});
    QCOMPARE(every.exitCode, 0);
    // Without -p the values of the file's properties follow each other without labels.
    QVERIFY2(every.out.startsWith(QStringLiteral("Fixtures\nVarious Artists\nAnn Example\n")), qPrintable(every.out));
    // Warnings go where they do not mix with the values.
    const QString noise = m_dir.filePath(QStringLiteral("values-noise.mp3"));
    QVERIFY(writeFile(noise, QByteArray(100, '\x07')));
    const Run warned = velmora(
        {QStringLiteral("extract"), QStringLiteral("--values"), QStringLiteral("-p"), QStringLiteral("title"), noise});
    QCOMPARE(warned.exitCode, 0);
    // The single newline stands for the title that is not there; the number of lines holds even
    // for a file that cannot be read as audio.
    QCOMPARE(warned.out, QStringLiteral("\n"));
    QVERIFY2(warned.err.startsWith(QStringLiteral("velmora: %1: Cannot read the audio file").arg(noise)),
             qPrintable(warned.err));
}

// "extract -" reads a file's bytes from standard input; its content settles the type.
void ToolTest::standardInputIsAFile()
{
    const Run piped = velmora({QStringLiteral("extract"), QStringLiteral("--json"), QStringLiteral("-")}, {},
                              Streams{fixtureBytes("audio/tagged.flac"), {}, {}});
    QCOMPARE(piped.exitCode, 0);
    const QJsonObject fromInput = jsonLines(piped.out).value(0);
    // The record keeps "-" as its path, so no name of a temporary file may appear there.
    QCOMPARE(fromInput.value(QStringLiteral("path")).toString(), QStringLiteral("-"));
    QCOMPARE(fromInput.value(QStringLiteral("mimetype")).toString(), QStringLiteral("audio/flac"));
    const Run named = velmora({QStringLiteral("extract"), QStringLiteral("--json"), fixture("audio/tagged.flac")});
    // Reading from the pipe and reading by name must agree in each property, which also shows that
    // the data was read to its end.
    QCOMPARE(fromInput.value(QStringLiteral("properties")),
             jsonLines(named.out).value(0).value(QStringLiteral("properties")));

    // No input is given, so velmora() closes the channel straight away and the tool sees a file of
    // zero bytes.
    const Run empty = velmora({QStringLiteral("extract"), QStringLiteral("-")});
    QCOMPARE(empty.exitCode, 0);
    QVERIFY2(empty.out.contains(QStringLiteral("Warning: The file is empty")), qPrintable(empty.out));
}

void ToolTest::textContinuationLinesAreIndented()
{
    const QString path = m_dir.filePath(QStringLiteral("lines.txt"));
    QVERIFY(writeFile(path, "first line\nsecond line\n\nlast line\n"));
    const Run run = velmora({QStringLiteral("extract"), QStringLiteral("--text"), path});
    QCOMPARE(run.exitCode, 0);
    // Lines after the first get four spaces, two more than a property, so text from the file
    // cannot pass for a property line. The blank line is indented too, and the final line break of
    // the file adds no empty line.
    QVERIFY2(run.out.endsWith(QStringLiteral("\n  Text: first line\n    second line\n    \n    last line\n")),
             qPrintable(run.out));
}

void ToolTest::userMetaDataShowsOnlyWhatIsThere()
{
    // A directory, since tags can be put on these as well as on files.
    const QString directory = m_dir.filePath(QStringLiteral("tagged-directory"));
    QVERIFY(QDir().mkpath(directory));
    const Run bare = velmora({QStringLiteral("user"), directory});
    QCOMPARE(bare.exitCode, 0);
    // Nothing but the path: no empty Tags, Rating or Comment lines for values that were never set.
    QCOMPARE(bare.out, directory + QLatin1Char('\n'));
    const Run set =
        velmora({QStringLiteral("user"), QStringLiteral("--add-tag"), QStringLiteral("archive"), directory});
    if (set.exitCode == 1 && set.err.contains(QStringLiteral("does not support extended attributes")))
        QSKIP("no user extended attributes on the temporary directory's file system");
    QCOMPARE(set.exitCode, 0);
    QCOMPARE(set.out, QStringLiteral("%1\n  Tags: archive\n").arg(directory));
}

// Several options are set under one hold of the lock that writers take: nothing of
// them lands while another holds it, all of them once it is released.
// Several options are set under one hold of the lock that writers take: nothing of
// them lands while another holds it. The holder here acts as a writer does, putting
// a new version in place before it lets go: everything lands on the new version.
void ToolTest::userChangesWaitForTheFileLock()
{
    const QString path = m_dir.filePath(QStringLiteral("locked.txt"));
    QVERIFY(writeFile(path, "locked\n"));
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    // A second, independent descriptor for the same file. It keeps the old version reachable after
    // the name has moved on to the new one, and closing it does not affect the lock, which belongs
    // to fd.
    const int oldVersion = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0 && oldVersion >= 0);
    const auto closeOld = qScopeGuard([oldVersion] { ::close(oldVersion); });
    // Taken before the tool starts, so there is no moment in which it could get in first.
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    QProcess run;
    // Started directly, because the test has to act while the tool is waiting and velmora() would
    // block.
    run.start(QStringLiteral(VELMORA_TOOL),
              {QStringLiteral("user"), QStringLiteral("--rating"), QStringLiteral("6"), QStringLiteral("--comment"),
               QStringLiteral("later"), path});
    QVERIFY(run.waitForStarted());
    // Gives the tool a full second to do wrong. The result is only noted here, since a failing
    // check at this point would leave the lock and the process behind.
    const bool finishedEarly = run.waitForFinished(1000);
    char value[16];
    // A size of zero or more means that the attribute exists; it is looked for while the lock is
    // still held.
    const bool ratingSetEarly = getxattr(name.constData(), "user.tirel.rating", value, sizeof value) >= 0;
    QVERIFY(writeFile(path + QStringLiteral(".new"), "replaced\n"));
    // The rename puts another file at the name while the lock stays on the old one; only after it
    // is the descriptor closed and the lock given up. The tool then holds a lock on a file that
    // the name no longer leads to, and has to notice this and turn to the new one.
    QCOMPARE(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), name.constData()), 0);
    ::close(fd);
    QVERIFY(run.waitForFinished(60000));
    // Comes before the verdict on early changes: without extended attributes the tool may end at
    // once, which would otherwise look like ignoring the lock.
    if (run.exitCode() == 1 && run.readAllStandardError().contains("does not support extended attributes"))
        QSKIP("no user extended attributes on the temporary directory's file system");
    QVERIFY2(!finishedEarly && !ratingSetEarly, "changed while another held the file's lock");
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()), QStringLiteral("%1\n  Rating: 6\n  Comment: later\n").arg(path));
    // The new content is still in place, so the tool did not bring the old version back.
    QCOMPARE(fileBytes(path), QByteArray("replaced\n"));
    const ssize_t size = getxattr(name.constData(), "user.xdg.comment", value, sizeof value);
    // A failed read returns -1, which qMax turns into 0; the comparison then fails on an empty
    // array and no negative length is used.
    QCOMPARE(QByteArray(value, int(qMax<ssize_t>(size, 0))), QByteArray("later"));
    // The old file has lost its name but is still open, so its attributes can be examined through
    // the descriptor.
    QVERIFY2(fgetxattr(oldVersion, "user.tirel.rating", value, sizeof value) < 0, "a change landed on the version replaced");
}

void ToolTest::linksAtOutputNamesAreReplaced_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("extract --images") << "images";
    QTest::newRow("cover get") << "cover";
}

// A link planted at the name the tool writes is replaced, not written through.
void ToolTest::linksAtOutputNamesAreReplaced()
{
    QFETCH(QString, command);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file the link points to. If the tool opened the output name for writing in the ordinary
    // way, the picture would land in here.
    const QString precious = dir.filePath(QStringLiteral("precious.txt"));
    QVERIFY(writeFile(precious, "keep me\n"));
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(QFile::copy(fixture("audio/tagged.mp3"), song));
    // For --images the tool chooses the file name itself, so the link has to bear precisely that
    // name. With another one it would stay a link and the check below would fail.
    const QString planted = command == QLatin1String("images")
        ? dir.filePath(QStringLiteral("out/1-song.mp3-front-cover.png"))
        : dir.filePath(QStringLiteral("cover.png"));
    // Makes the output directory in the first case; in the second it exists already and mkpath()
    // is content with that.
    QVERIFY(QDir().mkpath(QFileInfo(planted).path()));
    QVERIFY(QFile::link(precious, planted));
    const Run run = command == QLatin1String("images")
        ? velmora({QStringLiteral("extract"), QStringLiteral("--images"), dir.filePath(QStringLiteral("out")), song})
        : velmora({QStringLiteral("cover"), QStringLiteral("get"), song, planted});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(precious), QByteArray("keep me\n"));
    // The name has to be a file of its own afterwards, with the picture in it and the former
    // target unchanged.
    QVERIFY(!QFileInfo(planted).isSymLink());
    QCOMPARE(fileBytes(planted), fixtureBytes("audio/cover-front.png"));
    // Replacing goes through a temporary file, and none with the tool's marker may be left beside
    // the result.
    const QStringList left =
        QDir(QFileInfo(planted).path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".velmora-"));
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    // A directory given for pictures that is a file says why it cannot be one.
    const Run notDirectory = velmora({QStringLiteral("extract"), QStringLiteral("--images"), precious, song});
    QCOMPARE(notDirectory.exitCode, 1);
    QCOMPARE(notDirectory.err,
             QStringLiteral("velmora: %1: Cannot create the directory: Not a directory\n").arg(precious));
}

void ToolTest::typedArgumentsAreEscapedInMessages_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");
    // ESC and BEL would set a window title and clear the screen if they reached the terminal. The
    // leading x keeps the argument from looking like an option.
    const QString evil = QStringLiteral("x\x1b]0;owned\x07\x1b[2J");
    const QString escaped = QStringLiteral("x\\x1b]0;owned\\x07\\x1b[2J");
    QTest::newRow("an unknown command") << QStringList{evil} << escaped;
    QTest::newRow("help for an unknown command") << QStringList{"help", evil} << escaped;
    // Neither song.mp3 nor the other operands need to exist, since the faulty argument is found
    // first and ends the run with status 2.
    QTest::newRow("an unknown property to write") << QStringList{"write", "song.mp3", evil + "=1"} << escaped;
    QTest::newRow("an unknown property to show") << QStringList{"extract", "-p", evil, "x"} << escaped;
    QTest::newRow("an unknown picture role") << QStringList{"cover", "set", "a", "b", "--role", evil} << escaped;
    QTest::newRow("an unknown option") << QStringList{"mime", "--" + evil, "x"} << escaped;
    QTest::newRow("a value that is no number") << QStringList{"write", "song.mp3", "trackNumber=" + evil} << escaped;
}

void ToolTest::typedArgumentsAreEscapedInMessages()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    const Run run = velmora(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(shown), qPrintable(run.err));
    // The check for the escaped form is not enough by itself, as the raw text could appear in the
    // message a second time.
    QVERIFY2(!run.err.contains(QChar(0x1b)) && !run.err.contains(QChar(0x07)), qPrintable(run.err));
}

void ToolTest::pathsFromAList_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("nul");
    QTest::newRow("a file, one name a line") << "file" << false;
    // Zero bytes as separators are combined with standard input, line breaks with a file, so two
    // runs cover both sources and both formats.
    QTest::newRow("standard input, NUL-separated") << "-" << true;
}

// The names a list gives read as the same names given as arguments, in the same order,
// a name that holds a line break or is not UTF-8 included (with -0).
void ToolTest::pathsFromAList()
{
    QFETCH(QString, source);
    QFETCH(bool, nul);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The first two entries are the same in both rows and are compared below with a run that names
    // them directly; the third depends on the separator.
    QVector<QByteArray> names{QFile::encodeName(fixture("audio/tagged.flac")),
                              QFile::encodeName(fixture("po/hello.pot"))};
    if (nul) {
        // This name contains a line break, so a list with one name a line would split it in two.
        // The lone byte 0xE9 also has to pass through the list unchanged.
        names.append(QFile::encodeName(dir.path()) + "/two\nlines-\xe9.txt");
        QVERIFY(writeRawNamedFile(names.last(), "text\n"));
    } else {
        // A file named "-", in the directory the tool runs in: in a list, not standard input.
        names.append("-");
        QVERIFY(writeFile(dir.filePath(QStringLiteral("-")), "dash\n"));
    }
    QByteArray list;
    for (const QByteArray &name : qAsConst(names)) {
        // The separator follows each name, the last included, and must not produce an empty extra
        // entry; the count of records below would show one.
        list += name + (nul ? '\0' : '\n');
    }
    QStringList arguments{QStringLiteral("extract"), QStringLiteral("--json"), QStringLiteral("--files-from")};
    Streams streams;
    // The entry "-" is relative, so the tool has to run where that file lies.
    streams.workingDirectory = dir.path();
    if (source == QLatin1String("file")) {
        // The list lies in the same directory as the file it names, but is given by its full path.
        arguments.append(dir.filePath(QStringLiteral("list")));
        QVERIFY(writeFile(arguments.last(), list));
    } else {
        arguments.append(QStringLiteral("-"));
        // Here "-" after --files-from means standard input, in contrast to the entry "-" inside a
        // list, which is a file.
        streams.input = list;
    }
    if (nul) {
        arguments.append(QStringLiteral("-0"));
    }
    const Run listed = velmora(arguments, {}, streams);
    QCOMPARE(listed.exitCode, 0);
    const QList<QJsonObject> lines = jsonLines(listed.out);
    QCOMPARE(lines.size(), names.size());
    const Run named = velmora(
        {QStringLiteral("extract"), QStringLiteral("--json"), fixture("audio/tagged.flac"), fixture("po/hello.pot")});
    // The first two records must equal those of the direct call, contents and order alike.
    QCOMPARE(lines.mid(0, 2), jsonLines(named.out));
    if (nul) {
        // JSON carries the line break as it is, while the byte that is not UTF-8 appears as \xE9,
        // as in namesThatAreNotUtf8().
        QCOMPARE(lines.at(2).value(QStringLiteral("path")).toString(),
                 dir.path() + QStringLiteral("/two\nlines-\\xE9.txt"));
    } else {
        // Shown as "./-", which keeps the file apart from standard input, whose record has the
        // path "-".
        QCOMPARE(lines.at(2).value(QStringLiteral("path")).toString(), QStringLiteral("./-"));
    }
    QCOMPARE(lines.at(2).value(QStringLiteral("mimetype")).toString(), QStringLiteral("text/plain"));
}

// Supplies main() with a QCoreApplication, so the tests need no display. The moc output is
// included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(ToolTest)
#include "tooltest.moc"
