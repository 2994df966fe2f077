// What every in-process extractor plug-in must do, whatever its format: one table
// over the fixtures of the plug-in named by VELMORA_PLUGIN (the built library),
// read from the folders in VELMORA_FIXTURE_DIRS (separated by ':'). Each fixture
// whose MIME type the plug-in serves is a row. VELMORA_FIXTURE_TYPE, when set, names
// the one type (TypeInfo name) every fixture must report; VELMORA_FIXTURE_NO_TEXT
// says that no fixture has text, nor anything but metadata. A plug-in's own test then holds
// only its expected values and its special cases.

#include "messagecapture.h"
#include "plugintest.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

class ExtractorBehaviourTest : public QObject
{
    Q_OBJECT

private:
    QString m_pluginPath;
    ExtractorPlugin *m_plugin = nullptr;
    // Fixture path and the type it is extracted as.
    QVector<QPair<QString, QString>> m_fixtures;

    SimpleExtractionResult extract(const QString &path, const QString &mimetype, ExtractionResult::Flags flags)
    {
        SimpleExtractionResult result(path, mimetype, flags);
        m_plugin->extract(&result);
        return result;
    }

    void addFixtureRows()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mimetype");
        for (const auto &fixture : qAsConst(m_fixtures)) {
            QTest::newRow(qPrintable(QFileInfo(fixture.first).fileName())) << fixture.first << fixture.second;
        }
    }

    // Fails when the result holds any value, text or image, or (with @p typesToo) a type.
    static void verifyNothing(const SimpleExtractionResult &result, bool typesToo = true)
    {
        QVERIFY2(result.properties().isEmpty(),
                 qPrintable(QString::number(result.properties().size()) + QStringLiteral(" values")));
        QVERIFY(!typesToo || result.types().isEmpty());
        QVERIFY(result.text().isEmpty());
        QVERIFY(result.imageData().isEmpty());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_pluginPath = qEnvironmentVariable("VELMORA_PLUGIN");
        QVERIFY2(!m_pluginPath.isEmpty(), "VELMORA_PLUGIN names no plug-in");
        QString error;
        m_plugin = loadExtractor(m_pluginPath, &error);
        QVERIFY2(m_plugin, qPrintable(error));

        const QMimeDatabase db;
        const QStringList dirs = qEnvironmentVariable("VELMORA_FIXTURE_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString &dirPath : dirs) {
            const QFileInfoList files = QDir(dirPath).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo &file : files) {
                const QString served = m_plugin->getSupportedMimeType(db.mimeTypeForFile(file.filePath()).name());
                if (!served.isEmpty()) {
                    m_fixtures.append({file.filePath(), served});
                }
            }
        }
        QVERIFY2(!m_fixtures.isEmpty(), "no fixture of a served type");
    }

    void jsonTypesAreTheServedTypes()
    {
        QStringList served = m_plugin->mimetypes();
        served.sort();
        QCOMPARE(metaDataMimeTypes(m_pluginPath), served);
    }

    void valuesHaveTheirPropertysType_data()
    {
        addFixtureRows();
    }

    void valuesHaveTheirPropertysType()
    {
        QFETCH(QString, path);
        QFETCH(QString, mimetype);
        const SimpleExtractionResult result = extract(path, mimetype, ExtractionResult::ExtractEverything);
        const QString failure = checkValueTypes(result.properties());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void everyFixtureIsOneOfItsType_data()
    {
        addFixtureRows();
    }

    void everyFixtureIsOneOfItsType()
    {
        QFETCH(QString, path);
        QFETCH(QString, mimetype);
        const SimpleExtractionResult result = extract(path, mimetype, ExtractionResult::ExtractEverything);
        const QString type = qEnvironmentVariable("VELMORA_FIXTURE_TYPE");
        if (!type.isEmpty()) {
            QCOMPARE(result.types(), QList<Type::Type>{TypeInfo::fromName(type).type()});
        }
        if (qEnvironmentVariableIsSet("VELMORA_FIXTURE_NO_TEXT")) {
            QVERIFY(result.text().isEmpty());
        }
    }

    void nothingAskedGivesNothing_data()
    {
        addFixtureRows();
    }

    void nothingAskedGivesNothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, mimetype);
        // The document plug-ins still name the file's type: that costs no reading.
        verifyNothing(extract(path, mimetype, ExtractionResult::ExtractNothing), false);
    }

    void textOrImagesAloneGiveNothing_data()
    {
        addFixtureRows();
    }

    // A file without text is read only for its metadata: asked for nothing else, it
    // gives nothing, not even its type.
    void textOrImagesAloneGiveNothing()
    {
        if (!qEnvironmentVariableIsSet("VELMORA_FIXTURE_NO_TEXT")) {
            QSKIP("the fixtures have text");
        }
        QFETCH(QString, path);
        QFETCH(QString, mimetype);
        for (const auto flags :
             {ExtractionResult::ExtractNothing, ExtractionResult::ExtractPlainText, ExtractionResult::RequestImages}) {
            verifyNothing(extract(path, mimetype, flags));
            if (QTest::currentTestFailed()) {
                qWarning("with the flags %d", int(flags));
                return;
            }
        }
    }

    void unreadablePathsGiveNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << QStringLiteral("missing");
        QTest::newRow("directory") << QStringLiteral("directory");
        QTest::newRow("named pipe nobody writes to") << QStringLiteral("pipe");
    }

    void unreadablePathsGiveNothing()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("input"));
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == QLatin1String("pipe")) {
            QVERIFY(makeFifo(path));
        }
        for (const QString &mimetype : m_plugin->mimetypes()) {
            verifyNothing(extract(path, mimetype, ExtractionResult::ExtractEverything));
            if (QTest::currentTestFailed()) {
                qWarning("as %s", qPrintable(mimetype));
                return;
            }
        }
    }

    // Cut short or overwritten, a fixture may give less, never a crash or a wrong type.
    void damagedCopiesAreSurvived_data()
    {
        addFixtureRows();
    }

    void damagedCopiesAreSurvived()
    {
        QFETCH(QString, path);
        QFETCH(QString, mimetype);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray original = readFile(path);
        const QByteArray noise = garbage(original.size());
        const QVector<QByteArray> copies = {
            original.left(original.size() / 2),
            original.left(64),
            original.left(original.size() / 4) + noise.mid(original.size() / 4),
        };
        const QString copy = dir.filePath(QStringLiteral("damaged"));
        for (const QByteArray &bytes : copies) {
            QVERIFY(writeFile(copy, bytes));
            const SimpleExtractionResult result = extract(copy, mimetype, ExtractionResult::ExtractEverything);
            const QString failure = checkValueTypes(result.properties());
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
    }

    // Bytes that are no file of the type at all, under the type's name: the plug-in
    // says it could not read them (a warning in the library's category naming the
    // file, and one in the result), so that a caller learns more than an empty result.
    void noiseIsWarnedAbout_data()
    {
        addFixtureRows();
    }

    void noiseIsWarnedAbout()
    {
        QFETCH(QString, path);
        QFETCH(QString, mimetype);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString noise = dir.filePath(QStringLiteral("noise.") + QFileInfo(path).suffix());
        QVERIFY(writeFile(noise, garbage(100)));
        const MessageCapture capture;
        const SimpleExtractionResult result = extract(noise, mimetype, ExtractionResult::ExtractEverything);
        // Told to the caller, too, without a log to read.
        QVERIFY2(!result.warnings().isEmpty(), "no warning in the result");
        QStringList warnings;
        for (const MessageCapture::Message &message : capture.messages()) {
            if (message.type == QtWarningMsg && message.category.startsWith(QLatin1String("ox.velmora"))) {
                warnings.append(message.text);
            }
        }
        QVERIFY2(!warnings.filter(noise).isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void fileIsLeftUnchanged_data()
    {
        addFixtureRows();
    }

    void fileIsLeftUnchanged()
    {
        QFETCH(QString, path);
        QFETCH(QString, mimetype);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(QFileInfo(path).fileName());
        QVERIFY(QFile::copy(path, copy));
        const QDateTime modified = QFileInfo(copy).lastModified();
        extract(copy, mimetype, ExtractionResult::ExtractEverything);
        QCOMPARE(readFile(copy), readFile(path));
        QCOMPARE(QFileInfo(copy).lastModified(), modified);
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QFileInfo(path).fileName()});
    }
};

QTEST_GUILESS_MAIN(ExtractorBehaviourTest)

#include "extractorbehaviourtest.moc"
