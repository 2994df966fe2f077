/*
 * Drives an Extractor with an in-process plug-in that writes its own object name as the title, so
 * the result shows whether a plug-in ran and which one. Lifetimes are watched through a QPointer
 * or a plug-in on the stack, and inner braces end an extractor before the checks on what it left
 * behind. Tests with a _data twin run once per row of that table. The rows vary ownership, the
 * kind of file behind the path, or the MIME types listed and asked for.
 */
#include <velmora/extraction.h>

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Velmora;

namespace
{
// Never opens the input path, so it can be given a pipe or a device without blocking. What a test
// finds in the result then depends on whether the extractor called it.
class FakePlugin : public ExtractorPlugin
{
    Q_OBJECT
public:
    // Passes a null parent, so no QObject tree deletes the plug-in; its end is left to the
    // extractor or to the test.
    explicit FakePlugin(const QStringList &types = {QStringLiteral("text/plain")})
        : ExtractorPlugin(nullptr)
        , m_types(types)
    {
    }
    QStringList mimetypes() const override
    {
        return m_types;
    }
    void extract(ExtractionResult *result) override
    {
        // The name is read at call time, so a test may set it after construction.
        result->add(Property::Title, objectName());
    }

private:
    QStringList m_types;
};
}

class ExtractorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The bool is both input and expected outcome: true leaves the extractor's default ownership
    // in place, false switches it off.
    void ownershipDecidesThePluginsEnd_data()
    {
        QTest::addColumn<bool>("keepOwnership");
        QTest::newRow("owned by the extractor") << true;
        QTest::newRow("not owned by the extractor") << false;
    }

    void ownershipDecidesThePluginsEnd()
    {
        QFETCH(bool, keepOwnership);
        auto *plugin = new FakePlugin;
        // Turns null when the object is destroyed, so it can still be asked about the plug-in once
        // the extractor is gone, when the raw pointer may dangle.
        QPointer<FakePlugin> watch(plugin);
        {
            Extractor extractor;
            QVERIFY(extractor.extractorProperties().isEmpty());
            extractor.setExtractorPlugin(plugin);
            // Called after setExtractorPlugin() here and before it in other tests: the switch has
            // to work in either order.
            if (!keepOwnership) {
                extractor.setAutoDeletePlugin(Extractor::NotOwnedByExtractor);
            }
        }
        // With true the extractor has deleted the plug-in, watch is null and the delete below does
        // nothing. With false the plug-in is still alive and that delete frees it.
        QCOMPARE(watch.isNull(), keepOwnership);
        delete watch.data();
    }

    void movedExtractorDeletesThePluginOnce()
    {
        auto *plugin = new FakePlugin;
        QPointer<FakePlugin> watch(plugin);
        {
            Extractor source;
            source.setExtractorPlugin(plugin);
            // The move has to leave source with nothing to delete. Both objects end at the closing
            // brace, destination first, as locals go in reverse order.
            Extractor destination(std::move(source));
            QCOMPARE(destination.mimetypes(), QStringList{QStringLiteral("text/plain")});
        } // destroying both must not delete twice (it would crash here)
        QVERIFY(watch.isNull());
    }

    void secondPluginReplacesTheFirstWithoutDeletingIt()
    {
        // On the stack, so a delete by the extractor would be an invalid free. Ownership stays at
        // its default on purpose: replacing a plug-in must not delete it even then.
        FakePlugin first;
        first.setObjectName(QStringLiteral("first"));
        // On the heap, because the extractor deletes the plug-in it holds when it ends.
        auto *second = new FakePlugin;
        second->setObjectName(QStringLiteral("second"));
        {
            Extractor extractor;
            extractor.setExtractorPlugin(&first);
            extractor.setExtractorPlugin(second);
            // No file is made for this path: one that names nothing still reaches the plug-in, as
            // a row of onlyRegularFilesReachThePlugin_data() expects.
            SimpleExtractionResult result(QStringLiteral("/f"));
            extractor.extract(&result);
            QCOMPARE(result.properties().value(Property::Title), QVariant(QStringLiteral("second")));
        }
        QCOMPARE(first.objectName(), QStringLiteral("first")); // still alive, not deleted
    }

    void metaDataIsStoredNotConsulted()
    {
        // Declared before the extractor, so it is destroyed after it and the extractor's pointer
        // stays valid.
        FakePlugin plugin;
        Extractor extractor;
        extractor.setAutoDeletePlugin(Extractor::NotOwnedByExtractor);
        // Names image/png while the plug-in names text/plain, so the answer of mimetypes() shows
        // which of the two was asked.
        const QVariantMap metaData{{QStringLiteral("MimeTypes"), QVariantMap{{QStringLiteral("image/png"), QVariantMap()}}}};
        extractor.setMetaData(metaData);
        extractor.setExtractorPlugin(&plugin);
        QCOMPARE(extractor.extractorProperties(), metaData);
        QCOMPARE(extractor.mimetypes(), QStringList{QStringLiteral("text/plain")});
    }

    // What no plug-in should open is kept from all of them here: a FIFO would block
    // a reader for ever, a device or directory never end or never parse. Only a
    // type that names such a kind of file (a folder's "inode/directory") brings
    // one of that kind to its plug-in.
    void onlyRegularFilesReachThePlugin_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<QStringList>("warnings"); // what the result tells the caller
        const QString text = QStringLiteral("text/plain");
        const QString folder = QStringLiteral("inode/directory");
        const QStringList none;
        const QStringList notRegular{QStringLiteral("Not a regular file")};
        QTest::newRow("a regular file") << QStringLiteral("file") << text << true << none;
        QTest::newRow("a symbolic link to a regular file") << QStringLiteral("link") << text << true << none;
        // Handed over and warned about at once: a missing file is reported, but the plug-in still
        // gets its turn.
        QTest::newRow("a path that names nothing, left to the plug-in")
            << QStringLiteral("missing") << text << true << QStringList{QStringLiteral("No such file")};
        QTest::newRow("a named pipe nobody writes to") << QStringLiteral("fifo") << text << false << notRegular;
        QTest::newRow("a directory") << QStringLiteral("directory") << text << false << notRegular;
        // An empty type names no kind of file, so it does not let a directory through.
        QTest::newRow("a directory without a type") << QStringLiteral("directory") << QString() << false << notRegular;
        QTest::newRow("a device") << QStringLiteral("device") << text << false << notRegular;
        QTest::newRow("a directory to a folder plug-in") << QStringLiteral("directory") << folder << true << none;
        // The type has to match the actual kind: inode/directory admits a directory, not whatever
        // else is no regular file.
        QTest::newRow("a named pipe posing as a folder") << QStringLiteral("fifo") << folder << false << notRegular;
        QTest::newRow("a device posing as a folder") << QStringLiteral("device") << folder << false << notRegular;
        QTest::newRow("a device to a plug-in of its kind")
            << QStringLiteral("device") << QStringLiteral("inode/chardevice") << true << none;
    }

    void onlyRegularFilesReachThePlugin()
    {
        QFETCH(QString, kind);
        QFETCH(QString, mimetype);
        QFETCH(bool, handedOver);
        QFETCH(QStringList, warnings);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Made for every row, since the link needs an existing target; the "file" row uses it
        // directly.
        const QString file = dir.filePath(QStringLiteral("file.txt"));
        QFile writer(file);
        QVERIFY(writer.open(QIODevice::WriteOnly) && writer.write("text") == 4);
        writer.close();
        // Nothing is created under this name yet. For "missing" no branch below matches, so the
        // path goes to the extractor as it is.
        QString path = dir.filePath(QStringLiteral("input.txt"));
        if (kind == QLatin1String("file")) {
            path = file;
        } else if (kind == QLatin1String("link")) {
            // The link takes the name input.txt and points at file.txt, so the kind has to be
            // judged by the target, not by the link itself.
            QVERIFY(QFile::link(file, path));
        } else if (kind == QLatin1String("fifo")) {
            // mkfifo() wants the name in the file system's encoding. No process opens the other
            // end, so opening the pipe for reading would block the test.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("directory")) {
            path = dir.path();
        } else if (kind == QLatin1String("device")) {
            // Reading it yields zero bytes without end, so a reader waiting for the end of the
            // file would not return.
            path = QStringLiteral("/dev/zero");
        }
        FakePlugin plugin;
        plugin.setObjectName(QStringLiteral("called"));
        Extractor extractor;
        extractor.setAutoDeletePlugin(Extractor::NotOwnedByExtractor);
        extractor.setExtractorPlugin(&plugin);
        SimpleExtractionResult result(path, mimetype);
        extractor.extract(&result);
        // The title is there exactly when the plug-in's extract() ran.
        QCOMPARE(result.properties().contains(Property::Title), handedOver);
        // Compares the whole list, so an accepted file must also bring no warning.
        QCOMPARE(result.warnings(), warnings);
    }

    void extractorWithoutPluginIsHarmless()
    {
        Extractor extractor;
        SimpleExtractionResult result(QStringLiteral("/f"));
        extractor.extract(&result);
        QVERIFY(extractor.mimetypes().isEmpty());
        QVERIFY(result.properties().isEmpty());
    }

    void interfaceIdentifierStaysTheSame()
    {
        // Plug-ins built against earlier headers carry this string; another one would orphan them all.
        QCOMPARE(QByteArray(qobject_interface_iid<ExtractorPlugin *>()),
                 QByteArrayLiteral("org.ox.velmora.ExtractorPlugin"));
        // Plug-ins name this macro in Q_PLUGIN_METADATA, while the check above reads the
        // identifier tied to the interface type for casts, so both are pinned.
        QCOMPARE(QByteArray(VELMORA_EXTRACTOR_PLUGIN_IID), QByteArrayLiteral("org.ox.velmora.ExtractorPlugin"));
    }

    void supportedMimeType_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("asked");
        // A null string stands for no match.
        QTest::addColumn<QString>("expected");
        const QString xml = QStringLiteral("application/xml");
        const QString svg = QStringLiteral("image/svg+xml");
        const QString plain = QStringLiteral("text/plain");
        const QString octet = QStringLiteral("application/octet-stream");
        QTest::newRow("listed type comes back unchanged") << QStringList{xml, svg} << svg << svg;
        // image/svg+xml descends from application/xml, which descends from text/plain. The nearer
        // one wins although text/plain comes first in the list.
        QTest::newRow("nearest listed ancestor") << QStringList{plain, xml} << svg << xml;
        QTest::newRow("farther ancestor when the nearer is not listed") << QStringList{plain} << svg << plain;
        QTest::newRow("octet-stream is not skipped here") << QStringList{octet} << QStringLiteral("image/png") << octet;
        QTest::newRow("comparison is case-sensitive") << QStringList{QStringLiteral("Image/PNG")} << QStringLiteral("image/png")
                                                     << QString();
        // A name the MIME database does not know has no implied application/octet-stream parent,
        // unlike image/png above, so listing that type does not help.
        QTest::newRow("unknown name has no ancestors") << QStringList{octet} << QStringLiteral("application/x-velmora-unknown")
                                                       << QString();
    }

    void supportedMimeType()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, asked);
        QFETCH(QString, expected);
        const FakePlugin plugin(listed);
        const QString found = plugin.getSupportedMimeType(asked);
        QCOMPARE(found, expected);
        // QString compares null and empty as equal, so the line above would accept an empty string
        // where a null one is expected.
        QCOMPARE(found.isNull(), expected.isNull());
    }
};

QTEST_GUILESS_MAIN(ExtractorTest)
#include "extractortest.moc"
