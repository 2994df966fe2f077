#include "messagecapture.h"

#include "extraction/externalextractor_p.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Velmora;

namespace
{
QString helperProgram(const QString &mode)
{
    return QStringLiteral(VELMORA_TEST_HELPER_BIN_DIR "/velmora-testhelper-") + mode;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A helper directory whose manifest runs the helper of @p mode by its absolute path.
QString helperDirFor(const QTemporaryDir &base, const QString &mode)
{
    const QString dir = base.filePath(mode);
    const QJsonObject manifest{{QStringLiteral("mimetypes"), QJsonArray{QStringLiteral("text/x-velmora-test")}},
                               {QStringLiteral("main"), helperProgram(mode)}};
    if (!QDir().mkpath(dir) || !writeFile(dir + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson())) {
        return QString();
    }
    return dir;
}

bool processExists(qint64 pid)
{
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}
}

class ExternalExtractorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("ox.velmora.debug=true"));
        QVERIFY(m_base.isValid());
        m_input = m_base.filePath(QStringLiteral("input file.txt"));
        QVERIFY(writeFile(m_input, "some content\n"));
    }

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
        QTest::newRow("an empty file") << QStringLiteral("manifest.json") << false << QByteArray() << QStringList()
                                       << QStringList{notObject};
        QTest::newRow("invalid JSON") << QStringLiteral("manifest.json") << false << QByteArray("{\"mimetypes\": [") << QStringList()
                                      << QStringList{notObject};
        QTest::newRow("an array") << QStringLiteral("manifest.json") << false << QByteArray("[\"text/plain\"]") << QStringList()
                                  << QStringList{notObject};
        QTest::newRow("an object without keys") << QStringLiteral("manifest.json") << false << QByteArray("{}") << QStringList()
                                                << QStringList();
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
        QVERIFY(writeFile(dir.filePath(QStringLiteral("helper")), "#!/bin/sh\n"));
        if (entryIsDirectory) {
            QVERIFY(QDir(dir.path()).mkdir(entryName));
        } else if (!entryName.isEmpty()) {
            QVERIFY(writeFile(dir.filePath(entryName), content));
        }
        MessageCapture capture;
        const ExternalExtractor extractor(dir.path());
        QCOMPARE(extractor.mimetypes(), expectedTypes);
        for (QString &message : expectedDebug) {
            message = message.arg(dir.path());
        }
        QCOMPARE(capture.velmora(QtDebugMsg), expectedDebug);
    }

    void programPathResolution_data()
    {
        QTest::addColumn<QString>("main"); // %1: the helper directory
        QTest::addColumn<QString>("expectedProgram"); // the program that fails to start, or empty when it runs

        QTest::newRow("relative main below the helper directory") << QStringLiteral("velmora-helper") << QString();
        QTest::newRow("relative main in a sub-directory") << QStringLiteral("bin/velmora-helper") << QString();
        QTest::newRow("absolute main used as it is") << helperProgram(QStringLiteral("ok")) << QString();
        QTest::newRow("missing relative main") << QStringLiteral("no-such-helper") << QStringLiteral("%1/no-such-helper");
        QTest::newRow("missing absolute main") << QStringLiteral("/nonexistent/velmora-helper")
                                               << QStringLiteral("/nonexistent/velmora-helper");
        QTest::newRow("relative main starting with a colon, below the helper directory")
            << QStringLiteral(":velmora-helper") << QString();
        QTest::newRow("missing relative main starting with a colon") << QStringLiteral(":no-such-helper")
                                                                     << QStringLiteral("%1/:no-such-helper");
        QTest::newRow("no main: the directory itself") << QString() << QStringLiteral("%1");
    }

    void programPathResolution()
    {
        QFETCH(QString, main);
        QFETCH(QString, expectedProgram);

        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bin")));
        for (const char *copy : {"velmora-helper", "bin/velmora-helper", ":velmora-helper"}) {
            // Joined by hand: QDir::filePath takes ":name" for an absolute resource path.
            QVERIFY(QFile::copy(helperProgram(QStringLiteral("ok")), dir.path() + QLatin1Char('/') + QLatin1String(copy)));
        }
        QJsonObject manifest{{QStringLiteral("mimetypes"), QJsonArray{QStringLiteral("text/x-velmora-test")}}};
        if (!main.isNull()) {
            manifest.insert(QStringLiteral("main"), main);
        }
        QVERIFY(writeFile(dir.filePath(QStringLiteral("manifest.json")), QJsonDocument(manifest).toJson()));

        ExternalExtractor extractor(dir.path());
        SimpleExtractionResult result(m_input, QStringLiteral("text/plain"));
        MessageCapture capture;
        extractor.extract(&result);
        const QStringList warnings = capture.velmora(QtWarningMsg);
        if (expectedProgram.isEmpty()) {
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
            QCOMPARE(result.properties().value(Property::Title), QVariant(m_input));
        } else {
            QCOMPARE(warnings.size(), 1);
            const QString prefix = QStringLiteral("External extractor ") + quoted(expectedProgram.arg(dir.path())) + QStringLiteral(" failed to start: \"");
            QVERIFY2(warnings.at(0).startsWith(prefix) && warnings.at(0).endsWith(QLatin1Char('"')), qPrintable(warnings.at(0)));
            QVERIFY(result.properties().isEmpty());
        }
    }

    void answerOfAHelperThatFinishes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("a well-behaved helper") << QStringLiteral("ok");
        QTest::newRow("a helper exiting with code 3 after a valid answer") << QStringLiteral("exit3");
    }

    void answerOfAHelperThatFinishes()
    {
        QFETCH(QString, mode);
        ExternalExtractor extractor(helperDirFor(m_base, mode));
        QCOMPARE(extractor.mimetypes(), QStringList{QStringLiteral("text/x-velmora-test")});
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
        QCOMPARE(keywords, (QVariantList{QStringLiteral("a"), 2.0}));
        QCOMPARE(keywords.value(1).userType(), int(QMetaType::Double));
        QCOMPARE(properties.size(), 7); // the six above and the echoed request
        QCOMPARE(result.types(), QList<Type::Type>{Type::Audio});
        // The flags do not reach the helper, and text is appended whatever they say.
        QCOMPARE(result.text(), QStringLiteral("helper text "));

        const QString request = properties.value(Property::Lyrics).toString();
        const QJsonObject sent = QJsonDocument::fromJson(request.toUtf8()).object();
        QCOMPARE(sent, (QJsonObject{{QStringLiteral("path"), m_input}, {QStringLiteral("mimetype"), QStringLiteral("text/x-velmora-test")}}));
        QVERIFY2(request.contains(QLatin1String("\n    \"")), qPrintable(request)); // the indented form
    }

    void answersThatAddNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("garbage instead of JSON") << QStringLiteral("garbage");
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
        QVERIFY(result == SimpleExtractionResult(m_input));
    }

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
    }

    void crashingHelperReportsNothing()
    {
        ExternalExtractor extractor(helperDirFor(m_base, QStringLiteral("crash")));
        SimpleExtractionResult result(m_input, QStringLiteral("text/x-velmora-test"));
        MessageCapture capture;
        extractor.extract(&result);
        QVERIFY(result.properties().isEmpty()); // although it printed a valid answer
        QCOMPARE(capture.velmora(QtWarningMsg),
                 QStringList{QStringLiteral("External extractor ") + quoted(helperProgram(QStringLiteral("crash")))
                             + QStringLiteral(" failed to index ") + quoted(m_input) + QStringLiteral(" - \"helper went down\\n\"")});
    }

    void extractorWithOnlyAParentFailsToStart()
    {
        QObject parent;
        auto *extractor = new ExternalExtractor(&parent);
        QVERIFY(extractor->mimetypes().isEmpty());
        QCOMPARE(extractor->metaObject()->className(), "Velmora::ExternalExtractor");
        SimpleExtractionResult result(m_input);
        MessageCapture capture;
        extractor->extract(&result);
        const QStringList warnings = capture.velmora(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.at(0).startsWith(QLatin1String("External extractor \"\" failed to start: \"")), qPrintable(warnings.at(0)));
        QCOMPARE(capture.messages().size(), 1);
    }

    // Waits the full helper wait for the helper to finish, then must kill and reap it.
    void hangingHelperIsKilledAndReaped()
    {
        ExternalExtractor extractor(helperDirFor(m_base, QStringLiteral("hang")));
        const QString input = m_base.filePath(QStringLiteral("hanging input"));
        SimpleExtractionResult result(input, QStringLiteral("text/x-velmora-test"));
        MessageCapture capture;
        extractor.extract(&result);

        QFile pidFile(input + QStringLiteral(".pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 pid = pidFile.readAll().toLongLong();
        QVERIFY(pid > 0);
        // A zombie would still have its /proc entry: gone means killed and reaped.
        const bool stillThere = processExists(pid);
        if (stillThere) {
            ::kill(pid_t(pid), SIGKILL);
        }
        QVERIFY(!stillThere);
        QVERIFY(result.properties().isEmpty()); // the unfinished answer is not an object
        QVERIFY(capture.messages().isEmpty()); // QProcess did not have to complain either
    }

private:
    QTemporaryDir m_base;
    QString m_input;
};

QTEST_GUILESS_MAIN(ExternalExtractorTest)
#include "externalextractortest.moc"
