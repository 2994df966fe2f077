#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace
{
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the installed tool with no plug-in path or other help from the environment.
Run velmora(const QStringList &arguments, const QStringList &prefix = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_PLUGIN_PATH"));
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    if (prefix.isEmpty()) {
        process.start(QStringLiteral(VELMORA_TOOL), arguments);
    } else {
        process.start(prefix.first(), prefix.mid(1) + QStringList{QStringLiteral(VELMORA_TOOL)} + arguments);
    }
    process.closeWriteChannel();
    Run run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString fixture(const char *name)
{
    return QStringLiteral(VELMORA_DATA_DIR "/") + QString::fromLatin1(name);
}
}

class ToolTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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
    void mimeTypes();
    void pluginsAreFoundWithoutEnvironment();
    void userMetaDataRoundTrip();
    void writeRefusesBadInputBeforeWriting();
    void retagAndRecover_data();
    void retagAndRecover();

private:
    QTemporaryDir m_dir;
};

void ToolTest::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("no arguments is bad usage") << QStringList{} << 2 << "" << "Usage: velmora";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: velmora" << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "velmora 0." << "";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "" << "Unknown command \"frobnicate\"";
    QTest::newRow("subcommand help") << QStringList{"extract", "--help"} << 0 << "--json" << "";
    QTest::newRow("unknown option") << QStringList{"extract", "--bogus", "x"} << 2 << "" << "bogus";
    QTest::newRow("extract without files") << QStringList{"extract"} << 2 << "" << "Wrong number of arguments";
    QTest::newRow("no jobs") << QStringList{"extract", "-j", "0", "x"} << 2 << "" << "number of jobs";
    QTest::newRow("jobs not a number") << QStringList{"extract", "--jobs", "many", "x"} << 2 << "" << "number of jobs";
}

void ToolTest::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    const Run run = velmora(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.out.contains(stdoutHas), qPrintable(run.out));
    QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
    if (exitCode != 0) {
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    }
}

void ToolTest::extractShowsFormattedValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("MP3") << fixture("audio/tagged.mp3")
                         << QStringList{"  MIME type: audio/mpeg", "  Types: Audio", "  Title: Test Tone", "  Track Number: 3", "  Duration: 0:00:01"};
    QTest::newRow("FLAC") << fixture("audio/tagged.flac") << QStringList{"  MIME type: audio/flac", "  Artist: Ann Example, Bob Sample"};
    QTest::newRow("JPEG with GPS") << fixture("image/photo.jpg")
                                   << QStringList{"  Exposure Time: 1/250 s", "  GPS Latitude: -33.8567°", "  Image Orientation: 90° rotated CCW "};
    QTest::newRow("text") << fixture("text/utf8.txt") << QStringList{"  Types: Text", "  Line Count: 4"};
    QTest::newRow("PO") << fixture("po/de.po") << QStringList{"  Translatable Units: 5", "  Draft Translations: 1"};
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
    const QStringList output = run.out.split(QLatin1Char('\n'));
    QCOMPARE(output.first(), file);
    for (const QString &line : lines) {
        QVERIFY2(output.contains(line), qPrintable(line + QStringLiteral(" missing from\n") + run.out));
    }
}

void ToolTest::missingFileAmongGoodOnes()
{
    const QString missing = m_dir.filePath(QStringLiteral("missing.mp3"));
    const Run run = velmora({QStringLiteral("extract"), fixture("audio/tagged.mp3"), missing, fixture("text/utf8.txt")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.contains(QStringLiteral("Title: Test Tone")));
    QVERIFY(run.out.contains(QStringLiteral("Line Count: 4")));
    QCOMPARE(run.err, QStringLiteral("velmora: %1: No such file or directory\n").arg(missing));
}

void ToolTest::directoryNeedsRecursion()
{
    const QString directory = QStringLiteral(VELMORA_DATA_DIR "/text");
    const Run flat = velmora({QStringLiteral("extract"), directory});
    QCOMPARE(flat.exitCode, 1);
    QVERIFY2(flat.err.contains(directory + QStringLiteral(": Is a directory")), qPrintable(flat.err));

    const Run walked = velmora({QStringLiteral("extract"), QStringLiteral("-r"), directory});
    QCOMPARE(walked.exitCode, 0);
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
    QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
    // root reads everything: run the tool as an ordinary user then.
    QStringList prefix;
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            QSKIP("running as root without setpriv");
        }
        QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ExeOther | QFileDevice::ReadOther));
        prefix = QStringList{setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
        if (velmora({QStringLiteral("--version")}, prefix).exitCode != 0) {
            QSKIP("the installed tool is not reachable for an unprivileged user from this build directory");
        }
    }
    const Run run = velmora({QStringLiteral("extract"), path}, prefix);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("velmora: %1: Permission denied\n").arg(path));
    QVERIFY(run.out.isEmpty());
}

void ToolTest::jsonIsOneObjectPerFile()
{
    const Run run = velmora({QStringLiteral("extract"), QStringLiteral("--json"), fixture("audio/tagged.mp3"), fixture("image/photo.jpg")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    const QJsonObject audio = QJsonDocument::fromJson(lines.at(0).toUtf8()).object();
    QCOMPARE(audio.value(QStringLiteral("mimetype")).toString(), QStringLiteral("audio/mpeg"));
    QCOMPARE(audio.value(QStringLiteral("types")).toArray().first().toString(), QStringLiteral("Audio"));
    const QJsonObject properties = audio.value(QStringLiteral("properties")).toObject();
    QCOMPARE(properties.value(QStringLiteral("title")).toString(), QStringLiteral("Test Tone"));
    QCOMPARE(properties.value(QStringLiteral("trackNumber")).toInt(), 3);
    const QJsonObject photo = QJsonDocument::fromJson(lines.at(1).toUtf8()).object();
    QCOMPARE(photo.value(QStringLiteral("properties")).toObject().value(QStringLiteral("photoExposureTime")).toDouble(), 0.004);
}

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
    QStringList paths{QStringLiteral("-r")};
    for (const char *directory : {"audio", "image", "office", "epub", "po", "text"}) {
        paths.append(fixture(directory));
    }
    paths << fixture("pdf/doc.pdf") << m_dir.filePath(QStringLiteral("missing.txt")) << fixture("video/sample.mp4")
          << fixture("video/sample.mkv");
    const QStringList extract = QStringList{QStringLiteral("extract")} + options;
    const Run serial = velmora(extract + QStringList{QStringLiteral("-j"), QStringLiteral("1")} + paths);
    QCOMPARE(serial.exitCode, 1);
    QVERIFY(serial.out.count(QLatin1Char('\n')) > 50);
    for (const QStringList &jobs : {QStringList{QStringLiteral("--jobs"), QStringLiteral("4")}, QStringList{QStringLiteral("-j16")}, QStringList{}}) {
        const Run parallel = velmora(extract + jobs + paths);
        QCOMPARE(parallel.exitCode, serial.exitCode);
        QCOMPARE(parallel.err, serial.err);
        QVERIFY2(parallel.out == serial.out, qPrintable(jobs.join(QLatin1Char(' ')) + QStringLiteral(": output differs")));
    }
}

void ToolTest::mimeTypes()
{
    const Run run = velmora({QStringLiteral("mime"), fixture("audio/tagged.flac"), fixture("po/hello.pot")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("%1: audio/flac\n%2: text/x-gettext-translation-template\n").arg(fixture("audio/tagged.flac"), fixture("po/hello.pot")));
}

void ToolTest::pluginsAreFoundWithoutEnvironment()
{
    const Run run = velmora({QStringLiteral("plugins")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR "/audio.so\t")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("external-extractor\t")), qPrintable(run.out));
}

void ToolTest::userMetaDataRoundTrip()
{
    const QString path = m_dir.filePath(QStringLiteral("user.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const Run set = velmora({QStringLiteral("user"), QStringLiteral("--add-tag"), QStringLiteral("holiday"), QStringLiteral("--add-tag"),
                             QStringLiteral("Übersee"), QStringLiteral("--rating"), QStringLiteral("7"), QStringLiteral("--comment"),
                             QStringLiteral("a note"), path});
    if (set.exitCode == 1 && set.err.contains(QStringLiteral("does not support extended attributes"))) {
        QSKIP("no user extended attributes on the temporary directory's file system");
    }
    QCOMPARE(set.exitCode, 0);
    const Run removed = velmora({QStringLiteral("user"), QStringLiteral("--remove-tag"), QStringLiteral("holiday"), path});
    QCOMPARE(removed.exitCode, 0);
    QCOMPARE(removed.out, QStringLiteral("%1\n  Tags: Übersee\n  Rating: 7\n  Comment: a note\n").arg(path));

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

    const Run run = velmora({QStringLiteral("write"), path, QStringLiteral("title=New"), QStringLiteral("nosuchname=1"),
                             QStringLiteral("trackNumber=three")});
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
    const QString path = m_dir.filePath(QStringLiteral("retag.") + QFileInfo(source).suffix());
    QFile::remove(path);
    QVERIFY(QFile::copy(source, path));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    QCOMPARE(velmora({QStringLiteral("write"), path, QStringLiteral("title=Nocturne"), QStringLiteral("trackNumber=9"),
                      QStringLiteral("embeddedRating=6")}).exitCode, 0);
    const QString cover = fixture("audio/cover-back.jpg");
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
    QCOMPARE(actual.readAll(), expected.readAll());
}

QTEST_GUILESS_MAIN(ToolTest)
#include "tooltest.moc"
