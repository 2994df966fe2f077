/*
 * Runs ExternalWriter against small helper directories, each of which answers or misbehaves in its
 * own way, and checks the JSON request, the log lines and the resulting status. A helper is a
 * separate process, so the tests learn what it did from files it leaves beside the target: the
 * stored request, a log or its process id. Each test therefore uses its own target name inside the
 * temporary directory. MessageCapture collects log lines from the moment it is created, so its
 * place in a test decides which messages count.
 */
#include "messagecapture.h"
#include "writing/externalwriter_p.h"
#include "writing/writercollection_p.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;

namespace
{
using Values = QList<QPair<Property::Property, QVariant>>;

QString helperDir(const QString &name)
{
    return QStringLiteral(VELMORA_WRITER_HELPER_DIRS "/") + name;
}

// A file that cannot be opened reads as empty, so callers check the content before they rely on
// it.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

// Qt Test needs the type registered before it can be a column. The alias also keeps the comma of
// QPair's arguments out of the macro, which would take it as a second argument.
Q_DECLARE_METATYPE(Values)

class ExternalWriterTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The request the "record" helper received for @p data, as it stored it.
    QByteArray requestFor(const WriteData &data)
    {
        ExternalWriter writer(helperDir(QStringLiteral("record")));
        writer.write(data);
        // The file can be read right away because write() waits for the helper. Its name comes
        // from the target path, so two requests for the same target would share one file.
        return readFile(data.inputUrl() + QStringLiteral(".writer-record.request"));
    }

private Q_SLOTS:
    void manifest_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QStringList>("mimetypes");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("manifest naming one type") << "record" << QStringList{QStringLiteral("audio/mpeg")} << QStringList{};
        // A missing manifest and an unreadable one are logged differently, but both leave the
        // writer without any mimetypes.
        QTest::newRow("no manifest") << "no-manifest" << QStringList{}
                                     << QStringList{QStringLiteral("debug: Path does not seem to contain a valid plugin")};
        QTest::newRow("manifest.json is a directory: found, then unreadable")
            << "manifest-is-directory" << QStringList{}
            << QStringList{QStringLiteral("debug: Manifest does not seem to be a valid JSON Object")};
        QTest::newRow("manifest is an array") << "manifest-is-array" << QStringList{}
                                              << QStringList{QStringLiteral("debug: Manifest does not seem to be a valid JSON Object")};
        QTest::newRow("missing helper directory") << "nowhere" << QStringList{}
                                                  << QStringList{QStringLiteral("debug: Path does not seem to contain a valid plugin")};
    }

    void manifest()
    {
        QFETCH(QString, dir);
        QFETCH(QStringList, mimetypes);
        QFETCH(QStringList, messages);

        // Created before the writer, because the constructor already reads the manifest and logs
        // its problems.
        MessageCapture capture;
        const ExternalWriter writer(helperDir(dir));
        QCOMPARE(capture.velmoraLines(), messages);
        QCOMPARE(writer.mimetypes(), mimetypes);
        QCOMPARE(writer.parent(), nullptr);
        QCOMPARE(QByteArray(writer.metaObject()->className()), QByteArrayLiteral("Velmora::ExternalWriter"));
    }

    void requestTopLevel()
    {
        const QString target = m_dir.filePath(QStringLiteral("top.mp3"));
        // The helper's manifest names only audio/mpeg; the request is sent all the same, so
        // choosing a writer that fits the type is left to the caller.
        WriteData data(target, QStringLiteral("audio/x-test"));
        data.add(Property::Title, QStringLiteral("A"));
        data.addImageData({{EmbeddedImageData::FrontCover, QByteArrayLiteral("PICTUREBYTES")}});

        const QByteArray bytes = requestFor(data);
        const QJsonDocument request = QJsonDocument::fromJson(bytes);
        // The raw bytes are printed on failure, since an answer that does not parse leaves nothing
        // else to look at.
        QVERIFY2(request.isObject(), bytes.constData());
        // Sent in the indented form, exactly as the JSON library writes it.
        QCOMPARE(bytes, request.toJson(QJsonDocument::Indented));
        const QJsonObject root = request.object();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
        // whole list also rules out an extra key, for instance one for the images.
        QCOMPARE(root.keys(), (QStringList{QStringLiteral("mimetype"), QStringLiteral("path"), QStringLiteral("properties")}));
        QCOMPARE(root.value(QLatin1String("path")), QJsonValue(target));
        QCOMPARE(root.value(QLatin1String("mimetype")), QJsonValue(QStringLiteral("audio/x-test")));
        // JSON cannot hold raw bytes, so the picture is searched for in Base64 form as well.
        QVERIFY(!bytes.contains("PICTUREBYTES") && !bytes.contains(QByteArrayLiteral("PICTUREBYTES").toBase64()));
    }

    void requestProperties_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<bool>("withImages");
        QTest::addColumn<QJsonObject>("expected");

        // In UTC the text ends in "Z" and does not change with the time zone of the machine.
        const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
        QTest::newRow("a title and a track number, which stays a number")
            << Values{{Property::Title, QStringLiteral("A")}, {Property::TrackNumber, 3}} << false
            << QJsonObject{{QStringLiteral("title"), QStringLiteral("A")}, {QStringLiteral("trackNumber"), 3}};
        QTest::newRow("a property given twice sends the value added first")
            << Values{{Property::Title, QStringLiteral("A")}, {Property::Title, QStringLiteral("B")}} << false
            << QJsonObject{{QStringLiteral("title"), QStringLiteral("A")}};
        QTest::newRow("a date-time as ISO text") << Values{{Property::CreationDate, when}} << false
                                                 << QJsonObject{{QStringLiteral("creationDate"), QStringLiteral("2024-05-06T07:08:09.000Z")}};
        QTest::newRow("a string list as an array")
            << Values{{Property::Genre, QStringList{QStringLiteral("Rock"), QStringLiteral("Pop")}}} << false
            << QJsonObject{{QStringLiteral("genre"), QJsonArray{QStringLiteral("Rock"), QStringLiteral("Pop")}}};
        // The key stays in the object with a null value, so a helper can tell a property set to
        // nothing from one that was not given.
        QTest::newRow("an invalid value as null") << Values{{Property::AlbumArtist, QVariant()}} << false
                                                  << QJsonObject{{QStringLiteral("albumArtist"), QJsonValue::Null}};
        QTest::newRow("only images: an empty properties object") << Values{} << true << QJsonObject{};
        QTest::newRow("nothing at all: an empty properties object") << Values{} << false << QJsonObject{};
    }

    void requestProperties()
    {
        QFETCH(Values, values);
        QFETCH(bool, withImages);
        QFETCH(QJsonObject, expected);

        // The row's own name, with blanks replaced, becomes the file name, so a row whose helper
        // does not run cannot pick up the request of an earlier row.
        const QString target = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        WriteData data(target, QStringLiteral("audio/mpeg"));
        // qAsConst keeps the loop from detaching, and thus copying, the shared list.
        for (const auto &value : qAsConst(values)) {
            data.add(value.first, value.second);
        }
        if (withImages) {
            data.addImageData({{EmbeddedImageData::FrontCover, QByteArrayLiteral("front")}});
        }
        const QByteArray bytes = requestFor(data);
        const QJsonValue properties = QJsonDocument::fromJson(bytes).object().value(QLatin1String("properties"));
        // Checked before the comparison, because toObject() on a missing value gives an empty
        // object, which would pass for the rows that expect one.
        QVERIFY2(properties.isObject(), bytes.constData());
        QCOMPARE(properties.toObject(), expected);
    }

    // The runs column tells whether the helper is expected to start, code and message are the
    // status afterwards, and messages are the lines logged during write().
    void answers_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        const int ok = WriteStatus::Ok;
        const int failed = WriteStatus::Failed;
        QTest::newRow("OK, whatever is on standard error") << "record" << true << QStringList{} << ok << "";
        // The answer decides, not the exit code: a helper that reports OK and exits with 3 still
        // counts as a success.
        QTest::newRow("OK with a non-zero exit code") << "exit3" << true << QStringList{} << ok << "";
        // Two lines are logged, first the error from the answer and then the standard error text;
        // only the first becomes the status message.
        QTest::newRow("failure status: the error, then standard error")
            << "fail" << true
            << QStringList{QStringLiteral("debug: \"disk is full\""), QStringLiteral("debug: \"cannot write: disk is full\"")} << failed
            << "disk is full";
        QTest::newRow("failure with a reason")
            << "full" << true << QStringList{QStringLiteral("debug: \"no room\""), QStringLiteral("debug: \"\"")} << int(WriteStatus::NoSpace)
            << "no room";
        QTest::newRow("no status: an empty error, then standard error")
            << "nostatus" << true << QStringList{QStringLiteral("debug: \"\""), QStringLiteral("debug: \"said nothing about the status\"")}
            << failed << "";
        QTest::newRow("garbage answer") << "garbage" << true << QStringList{} << failed << "The writer program gave no answer";
        // Here the answer does not count: a crash turns even a reported OK into a failure.
        QTest::newRow("crash, even after an OK answer")
            << "crash" << true
            << QStringList{QStringLiteral("debug: Something went wrong while trying to write data"), QStringLiteral("debug: \"about to crash\"")}
            << failed << "The writer program crashed";
        QTest::newRow("no manifest: nothing is started") << "no-manifest" << false << QStringList{} << int(WriteStatus::NotSupported)
                                                         << "The writer program has no usable manifest";
        // Unlike the row above, the manifest is usable, so a start is attempted and the result is
        // Failed, not NotSupported.
        QTest::newRow("no main: the directory cannot be started") << "no-main" << false << QStringList{} << failed
                                                                  << "The writer program gave no answer";
    }

    void answers()
    {
        QFETCH(QString, dir);
        QFETCH(bool, runs);
        QFETCH(QStringList, messages);
        QFETCH(int, code);
        QFETCH(QString, message);

        const QString target = m_dir.filePath(dir + QStringLiteral(".answer"));
        // Through a Writer, which finds the status interface as it would on any plug-in.
        Writer writer = WriterCollectionPrivate::makeWriter(new ExternalWriter(helperDir(dir)), Writer::OwnedByWriter);
        // Created after the writer, so the manifest complaint its constructor logs is left out;
        // that is why the "no-manifest" row expects no lines.
        MessageCapture capture;
        writer.write(WriteData(target, QStringLiteral("audio/mpeg")));
        QCOMPARE(capture.velmoraLines(), messages);
        // The helper leaves this file when it runs, so its absence shows that no program was
        // started.
        QCOMPARE(QFile::exists(target + QStringLiteral(".log")), runs);
        QCOMPARE(int(writer.status().code()), code);
        QCOMPARE(writer.status().message(), message);
    }

    void writerWithOnlyAParent()
    {
        QObject parent;
        // The parent deletes the writer at the end of the test. Without a helper directory it
        // supports no mimetypes, and write() logs nothing.
        auto *writer = new ExternalWriter(&parent);
        QCOMPARE(writer->parent(), &parent);
        QVERIFY(writer->mimetypes().isEmpty());
        MessageCapture capture;
        writer->write(WriteData(m_dir.filePath(QStringLiteral("parented")), QStringLiteral("audio/mpeg")));
        QCOMPARE(capture.velmoraLines(), QStringList{});
    }

    // Takes as long as the helper wait (shortened for the tests).
    void hangingHelperIsKilledAndReaped()
    {
        const QString target = m_dir.filePath(QStringLiteral("hang.mp3"));
        ExternalWriter writer(helperDir(QStringLiteral("hang")));
        MessageCapture capture;
        writer.write(WriteData(target, QStringLiteral("audio/mpeg")));
        // The partial answer is no object, so nothing is logged.
        QCOMPARE(capture.velmoraLines(), QStringList{});
        const QByteArray pid = readFile(target + QStringLiteral(".pid"));
        // Checked first because an empty id would make the path below /proc/ itself, which exists,
        // and the failure would point to the wrong cause.
        QVERIFY2(!pid.isEmpty(), "the helper never ran");
        // A zombie would still have its /proc entry; a reaped child has none.
        QVERIFY2(!QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)), pid.constData());
    }
};

QTEST_GUILESS_MAIN(ExternalWriterTest)

#include "externalwritertest.moc"
