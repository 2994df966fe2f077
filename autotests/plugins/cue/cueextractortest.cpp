// The cue sheet helper as a user meets it: a collection of the build tree picks
// it by the files' strict MIME type and runs it long-lived, each file handed
// over as a descriptor.

#include "exacttypetest.h"
#include "plugintest.h"

#include <velmora/mimeutils.h>

#include <QMimeDatabase>

using namespace Velmora;
using namespace PluginTest;

namespace
{
const QString Cue = QStringLiteral("application/x-cue");
}

class CueExtractorTest : public QObject, private CollectedExtractor
{
    Q_OBJECT

    QTemporaryDir m_dir;

    SimpleExtractionResult read(const QString &path,
                                ExtractionResult::Flags flags = ExtractionResult::ExtractEverything)
    {
        return extract(path, Cue, flags);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCOMPARE(strictMimeType(fixture(QStringLiteral("album.cue"))), Cue);
    }

    // A cue sheet is text too: its own reader serves it, not the plain-text one.
    void testServedByItsOwnReader()
    {
        QCOMPARE(checkServedByItsOwnPlugin(fixture(QStringLiteral("album.cue")), Cue, Property::Title), QString());
    }

    void testProperties_data()
    {
        addPropertyColumns();
        addPropertyRow("the disc's title", "album.cue", Property::Title, QStringLiteral("Songs of the Tide"));
        addPropertyRow("the disc's title is the album's", "album.cue", Property::Album,
                       QStringLiteral("Songs of the Tide"));
        addPropertyRow("the disc's performer, not a track's", "album.cue", Property::Performer,
                       QStringLiteral("The Harbour Band"));
        addPropertyRow("songwriter as composer", "album.cue", Property::Composer, QStringLiteral("Ada Quill"));
        addPropertyRow("REM GENRE", "album.cue", Property::Genre, QStringLiteral("Folk"));
        addPropertyRow("REM DATE as year", "album.cue", Property::ReleaseYear, 2019);
        addPropertyRow("Latin-1 title", "latin1.cue", Property::Title, QStringLiteral("Caf\u00e9 Lieder"));
        addPropertyRow("Latin-1 performer", "latin1.cue", Property::Performer,
                       QStringLiteral("Chor\u00e4le M\u00fcller"));
        addPropertyRow("UTF-16 title", "utf16.cue", Property::Title, QStringLiteral("Nocturnes \u2014 Live"));
        addPropertyRow("a sheet without text has no title", "bare.cue", Property::Title, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = read(fixture(file));
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        verifyPropertyRow(helperValues(result.properties()));
    }

    // One line per track, its performer beside its title when it names one.
    void testTracksAsText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");

        QTest::newRow("tracks") << "album.cue" << int(ExtractionResult::ExtractEverything)
                                << QStringLiteral("Low Water - The Harbour Band\nFlood - Ben Tern\nSlack Tide");
        QTest::newRow("Latin-1 track title")
            << "latin1.cue" << int(ExtractionResult::ExtractEverything) << QStringLiteral("\u00c9t\u00e9");
        QTest::newRow("no text unless asked for") << "album.cue" << int(ExtractionResult::ExtractMetaData) << QString();
        QTest::newRow("tracks without titles") << "bare.cue" << int(ExtractionResult::ExtractEverything) << QString();
    }

    void testTracksAsText()
    {
        QFETCH(QString, file);
        QFETCH(int, flags);
        QFETCH(QString, text);
        const SimpleExtractionResult result = read(fixture(file), ExtractionResult::Flags(flags));
        QCOMPARE(result.text().trimmed(), text);
    }

    // A file of the type that libcue cannot parse is warned about, never an empty record.
    void testUnreadableIsWarnedAbout_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("written"); // when not empty, the file's bytes

        QTest::newRow("prose") << fixture(QStringLiteral("noise.cue")) << QByteArray();
        QTest::newRow("binary data after a title") << fixture(QStringLiteral("binary.cue")) << QByteArray();
        // Each unexpected character makes libcue print a line: 900 KiB of them
        // would fill any pipe the helper's standard error goes to.
        QTest::newRow("900 KiB of characters the scanner does not expect")
            << m_dir.filePath(QStringLiteral("symbols.cue")) << QByteArray(900 * 1024, '%');
        QTest::newRow("larger than any cue sheet")
            << m_dir.filePath(QStringLiteral("large.cue")) << repeated("REM COMMENT \"padding\"\n", 60000);
    }

    void testUnreadableIsWarnedAbout()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, written);
        if (!written.isEmpty()) {
            QVERIFY(writeFile(path, written));
        }
        const SimpleExtractionResult result = read(path);
        QVERIFY(!result.warnings().isEmpty());
        QCOMPARE(checkNothing(result), QString());
    }
};

QTEST_GUILESS_MAIN(CueExtractorTest)

#include "cueextractortest.moc"
