/*
 * Checks which libraries PluginMetaDataFinder::findPlugins() lists, in what order, and what
 * metadata the records carry. The search roots are process-wide state: the tests that search set
 * them first with setLibraryPaths(), while main() makes one early search through QT_PLUGIN_PATH
 * and hands its result to the test object. Where a test needs other contents, it copies built
 * libraries into temporary roots, often under new names. The copies are told apart by their
 * MimeTypes entry, an object in alphaextractor.so and an array in listextractor.so.
 */
#include "common/pluginmetadatafinder_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;

namespace
{
// Relative to a search root: the finder looks in root/relativeDir for each root.
const QString relativeDir = QStringLiteral(VELMORA_EXTRACTOR_PLUGIN_SUBDIR);

// Keeps the order of the records but drops their directories, so a comparison checks the sequence
// without depending on where the build or a temporary directory lies.
QStringList fileNames(const QVector<PluginMetaData> &records)
{
    QStringList names;
    for (const PluginMetaData &record : records) {
        names.append(QFileInfo(record.fileName()).fileName());
    }
    return names;
}

QString builtPlugin(const QString &name)
{
    return QStringLiteral(VELMORA_TEST_EXTRACTOR_PLUGIN_PATH "/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR "/") + name;
}

// Rebuilds the layout the finder expects, so baseDir itself can serve as a library path. Gives
// false if the target file exists, because QFile::copy() does not overwrite; a test that replaces
// a copy has to remove it first.
bool copyPlugin(const QString &name, const QString &baseDir, const QString &asName = QString())
{
    const QString target = baseDir + QLatin1Char('/') + relativeDir;
    // mkpath() also succeeds when the directory is already there, so several copies can go into
    // one baseDir.
    return QDir().mkpath(target) && QFile::copy(builtPlugin(name), target + QLatin1Char('/') + (asName.isEmpty() ? name : asName));
}
}

class PluginMetaDataFinderTest : public QObject
{
    Q_OBJECT
public:
    explicit PluginMetaDataFinderTest(const QStringList &foundWithoutApplication)
        : m_foundWithoutApplication(foundWithoutApplication)
    {
    }

private Q_SLOTS:
    void worksWithoutAnApplicationObject()
    {
        // main() searched QT_PLUGIN_PATH (the built test plug-ins) before creating the application.
        QCOMPARE(m_foundWithoutApplication,
                 (QStringList{QStringLiteral("alphaextractor.so"), QStringLiteral("brokenextractor.so"),
                              QStringLiteral("listextractor.so"), QStringLiteral("notanextractor.so")}));
    }

    void recordsCarryAbsolutePathAndMetaData()
    {
        // Replaces the whole list of roots, so Qt's own plug-in directory plays no part in the
        // result.
        QCoreApplication::setLibraryPaths({QStringLiteral(VELMORA_TEST_EXTRACTOR_PLUGIN_PATH)});
        const QVector<PluginMetaData> records = PluginMetaDataFinder::findPlugins(relativeDir);
        QVERIFY(!records.isEmpty());
        // Records come in name order, which puts alphaextractor.so first. The check above matters
        // because first() must not be called on an empty vector.
        const PluginMetaData alpha = records.first();
        QCOMPARE(alpha.fileName(), QFileInfo(builtPlugin(QStringLiteral("alphaextractor.so"))).absoluteFilePath());
        // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever the
        // order in the plug-in's metadata.
        QCOMPARE(alpha.rawData().value(QLatin1String("MimeTypes")).toObject().keys(),
                 (QStringList{QStringLiteral("application/xml"), QStringLiteral("text/x-velmora-alpha"),
                              QStringLiteral("text/x-velmora-shared")}));
        // Inspecting is not loading.
        QFile maps(QStringLiteral("/proc/self/maps"));
        // The kernel lists the files mapped into this process here, so a library still loaded
        // would show up by its path.
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("alphaextractor.so"));
    }

    void optionKeepsLibrariesWithoutMetaData()
    {
        QCoreApplication::setLibraryPaths({QStringLiteral(VELMORA_TEST_EXTRACTOR_PLUGIN_PATH)});
        // The option adds betaextractor.so, emptyextractor.so and notaplugin.so to the four names
        // that the search without it gives in main().
        const QVector<PluginMetaData> records =
            PluginMetaDataFinder::findPlugins(relativeDir, {}, PluginMetaDataFinder::AllowEmptyMetaData);
        // Name order; the README is no library; the text file named like one is kept for the loader to refuse.
        QCOMPARE(fileNames(records),
                 (QStringList{QStringLiteral("alphaextractor.so"), QStringLiteral("betaextractor.so"), QStringLiteral("brokenextractor.so"),
                              QStringLiteral("emptyextractor.so"), QStringLiteral("listextractor.so"),
                              QStringLiteral("notanextractor.so"), QStringLiteral("notaplugin.so")}));
        // Index 1 is betaextractor.so, one of those kept only through the option.
        QVERIFY(records.at(1).rawData().isEmpty());
    }

    void earlierDirectoriesHideLaterFilesOfTheSameName()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        // Both roots get a zeta.so with different contents, so the kind of MimeTypes tells which
        // one was kept: an array from first, an object from second. omega.so exists in second
        // alone and must not be hidden.
        QVERIFY(copyPlugin(QStringLiteral("listextractor.so"), first.path(), QStringLiteral("zeta.so")));
        QVERIFY(copyPlugin(QStringLiteral("alphaextractor.so"), second.path(), QStringLiteral("zeta.so")));
        QVERIFY(copyPlugin(QStringLiteral("alphaextractor.so"), second.path(), QStringLiteral("omega.so")));
        // The root that does not exist stands in the middle, so the search has to pass over it to
        // reach second.
        QCoreApplication::setLibraryPaths({first.path(), QStringLiteral("/nonexistent/velmora"), second.path()});

        const QVector<PluginMetaData> records = PluginMetaDataFinder::findPlugins(relativeDir);
        // Directory order first, then name order within a directory.
        QCOMPARE(fileNames(records), (QStringList{QStringLiteral("zeta.so"), QStringLiteral("omega.so")}));
        QCOMPARE(records.at(0).fileName(), first.path() + QStringLiteral("/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR "/zeta.so"));
        QVERIFY(records.at(0).rawData().value(QLatin1String("MimeTypes")).isArray());
    }

    // A file's metadata is read once in the process, yet every call lists the
    // directories anew and reads again a file replaced or rewritten since.
    void changesOnDiskAreSeenByTheNextCall()
    {
        QTemporaryDir base;
        QCoreApplication::setLibraryPaths({base.path()});
        const QString dir = base.path() + QLatin1Char('/') + relativeDir + QLatin1Char('/');
        // Searches anew on each call. value(0) gives a default-constructed record when nothing is
        // found, where at(0) would be out of range.
        const auto mimeTypesOfFirst = [] {
            return PluginMetaDataFinder::findPlugins(relativeDir).value(0).rawData().value(QLatin1String("MimeTypes"));
        };
        QVERIFY(copyPlugin(QStringLiteral("alphaextractor.so"), base.path(), QStringLiteral("zeta.so")));
        QVERIFY(mimeTypesOfFirst().isObject());

        // A file added after the first search has to appear, and omega.so sorts before zeta.so.
        QVERIFY(copyPlugin(QStringLiteral("listextractor.so"), base.path(), QStringLiteral("omega.so")));
        QCOMPARE(fileNames(PluginMetaDataFinder::findPlugins(relativeDir)),
                 (QStringList{QStringLiteral("omega.so"), QStringLiteral("zeta.so")}));
        // Makes zeta.so the first record again, the one mimeTypesOfFirst() looks at.
        QVERIFY(QFile::remove(dir + QStringLiteral("omega.so")));

        // Replaced by another library of the same name: a new file.
        QVERIFY(QFile::remove(dir + QStringLiteral("zeta.so")));
        QVERIFY(copyPlugin(QStringLiteral("listextractor.so"), base.path(), QStringLiteral("zeta.so")));
        // The change from object to array shows that the metadata of the old zeta.so was not
        // reused.
        QVERIFY(mimeTypesOfFirst().isArray());

        // Rewritten in place: the same file, other bytes.
        QFile alpha(builtPlugin(QStringLiteral("alphaextractor.so")));
        QVERIFY(alpha.open(QIODevice::ReadOnly));
        QFile zeta(dir + QStringLiteral("zeta.so"));
        // Truncating keeps the file and its inode and changes only the contents, unlike the
        // removal and copy above. Recognising a file by its identity alone would miss this.
        QVERIFY(zeta.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(zeta.write(alpha.readAll()) > 0);
        // Writes out what QFile still buffers; without it the next search could read an incomplete
        // library.
        zeta.close();
        QVERIFY(mimeTypesOfFirst().isObject());
        QCOMPARE(fileNames(PluginMetaDataFinder::findPlugins(relativeDir)), QStringList{QStringLiteral("zeta.so")});
    }

    void filterSelectsRecords()
    {
        QCoreApplication::setLibraryPaths({QStringLiteral(VELMORA_TEST_EXTRACTOR_PLUGIN_PATH)});
        // The filter gets a record whose metadata can already be read, and true keeps it. Of the
        // four libraries an unfiltered search gives, only listextractor.so has an array here.
        const auto onlyLists = [](const PluginMetaData &record) {
            return record.rawData().value(QLatin1String("MimeTypes")).isArray();
        };
        QCOMPARE(fileNames(PluginMetaDataFinder::findPlugins(relativeDir, onlyLists)), QStringList{QStringLiteral("listextractor.so")});
    }

private:
    QStringList m_foundWithoutApplication;
};

int main(int argc, char **argv)
{
    // ctest sets the same; this serves runs by hand.
    if (!qEnvironmentVariableIsSet("QT_PLUGIN_PATH")) {
        // Has to come before the first search, which has no setLibraryPaths() call to give it a
        // root. A value already in the environment is left as it is.
        qputenv("QT_PLUGIN_PATH", VELMORA_TEST_EXTRACTOR_PLUGIN_PATH);
    }
    // Before any QCoreApplication exists, as a library used early in main() would be.
    const QStringList early = fileNames(PluginMetaDataFinder::findPlugins(relativeDir));
    QCoreApplication app(argc, argv);
    PluginMetaDataFinderTest test(early);
    return QTest::qExec(&test, argc, argv);
}

#include "pluginmetadatafindertest.moc"
