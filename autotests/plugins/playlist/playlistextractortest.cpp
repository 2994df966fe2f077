/*
 * Runs one playlist extractor plug-in over M3U, PLS and XSPF files and compares the reported
 * properties, text and warnings with expected values. The plug-in is loaded once before the first
 * test, and the tests then call it through the inherited extract(). Tables pair fixture names with
 * expected values, while damaged and oversized inputs are generated in code. The checks shared
 * with other plug-in tests return an empty string on success, otherwise the failure message to
 * print.
 */
#include "exacttypetest.h"
#include "plugintest.h"

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// Any other suffix counts as M3U, which covers both .m3u and .m3u8; a fixture of a further format
// needs its own branch here.
QString mimeTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".pls"))) {
        return QStringLiteral("audio/x-scpls");
    }
    if (name.endsWith(QLatin1String(".xspf"))) {
        return QStringLiteral("application/xspf+xml");
    }
    return QStringLiteral("audio/x-mpegurl");
}

const ExtractionResult::Flags Everything = ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText;
}

// QObject has to stay the first base, as moc requires.
class PlaylistExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private Q_SLOTS:
    // extract() dereferences the loaded plug-in unchecked, so a failure here has to stop the run;
    // Qt Test then skips the test functions.
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("M3U: playlist name", "road.m3u8", Property::Title, QStringLiteral("Road trip"));
        // An invalid QVariant means that no value at all may be reported, so an empty string would
        // fail this row.
        row("M3U: no creator", "road.m3u8", Property::Author, QVariant());
        row("plain M3U: no title", "latin1.m3u", Property::Title, QVariant());
        row("PLS: no title of its own", "radio.pls", Property::Title, QVariant());
        row("XSPF: title", "party.xspf", Property::Title, QStringLiteral("Garden party"));
        row("XSPF: creator, not a track's", "party.xspf", Property::Author, QStringLiteral("Mara"));
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = extract(fixture(file), mimeTypeOf(file), Everything);
        verifyPropertyRow(result.properties());
        // A mismatch in verifyPropertyRow() returns only from that helper, so the warnings are
        // still checked.
        QCOMPARE(checkWarnings(result, 0), QString());
    }

    // The entries, in playlist order: the title where there is one, then the location.
    void testEntries_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("extended M3U") << "road.m3u8"
                                      << QStringLiteral("Ana Lúcia - Estrada\nmusic/estrada.flac\nRadio Norte\n"
                                                        "http://radio.example.org/stream\nmusic/untitled.ogg\n");
        QTest::newRow("Latin-1 M3U, comment left out")
            << "latin1.m3u" << QStringLiteral("música/canção.mp3\nmúsica/fado.mp3\n");
        QTest::newRow("PLS in the order of its numbers")
            << "radio.pls"
            << QStringLiteral("Morning\n/home/user/morning.mp3\nJazz live\nhttp://jazz.example.org/live\n");
        QTest::newRow("XSPF, a track without title")
            << "party.xspf" << QStringLiteral("Sunny afternoon\nfile:///music/sunny.flac\nfile:///music/rain.ogg\n");
    }

    void testEntries()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        const SimpleExtractionResult result =
            extract(fixture(file), mimeTypeOf(file), ExtractionResult::ExtractPlainText);
        // Trimming forgives line breaks at either end, but those between entries must match.
        QCOMPARE(result.text().trimmed(), text.trimmed());
        // Only plain text was requested, so even a playlist that has a title must report no
        // properties.
        QVERIFY(result.properties().isEmpty());
    }

    void testUnreadable_data()
    {
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("M3U: noise") << "audio/x-mpegurl" << QByteArray("\x01\x02", 2) + garbage(2048);
        QTest::newRow("PLS: no playlist section") << "audio/x-scpls" << QByteArray("[other]\nFile1=a.mp3\n");
        QTest::newRow("XSPF: another XML vocabulary")
            << "application/xspf+xml" << QByteArray("<playlist xmlns=\"urn:other\"><title>x</title></playlist>");
        QTest::newRow("XSPF: not XML") << "application/xspf+xml" << garbage(512);
    }

    void testUnreadable()
    {
        QFETCH(QString, mimetype);
        QFETCH(QByteArray, data);
        // The body runs in a forked child, so its verdict has to travel back as a string and be
        // verified in the parent.
        const QString failure = runBoundedOn(QStringLiteral("bad"), data, [&](const QString &path) {
            return checkUnreadable(extract(path, mimetype, Everything));
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void testTextIsCapped()
    {
        // Each line is 1005 bytes, so 9216 of them make 9,262,080 bytes, more than the 8,388,609
        // characters accepted below; the lower bound rules out passing with little or no text.
        const ScratchFile file(QStringLiteral("long.m3u"), repeated(QByteArray(1000, 'a') + ".mp3\n", 9 * 1024));
        QVERIFY(file.isValid());
        const SimpleExtractionResult result =
            extract(file.path(), QStringLiteral("audio/x-mpegurl"), ExtractionResult::ExtractPlainText);
        QVERIFY(result.text().size() >= 1024 * 1024);
        QVERIFY(result.text().size() <= 8 * 1024 * 1024 + 1);
    }

    // M3U is a text/plain subtype: the collection hands it to this plug-in, not to the plain-text one.
    void testCollectionPrefersTheExactType()
    {
        const QString failure = checkServedByItsOwnPlugin(fixture(QStringLiteral("road.m3u8")),
                                                          QStringLiteral("audio/x-mpegurl"), Property::Title);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(PlaylistExtractorTest)
#include "playlistextractortest.moc"
