/*
 * Runs ExtractorCollection against real test libraries and helper directories, checking what it
 * finds, when it loads a library, in which order it returns extractors and what it logs.
 * Construction scans plug-ins first and external helpers second, and fetching by type then loads
 * what is still unloaded. Each test builds its own collection, with MessageCapture collecting the
 * log messages that many of the checks compare. Loaded libraries belong to the whole process,
 * however, so the order of the tests matters for the first one. The last test holds the separate
 * plug-in listing to the same rules.
 */
#include "messagecapture.h"

#include "pluginsupport/pluginlisting_p.h"

#include <velmora/extraction.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTest>

using namespace Velmora;

namespace
{
// The macros must expand to string literals, since the compiler joins adjacent literals into one
// path. This directory lies below the root that initMain() puts in QT_PLUGIN_PATH, so expected
// paths match only if the plug-ins are found through that root.
const QString pluginDir = QStringLiteral(VELMORA_TEST_EXTRACTOR_PLUGIN_PATH "/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR);
const QString externalDir = QStringLiteral(VELMORA_TEST_LIBEXEC_DIR "/" VELMORA_EXTERNAL_EXTRACTOR_SUBDIR);

// Debug streams print a QString in double quotes, and this builds the same form for expected
// messages. It escapes nothing, so it suits plain paths and names.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString pluginPath(const char *name)
{
    return pluginDir + QLatin1Char('/') + QLatin1String(name);
}

// Looks for the name among the files mapped into this process, as Linux lists them. It is a
// substring match, and an unreadable list also gives false; the checks that expect true would then
// fail.
bool isMapped(const char *libraryName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(libraryName);
}

// Names the test extractors by the types they declare.
QString tagOf(const Extractor *extractor)
{
    // Only the last declared type is looked at, so each test extractor must keep its
    // distinguishing type at the end of mimetypes(). With an empty list the index is -1, value()
    // returns an empty string and the tag becomes "unknown: ".
    const QString last = extractor->mimetypes().value(extractor->mimetypes().size() - 1);
    if (last == QLatin1String("text/x-velmora-alpha")) {
        return QStringLiteral("alpha");
    }
    if (last == QLatin1String("application/octet-stream")) {
        return QStringLiteral("beta");
    }
    if (last == QLatin1String("text/x-velmora-twice")) {
        return QStringLiteral("helper");
    }
    if (last == QLatin1String("text/x-velmora-list")) {
        return QStringLiteral("list");
    }
    return QStringLiteral("unknown: ") + extractor->mimetypes().join(QLatin1Char(','));
}

// Keeps order and repeats, so comparing tags also checks the sequence and any extractor returned
// twice.
QStringList tagsOf(const QList<Extractor *> &extractors)
{
    QStringList tags;
    for (const Extractor *extractor : extractors) {
        tags.append(tagOf(extractor));
    }
    return tags;
}
}

// Qt Test runs the private slots in the order they are declared, so a new test that fetches or
// loads alpha belongs below the first one.
class ExtractorCollectionTest : public QObject
{
    Q_OBJECT

public:
    // Before the application exists: ctest sets the same, this serves runs by hand.
    static void initMain()
    {
        // Qt reads this variable when it builds its list of library paths, so setting it
        // afterwards would change nothing. A value that is already set wins.
        if (!qEnvironmentVariableIsSet("QT_PLUGIN_PATH")) {
            qputenv("QT_PLUGIN_PATH", VELMORA_TEST_EXTRACTOR_PLUGIN_PATH);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Several tests compare debug messages, which a category filter could otherwise drop
        // before they are captured.
        QLoggingCategory::setFilterRules(QStringLiteral("ox.velmora.debug=true"));
    }

    // Runs first: no other test may have loaded the plug-in with metadata yet.
    void pluginWithMetaDataLoadsOnlyWhenFetched()
    {
        MessageCapture capture;
        ExtractorCollection collection;
        // The metadata already told the constructor which types alpha handles, so nothing has
        // needed the library itself. The fetch below is what maps it.
        QVERIFY(!isMapped("alphaextractor.so"));
        QVERIFY(isMapped("betaextractor.so")); // no metadata: loaded to learn its types

        const QList<Extractor *> found = collection.fetchExtractors(QStringLiteral("text/x-velmora-alpha"));
        QCOMPARE(tagsOf(found), QStringList{QStringLiteral("alpha")});
        QVERIFY(isMapped("alphaextractor.so"));
    }

    void constructionReportsWhatItFinds()
    {
        MessageCapture capture;
        ExtractorCollection collection;

        const QStringList debug = capture.velmora(QtDebugMsg);
        // The broken library and the one that is no extractor are reported like the others,
        // because metadata can be read without loading. Their failures show only when a test asks
        // for their extractors.
        for (const char *name : {"alphaextractor.so", "brokenextractor.so", "listextractor.so", "notanextractor.so"}) {
            QVERIFY2(debug.contains(QStringLiteral("Found plugin with metadata: ") + quoted(pluginPath(name))), name);
        }
        for (const char *name : {"betaextractor.so", "emptyextractor.so", "notaplugin.so"}) {
            QVERIFY2(debug.contains(QStringLiteral("Found plugin without metadata: ") + quoted(pluginPath(name))), name);
        }
        // Takes everything from the start of the helper search to the end, so the comparison also
        // proves that no plug-in message follows it and that nothing is logged after okhelper.
        const QStringList external = debug.mid(debug.indexOf(QStringLiteral("Searching for external extractors: ") + quoted(externalDir)));
        const QString adding = QStringLiteral("Adding plugin -  ") + quoted(externalDir) + QStringLiteral(" : ");
        QCOMPARE(external,
                 (QStringList{QStringLiteral("Searching for external extractors: ") + quoted(externalDir),
                              adding + quoted(QStringLiteral("badmanifest")),
                              QStringLiteral("Manifest does not seem to be a valid JSON Object"),
                              adding + quoted(QStringLiteral("nomanifest")),
                              quoted(externalDir + QStringLiteral("/nomanifest")) + QStringLiteral(" does not seem to contain a valid plugin"),
                              adding + quoted(QStringLiteral("okhelper"))}));

        // The text file named like a library fails at once and is left out; the plug-in
        // without types is left out silently.
        const QStringList warnings = capture.velmora(QtWarningMsg);
        // One bad file causes both warnings: the first names the path, the second gives the
        // reason. The second is checked only for its opening quote and the file name, not for its
        // exact wording.
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings.at(0), QStringLiteral("Could not create Extractor: ") + quoted(pluginPath("notaplugin.so")));
        QVERIFY2(warnings.at(1).startsWith(QLatin1Char('"')) && warnings.at(1).contains(QLatin1String("notaplugin.so")),
                 qPrintable(warnings.at(1)));
    }

    void fetchOrderAndFallback_data()
    {
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QStringList>("expected");
        const auto tags = [](std::initializer_list<const char *> names) {
            QStringList list;
            for (const char *name : names) {
                list.append(QLatin1String(name));
            }
            return list;
        };
        // Plug-ins are found as alpha, then beta, then the helper, and the fetch returns them in
        // reverse. The broken plug-in declares this type too, but drops out when it fails to load.
        QTest::newRow("helpers before plug-ins, later plug-ins first") << QStringLiteral("text/x-velmora-shared")
                                                                      << tags({"helper", "beta", "alpha"});
        // Repeats are not removed, so a caller looping over the result would run this helper
        // twice.
        QTest::newRow("a type a helper lists twice") << QStringLiteral("text/x-velmora-twice") << tags({"helper", "helper"});
        // No extractor declares svg itself; the lookup moves on to its ancestor application/xml,
        // which alpha declares.
        QTest::newRow("an xml extractor serves svg as an ancestor") << QStringLiteral("image/svg+xml") << tags({"alpha"});
        QTest::newRow("octet-stream asked for directly") << QStringLiteral("application/octet-stream") << tags({"beta"});
        // Every binary type descends from octet-stream, so accepting it as a fallback would hand
        // beta each image or archive that nobody else handles.
        QTest::newRow("octet-stream is never the fallback") << QStringLiteral("image/png") << QStringList();
        // text/xml is an alias of application/xml. Only the ancestors of that type are tried, not
        // the type itself, so alpha is not found although it declares application/xml.
        QTest::newRow("an alias falls back to the ancestors of its type only") << QStringLiteral("text/xml") << QStringList();
        QTest::newRow("lookups are case-sensitive") << QStringLiteral("TEXT/X-VELMORA-ALPHA") << QStringList();
        // This plug-in is still loaded by allExtractors(); it just cannot be reached through a
        // type.
        QTest::newRow("types given as a metadata list are never indexed") << QStringLiteral("text/x-velmora-list") << QStringList();
        QTest::newRow("a name the database does not know") << QStringLiteral("application/x-velmora-nothing") << QStringList();
    }

    void fetchOrderAndFallback()
    {
        QFETCH(QString, mimetype);
        QFETCH(QStringList, expected);
        MessageCapture capture; // keeps the loading warnings of the broken plug-in out of the log
        const ExtractorCollection collection;
        QCOMPARE(tagsOf(collection.fetchExtractors(mimetype)), expected);
    }

    void fallbackIsLogged()
    {
        MessageCapture construction; // the construction's own messages are checked elsewhere
        const ExtractorCollection collection;
        // Started after construction so that it holds the messages of the fetch alone, which lets
        // the whole list be compared.
        MessageCapture capture;
        QCOMPARE(collection.fetchExtractors(QStringLiteral("image/svg+xml")).size(), 1);
        QCOMPARE(capture.velmora(QtDebugMsg),
                 (QStringList{QStringLiteral("No extractor for \"image/svg+xml\""),
                              QStringLiteral("Fetching extractors for \"application/xml\""),
                              QStringLiteral("Using inherited mimetype \"application/xml\" for \"image/svg+xml\"")}));
    }

    void pluginThatFailsToLoadLeavesTheIndex()
    {
        MessageCapture construction; // the construction's own messages are checked elsewhere
        ExtractorCollection collection;
        MessageCapture capture;

        // Asking for the shared type makes the collection try the broken plug-in as well. Its
        // failure costs only its own entry: the other three are still returned.
        QCOMPARE(tagsOf(collection.fetchExtractors(QStringLiteral("text/x-velmora-shared"))),
                 (QStringList{QStringLiteral("helper"), QStringLiteral("beta"), QStringLiteral("alpha")}));
        QStringList warnings = capture.velmora(QtWarningMsg);
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings.at(0), QStringLiteral("Could not create Extractor: ") + quoted(pluginPath("brokenextractor.so")));
        // The reason names the symbol that could not be resolved, which shows that loading failed
        // and not the search for the file.
        QVERIFY2(warnings.at(1).contains(QLatin1String("velmora_test_symbol_defined_nowhere")), qPrintable(warnings.at(1)));

        // Gone from every type it declared: no second attempt, no second warning.
        MessageCapture later;
        // A different type is asked for here, so the failure under the shared type must have
        // removed the plug-in everywhere. Since fetchExtractors() can be called on a const
        // collection, const does not mean that the index stays unchanged.
        QVERIFY(collection.fetchExtractors(QStringLiteral("text/x-velmora-broken")).isEmpty());
        QVERIFY(later.velmora(QtWarningMsg).isEmpty());
        QCOMPARE(later.velmora(QtDebugMsg), QStringList{QStringLiteral("No extractor for \"text/x-velmora-broken\"")});
    }

    void allExtractorsRetriesFailedPlugins()
    {
        MessageCapture capture;
        ExtractorCollection collection;
        for (int round = 0; round < 2; ++round) {
            // The capture keeps growing, so each round looks only at what came after this mark.
            // Construction leaves 2 warnings and a round adds 3, so the mark is 2 and then 5.
            const int before = capture.velmora(QtWarningMsg).size();
            // All extractors come in the order they were found, helpers last, which is the reverse
            // of a fetch by type.
            QCOMPARE(tagsOf(collection.allExtractors()),
                     (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("list"), QStringLiteral("helper")}));
            const QStringList warnings = capture.velmora(QtWarningMsg).mid(before);
            // The broken plug-in gives two warnings, path and reason, and the one that is no
            // extractor gives the third. Unlike a fetch by type, this call tries both again in the
            // second round.
            QCOMPARE(warnings.size(), 3);
            QCOMPARE(warnings.at(0), QStringLiteral("Could not create Extractor: ") + quoted(pluginPath("brokenextractor.so")));
            QCOMPARE(warnings.at(2), QStringLiteral("Could not convert to ExtractorPlugin: ") + quoted(pluginPath("notanextractor.so")));
        }
    }

    void rootObjectThatIsNoExtractorIsRefused()
    {
        MessageCapture construction; // the construction's own messages are checked elsewhere
        const ExtractorCollection collection;
        MessageCapture capture;
        QVERIFY(collection.fetchExtractors(QStringLiteral("text/x-velmora-notextractor")).isEmpty());
        // The library loads without trouble and only its root object has the wrong type, so there
        // is one warning and no loader's reason after it.
        QCOMPARE(capture.velmora(QtWarningMsg),
                 QStringList{QStringLiteral("Could not convert to ExtractorPlugin: ") + quoted(pluginPath("notanextractor.so"))});
    }

    void fetchedExtractorsFillOneResult()
    {
        MessageCapture capture;
        const ExtractorCollection collection;
        // The file need not exist: these extractors report fixed values or the path they were
        // given.
        SimpleExtractionResult result(QStringLiteral("/no/such/file.velmora"), QStringLiteral("text/x-velmora-shared"));
        for (Extractor *extractor : collection.fetchExtractors(result.inputMimetype())) {
            extractor->extract(&result);
        }
        // The run order is helper, beta, alpha. Title values read back newest first, so the
        // helper's, which is the input path, comes last, while types and text below keep the run
        // order.
        QCOMPARE(result.properties().values(Property::Title),
                 (QVariantList{QStringLiteral("alpha"), QStringLiteral("beta"), result.inputUrl()}));
        QCOMPARE(result.types(), (QList<Type::Type>{Type::Audio, Type::Document, Type::Document}));
        QCOMPARE(result.text(), QStringLiteral("helper text beta alpha "));
        // Each plug-in replaced the images; the last one run wins.
        QCOMPARE(result.imageData().value(EmbeddedImageData::FrontCover), QByteArray("alpha"));
    }

    // "velmora plugins" lists what the collection would consider, by the collection's rules:
    // types from the metadata object itself, helpers only with a manifest that names types.
    void listingFollowsTheCollection()
    {
        MessageCapture capture;
        QStringList libraries;
        QStringList helpers;
        // listPlugins() takes no collection and gathers its entries on its own, so its rules could
        // drift from the collection's without this test. Kinds other than the two handled here are
        // passed over.
        for (const PluginListing &plugin : listPlugins()) {
            if (plugin.kind == PluginListing::Kind::Extractor) {
                libraries.append(plugin.origin);
                if (plugin.origin == pluginPath("alphaextractor.so")) {
                    // These are the types as the metadata gives them. The loaded extractor ends
                    // its own list with the alpha type, which tagOf() relies on, so the two orders
                    // must not be confused.
                    QCOMPARE(plugin.mimetypes,
                             (QStringList{QStringLiteral("application/xml"), QStringLiteral("text/x-velmora-alpha"),
                                          QStringLiteral("text/x-velmora-shared")}));
                } else if (plugin.origin == pluginPath("betaextractor.so")) {
                    QVERIFY(plugin.mimetypes.isEmpty()); // no metadata: nothing is loaded to learn them
                }
            } else if (plugin.kind == PluginListing::Kind::ExternalExtractor) {
                helpers.append(plugin.origin);
            }
        }
        QVERIFY2(libraries.contains(pluginPath("alphaextractor.so")), qPrintable(libraries.join(QLatin1Char(' '))));
        QVERIFY2(libraries.contains(pluginPath("betaextractor.so")), qPrintable(libraries.join(QLatin1Char(' '))));
        // An exact comparison: badmanifest and nomanifest must be missing. The origin is the file
        // inside the helper's directory, not the directory.
        QCOMPARE(helpers, QStringList{externalDir + QStringLiteral("/okhelper/velmora-okhelper")});
    }
};

// The generated main() calls initMain() before it creates the application object, which is what
// lets the plug-in path take effect.
QTEST_GUILESS_MAIN(ExtractorCollectionTest)
#include "extractorcollectiontest.moc"
