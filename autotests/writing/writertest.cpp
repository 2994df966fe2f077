/*
 * Checks how Writer drives a plug-in: who deletes it, what data reaches it, and what the writer
 * reports afterwards about the outcome and the properties left unwritten. Three fake plug-ins
 * stand behind the writers, one with the plain interface and two that each add an optional one, so
 * the tests can compare both situations. A typical test sets up a fake, wraps it through
 * writerFor(), calls write() and then reads the fake's records and the writer's answers. Those
 * answers describe the latest write, so they must be read before the next one.
 */
#include "writing/writercollection_p.h"

#include <velmora/writing.h>

#include <QPointer>
#include <QTest>

using namespace Velmora;

namespace
{
// A plug-in that remembers what it was given and answers the MIME types it is told to.
class FakeWriter : public WriterPlugin
{
    Q_OBJECT
    Q_INTERFACES(Velmora::WriterPlugin)
public:
    // No QObject parent is set, so nothing but the Writer or the test itself deletes the plug-in.
    FakeWriter()
        : WriterPlugin(nullptr)
    {
    }

    QStringList mimetypes() const override
    {
        return types;
    }
    void write(const WriteData &data) override
    {
        // The address shows whether the writer handed on the caller's own object; the copy keeps
        // the contents as they were during the call.
        received = &data;
        receivedCopy.reset(new WriteData(data));
    }

    QStringList types;
    // Meant for comparing addresses; it dangles once the caller's data is gone.
    const WriteData *received = nullptr;
    // Null until the first write.
    std::unique_ptr<WriteData> receivedCopy;
};

// A plug-in that also tells how each write went: the status it is told to give.
class ReportingWriter : public WriterPlugin, public WriterStatusInterface
{
    Q_OBJECT
    Q_INTERFACES(Velmora::WriterPlugin Velmora::WriterStatusInterface)
public:
    // Naming the second interface in Q_INTERFACES is what lets a qobject_cast from the plug-in
    // find it.
    ReportingWriter()
        : WriterPlugin(nullptr)
    {
    }

    QStringList mimetypes() const override
    {
        return {QStringLiteral("audio/mpeg")};
    }
    // A call here raises both counters, while a direct call to writeWithStatus() raises one.
    // Counts of 1 reported and 0 plain therefore prove that the writer used the status interface.
    void write(const WriteData &data) override
    {
        ++plainWrites;
        writeWithStatus(data);
    }
    WriteStatus writeWithStatus(const WriteData &) override
    {
        ++reportedWrites;
        return next;
    }

    // Starts as a default WriteStatus, which counts as OK.
    WriteStatus next;
    int plainWrites = 0;
    int reportedWrites = 0;
};

// A plug-in that says what it stores: the title and the artist of MP3 files.
class TitleWriter : public WriterPlugin, public WritablePropertiesInterface
{
    Q_OBJECT
    Q_INTERFACES(Velmora::WriterPlugin Velmora::WritablePropertiesInterface)
public:
    TitleWriter()
        : WriterPlugin(nullptr)
    {
    }

    QStringList mimetypes() const override
    {
        return {QStringLiteral("audio/mpeg")};
    }
    // Can stay empty, since the tests look at what writableProperties() declares and not at a
    // stored result.
    void write(const WriteData &) override
    {
    }
    QList<Property::Property> writableProperties(const QString &mimetype) const override
    {
        // An empty list means that nothing can be stored for the type, so every property given for
        // it ends up unwritten.
        if (mimetype != QLatin1String("audio/mpeg"))
            return {};
        return {Property::Title, Property::Artist};
    }
};

// An owning writer deletes its plug-in, so pass OwnedByWriter only with one created by new.
// Plug-ins on the stack need NotOwnedByWriter, or they would be destroyed twice.
Writer writerFor(WriterPlugin *plugin, Writer::WriterPluginOwnership ownership)
{
    return WriterCollectionPrivate::makeWriter(plugin, ownership);
}
}

class WriterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ownership_data()
    {
        // The settings travel as int, which needs no metatype declaration, and are cast back in
        // the test.
        QTest::addColumn<QList<int>>("settings");
        QTest::addColumn<bool>("deleted");

        QTest::newRow("an owning writer deletes its plug-in") << QList<int>{} << true;
        QTest::newRow("not owned after setAutoDeletePlugin") << QList<int>{Writer::NotOwnedByWriter} << false;
        QTest::newRow("the last setting counts") << QList<int>{Writer::NotOwnedByWriter, Writer::OwnedByWriter} << true;
    }

    void ownership()
    {
        QFETCH(QList<int>, settings);
        QFETCH(bool, deleted);

        auto *plugin = new FakeWriter;
        // Becomes null when the plug-in is destroyed, so it can be asked after the writer is gone.
        QPointer<FakeWriter> watch(plugin);
        {
            // Starts as owner, then takes the settings in order when its scope ends:
            // NotOwnedByWriter followed by OwnedByWriter still deletes.
            Writer ready = writerFor(plugin, Writer::OwnedByWriter);
            for (int setting : qAsConst(settings)) {
                ready.setAutoDeletePlugin(Writer::WriterPluginOwnership(setting));
            }
        }
        QCOMPARE(watch.isNull(), deleted);
        // Frees the plug-in in the row where the writer left it alive; elsewhere the pointer is
        // null and this does nothing.
        delete watch.data();
    }

    void movedWriterDeletesOnce()
    {
        auto *plugin = new FakeWriter;
        int destroyed = 0;
        // Counts destructions; the signal arrives directly because everything runs in one thread.
        connect(plugin, &QObject::destroyed, this, [&destroyed] {
            ++destroyed;
        });
        {
            Writer source = writerFor(plugin, Writer::OwnedByWriter);
            Writer destination(std::move(source));
            // The move itself must delete nothing. Both writers then leave the scope, and a total
            // of 1 shows that the moved-from one gave up its ownership.
            QCOMPARE(destroyed, 0);
        }
        QCOMPARE(destroyed, 1);
    }

    void mimetypesAskedOnEveryCall()
    {
        FakeWriter plugin;
        plugin.types = QStringList{QStringLiteral("audio/ogg"), QStringLiteral("audio/mpeg"), QStringLiteral("audio/ogg")};
        Writer writer = writerFor(&plugin, Writer::NotOwnedByWriter);
        // The list passes through unchanged, with its order and the repeated audio/ogg.
        QCOMPARE(writer.mimetypes(), plugin.types);
        // Changing the list after the writer was built shows that the writer keeps no copy of it.
        plugin.types = QStringList{QStringLiteral("audio/flac")};
        QCOMPARE(writer.mimetypes(), QStringList{QStringLiteral("audio/flac")});
    }

    void writePassesTheCallersData()
    {
        FakeWriter plugin;
        Writer writer = writerFor(&plugin, Writer::NotOwnedByWriter);
        WriteData data(QStringLiteral("/music/a.mp3"), QStringLiteral("audio/mpeg"));
        data.add(Property::Title, QStringLiteral("A"));
        data.addImageData({{EmbeddedImageData::FrontCover, QByteArrayLiteral("front")}});
        writer.write(data);
        QCOMPARE(plugin.received, &data);
        QCOMPARE(plugin.receivedCopy->inputUrl(), data.inputUrl());
        QCOMPARE(plugin.receivedCopy->inputMimetype(), data.inputMimetype());
        // Equality covers the properties alone, so path, type and images have comparisons of their
        // own.
        QVERIFY(*plugin.receivedCopy == data);
        QCOMPARE(plugin.receivedCopy->imageData(), data.imageData());
    }

    void unwrittenPropertiesAreNamed_data()
    {
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QList<int>>("given");
        QTest::addColumn<QList<int>>("unwritten");
        QTest::newRow("everything storable")
            << "audio/mpeg" << QList<int>{Property::Title, Property::Artist} << QList<int>{};
        // Of Title, Width, Width and Height the plug-in takes only Title; Width is then named once
        // although it was given twice.
        QTest::newRow("a width for an MP3, given twice")
            << "audio/mpeg" << QList<int>{Property::Title, Property::Width, Property::Width, Property::Height}
            << QList<int>{Property::Width, Property::Height};
        QTest::newRow("a type the writer does not serve")
            << "audio/flac" << QList<int>{Property::Title} << QList<int>{Property::Title};
    }

    void unwrittenPropertiesAreNamed()
    {
        QFETCH(QString, mimetype);
        QFETCH(QList<int>, given);
        QFETCH(QList<int>, unwritten);
        TitleWriter plugin;
        Writer writer = writerFor(&plugin, Writer::NotOwnedByWriter);
        WriteData data(QStringLiteral("/music/a"), mimetype);
        for (int property : qAsConst(given))
            data.add(Property::Property(property), QStringLiteral("x"));
        writer.write(data);
        QList<int> named;
        for (Property::Property property : writer.unwrittenProperties())
            named.append(property);
        QCOMPARE(named, unwritten);
        // Each write replaces what the one before left unwritten.
        writer.write(WriteData(QStringLiteral("/music/a"), mimetype));
        QVERIFY(writer.unwrittenProperties().isEmpty());
    }

    // An empty list is therefore no proof that everything was stored: Width is given here, and the
    // plug-in merely has no way to declare what it supports.
    void pluginsThatDoNotTellLeaveNothingUnwritten()
    {
        FakeWriter plugin;
        Writer writer = writerFor(&plugin, Writer::NotOwnedByWriter);
        WriteData data(QStringLiteral("/music/a.mp3"), QStringLiteral("audio/mpeg"));
        data.add(Property::Width, 100);
        writer.write(data);
        QVERIFY(writer.unwrittenProperties().isEmpty());
    }

    void writerWithoutPluginIsHarmless()
    {
        Writer writer;
        // Before any write the status is OK, so it says nothing about whether a plug-in is
        // present. The write below turns it into NotSupported.
        QVERIFY(writer.status().isOk());
        writer.write(WriteData(QStringLiteral("/a.mp3"), QStringLiteral("audio/mpeg")));
        QVERIFY(writer.mimetypes().isEmpty());
        QCOMPARE(writer.status().code(), WriteStatus::NotSupported);
    }

    void statusComesFromTheInterface()
    {
        ReportingWriter plugin;
        Writer writer = writerFor(&plugin, Writer::NotOwnedByWriter);
        const WriteData data(QStringLiteral("/music/a.mp3"), QStringLiteral("audio/mpeg"));
        plugin.next = WriteStatus(WriteStatus::NoSpace, QStringLiteral("disk full"));
        writer.write(data);
        QCOMPARE(plugin.reportedWrites, 1);
        QCOMPARE(plugin.plainWrites, 0);
        QCOMPARE(writer.status(), WriteStatus(WriteStatus::NoSpace, QStringLiteral("disk full")));
        QVERIFY(writer.status().isFailure());
        // A message supplied by the plug-in is what errorString() returns.
        QCOMPARE(writer.status().errorString(), QStringLiteral("disk full"));
        // Each write replaces the outcome of the one before.
        plugin.next = WriteStatus();
        writer.write(data);
        QVERIFY(writer.status().isOk());
    }

    void pluginWithoutTheInterfaceWritesWithUnknownOutcome()
    {
        FakeWriter plugin;
        Writer writer = writerFor(&plugin, Writer::NotOwnedByWriter);
        const WriteData data(QStringLiteral("/music/a.mp3"), QStringLiteral("audio/mpeg"));
        writer.write(data);
        QCOMPARE(plugin.received, &data);
        // Unknown is neither OK nor a failure, so callers must not read a false isOk() as a failed
        // write.
        QCOMPARE(writer.status().code(), WriteStatus::Unknown);
        QVERIFY(!writer.status().isOk());
        QVERIFY(!writer.status().isFailure());
    }

    void statusDescriptions_data()
    {
        QTest::addColumn<int>("code");
        // Relies on the codes from Unknown to Failed being consecutive. Ok must lie outside this
        // range, since each of these codes has to differ from a default status.
        for (int code = WriteStatus::Unknown; code <= WriteStatus::Failed; ++code)
            QTest::addRow("code %d", code) << code;
    }

    void statusDescriptions()
    {
        QFETCH(int, code);
        const WriteStatus status{WriteStatus::Code(code)};
        // A status with a code and no message still describes itself through errorString(), while
        // message() stays empty.
        QVERIFY(!status.errorString().isEmpty());
        QVERIFY(status.message().isEmpty());
        QVERIFY(WriteStatus().errorString().isEmpty());
        QVERIFY(status != WriteStatus());
    }

    void metaCast()
    {
        FakeWriter plugin;
        QObject plain;
        QCOMPARE(QByteArray(WriterPlugin::staticMetaObject.className()), QByteArrayLiteral("Velmora::WriterPlugin"));
        // Base class pointers can differ in address, so the expected pointer is converted to
        // WriterPlugin before it becomes void.
        QCOMPARE(plugin.qt_metacast("Velmora::WriterPlugin"), static_cast<void *>(static_cast<WriterPlugin *>(&plugin)));
        // The interface identifier has to lead to the same pointer as the class name, because
        // casts to an interface look it up by that string.
        QCOMPARE(plugin.qt_metacast("org.ox.velmora.WriterPlugin"), static_cast<void *>(static_cast<WriterPlugin *>(&plugin)));
        QCOMPARE(plugin.qt_metacast("QObject"), static_cast<void *>(static_cast<QObject *>(&plugin)));
        QCOMPARE(plugin.qt_metacast("Velmora::ExtractorPlugin"), nullptr);
        QCOMPARE(qobject_cast<WriterPlugin *>(&plain), nullptr);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include that follows
// is required because classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(WriterTest)

#include "writertest.moc"
