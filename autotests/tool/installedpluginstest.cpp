// The library as an application links it, with the shipped plug-ins installed
// where it was configured to look and no environment variable to help.
#include <velmora/extraction.h>

#include <QFile>
#include <QTest>

using namespace Velmora;

namespace
{
// Looks for a piece of a path in the list of files mapped into this very process, which on Linux
// is how a loaded plug-in or library shows. If the list cannot be opened the answer is false, the
// same as for a library that is not loaded.
bool isMapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}
}

class InstalledPluginsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test runs the slots in the order declared here, all in one process. This one has to stay
    // ahead of the others that fetch: a plug-in they had loaded could still be mapped and fail its
    // checks for absence.
    void fetchLoadsOnlyWhatIsAsked();
    void jpegLoadsNoHeifLibrary();
    void everyKindIsServed_data();
    void everyKindIsServed();
};

void InstalledPluginsTest::initTestCase()
{
    // Cleared before the first collection is made, so that a directory named in the caller's
    // environment does not supply the plug-ins.
    qunsetenv("QT_PLUGIN_PATH");
}

void InstalledPluginsTest::fetchLoadsOnlyWhatIsAsked()
{
    const ExtractorCollection collection;
    // Making a collection must not load a plug-in yet. The preprocessor joins the literals into
    // one path piece, and its closing slash makes it match any file in the plug-in directory.
    QVERIFY(!isMapped("/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR "/"));
    const QList<Extractor *> extractors = collection.fetchExtractors(QStringLiteral("audio/flac"));
    QCOMPARE(extractors.size(), 1);
    QVERIFY(isMapped("/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR "/audio.so"));
    QVERIFY(!isMapped("/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR "/imageextractor.so"));
    QVERIFY(!isMapped("/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR "/plaintextextractor.so"));
}

// Runs before everyKindIsServed may load the HEIF plug-in into this process.
void InstalledPluginsTest::jpegLoadsNoHeifLibrary()
{
    const ExtractorCollection collection;
    SimpleExtractionResult result(QStringLiteral(VELMORA_DATA_DIR "/image/photo.jpg"), QStringLiteral("image/jpeg"),
                                  ExtractionResult::ExtractMetaData);
    const QList<Extractor *> extractors = collection.fetchExtractors(QStringLiteral("image/jpeg"));
    QCOMPARE(extractors.size(), 1);
    extractors.first()->extract(&result);
    // This positive check gives the negative ones below their meaning: it shows that the list was
    // readable and the plug-in path is spelled as expected.
    QVERIFY(isMapped("/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR "/imageextractor.so"));
    QVERIFY(!isMapped("/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR "/heifextractor.so"));
    // The search is for a substring, so a versioned name such as libheif.so.1 is found too.
    QVERIFY(!isMapped("/libheif.so"));
    QVERIFY(!isMapped("/libde265.so"));
}

void InstalledPluginsTest::everyKindIsServed_data()
{
    // Each row below fills the columns in the order they are added. The enums travel as int and
    // are cast back in everyKindIsServed().
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("mimetype");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("property");
    QTest::addColumn<QVariant>("value");
    const QString data = QStringLiteral(VELMORA_DATA_DIR "/");
    QTest::newRow("MP3") << data + "audio/tagged.mp3" << "audio/mpeg" << int(Type::Audio) << int(Property::Title) << QVariant(QStringLiteral("Test Tone"));
    QTest::newRow("JPEG") << data + "image/photo.jpg" << "image/jpeg" << int(Type::Image) << int(Property::PhotoExposureTime) << QVariant(0.004);
#ifdef VELMORA_HAVE_HEIF_EXTRACTOR
    QTest::newRow("HEIC through libheif") << data + "image/photo.heic" << "image/heif" << int(Type::Image) << int(Property::Model) << QVariant(QStringLiteral("HF-2"));
#endif
    // The MIME type is handed to the extractors, not detected from the file, so a .txt file can
    // stand in for C source.
    QTest::newRow("C source, reached through text/plain") << data + "text/utf8.txt" << "text/x-csrc" << int(Type::Text) << int(Property::LineCount) << QVariant(4);
    QTest::newRow("PO") << data + "po/de.po" << "text/x-gettext-translation" << int(Type::Text) << int(Property::TranslationUnitsTotal) << QVariant(5);
    QTest::newRow("MP4 through the helper") << data + "video/sample.mp4" << "video/mp4" << int(Type::Video) << int(Property::Width) << QVariant(64.0);
    QTest::newRow("PDF through the helper") << data + "pdf/doc.pdf" << "application/pdf" << int(Type::Document) << int(Property::PageCount) << QVariant(4.0);
}

void InstalledPluginsTest::everyKindIsServed()
{
    QFETCH(QString, file);
    QFETCH(QString, mimetype);
    QFETCH(int, type);
    QFETCH(int, property);
    QFETCH(QVariant, value);
    const ExtractorCollection collection;
    SimpleExtractionResult result(file, mimetype, ExtractionResult::ExtractMetaData);
    const QList<Extractor *> extractors = collection.fetchExtractors(mimetype);
    QVERIFY(!extractors.isEmpty());
    // All extractors fetched for the type add to the same result, so the checks below look at
    // their combined output.
    for (Extractor *extractor : extractors) {
        extractor->extract(&result);
    }
    QVERIFY(result.types().contains(static_cast<Type::Type>(type)));
    // A property that nobody set comes back as an invalid QVariant, which differs from each
    // expected value and fails the row.
    QCOMPARE(result.properties().value(static_cast<Property::Property>(property)), value);
}

QTEST_GUILESS_MAIN(InstalledPluginsTest)
#include "installedpluginstest.moc"
