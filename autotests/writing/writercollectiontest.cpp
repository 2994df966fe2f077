#include "messagecapture.h"

#include <velmora/writing.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Velmora;

namespace
{
const QString pluginDir()
{
    return QStringLiteral(VELMORA_WRITER_TEST_PLUGIN_PATH "/" VELMORA_WRITER_PLUGIN_SUBDIR "/");
}
}

/*
 * The test writers: plug-ins "alpharecorder" (audio/mpeg, text/plain) and
 * "betarecorder" (audio/mpeg, application/octet-stream), a plug-in that is no
 * writer and a file that is no library; external writers "a-recorder"
 * (audio/mpeg, audio/ogg), "B-recorder" (audio/mpeg twice), a hidden one, one
 * without manifest and one whose manifest.json is a directory. Every writer
 * appends its name to "<file>.log" when it writes.
 */
class WriterCollectionTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    // The names of the writers, in the order given, as they ran.
    QStringList run(const QList<Writer *> &writers)
    {
        const QString target = m_dir.filePath(QString::number(++m_files));
        for (Writer *writer : writers) {
            writer->write(WriteData(target, QStringLiteral("application/x-test")));
        }
        QFile log(target + QStringLiteral(".log"));
        if (!log.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(qEnvironmentVariable("QT_PLUGIN_PATH") == QStringLiteral(VELMORA_WRITER_TEST_PLUGIN_PATH),
                 "run through ctest, which points QT_PLUGIN_PATH at the test writers");
    }

    void construction()
    {
        MessageCapture capture;
        WriterCollection collection;
        const QStringList expected{
            QStringLiteral("debug: Plugin could not create instance \"%1broken.so\"").arg(pluginDir()),
            QStringLiteral("debug: Plugin could not be converted to a WriterPlugin"),
            QStringLiteral("debug: \"%1notawriter.so\"").arg(pluginDir()),
            QStringLiteral("debug: Manifest does not seem to be a valid JSON Object"),
            QStringLiteral("debug: Path does not seem to contain a valid plugin"),
        };
        QCOMPARE(capture.velmoraLines(), expected);
    }

    void fetchWriters_data()
    {
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QStringList>("writers");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("external writers first, later ones first, a type named twice twice")
            << "audio/mpeg"
            << QStringList{QStringLiteral("B-recorder"), QStringLiteral("B-recorder"), QStringLiteral("a-recorder"),
                           QStringLiteral("betarecorder"), QStringLiteral("alpharecorder")}
            << QStringList{};
        QTest::newRow("an external writer through its ancestor")
            << "audio/x-vorbis+ogg" << QStringList{QStringLiteral("a-recorder")}
            << QStringList{QStringLiteral("debug: Using inherited mimetype \"audio/ogg\" for \"audio/x-vorbis+ogg\"")};
        QTest::newRow("a plug-in through its ancestor")
            << "text/x-csrc" << QStringList{QStringLiteral("alpharecorder")}
            << QStringList{QStringLiteral("debug: Using inherited mimetype \"text/plain\" for \"text/x-csrc\"")};
        QTest::newRow("application/octet-stream asked for itself") << "application/octet-stream"
                                                                   << QStringList{QStringLiteral("betarecorder")} << QStringList{};
        QTest::newRow("application/octet-stream is never a fallback") << "image/png" << QStringList{} << QStringList{};
        QTest::newRow("a type the MIME database does not know") << "application/x-no-such-type" << QStringList{} << QStringList{};
        QTest::newRow("MIME types compare case-sensitively") << "AUDIO/MPEG" << QStringList{} << QStringList{};
    }

    void fetchWriters()
    {
        QFETCH(QString, mimetype);
        QFETCH(QStringList, writers);
        QFETCH(QStringList, messages);

        WriterCollection collection;
        MessageCapture capture;
        const QList<Writer *> found = collection.fetchWriters(mimetype);
        QCOMPARE(capture.velmoraLines(), messages);
        QCOMPARE(run(found), writers);
        // Nothing is cached or changed by a lookup.
        QCOMPARE(collection.fetchWriters(mimetype), found);
    }

    void pluginsOutliveTheCollection()
    {
        // The first collection must leave the plug-in root objects alone: the
        // second one is handed the very same objects by the plug-in loader.
        auto first = std::make_unique<WriterCollection>();
        QCOMPARE(run(first->fetchWriters(QStringLiteral("text/plain"))), QStringList{QStringLiteral("alpharecorder")});
        first.reset();
        WriterCollection second;
        QCOMPARE(run(second.fetchWriters(QStringLiteral("text/plain"))), QStringList{QStringLiteral("alpharecorder")});
    }
};

QTEST_GUILESS_MAIN(WriterCollectionTest)

#include "writercollectiontest.moc"
