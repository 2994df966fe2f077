// The exiv2 image plug-in is loaded for every JPEG and PNG: it must not bring
// libheif along, whose decoders cost milliseconds to set up in every process.
// A test binary of its own, so that nothing else has loaded libheif before.
#include "plugintest.h"

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

class ImageExtractorLinkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void jpegLoadsNoHeifLibrary_data()
    {
        QTest::addColumn<QByteArray>("library");
        QTest::newRow("libheif") << QByteArray("/libheif.so");
        QTest::newRow("its HEVC decoder") << QByteArray("/libde265.so");
        QTest::newRow("its AV1 decoder") << QByteArray("/libdav1d.so");
        QTest::newRow("the HEIF plug-in") << QByteArray("/heifextractor.so");
    }

    void jpegLoadsNoHeifLibrary()
    {
        QFETCH(QByteArray, library);
        QString error;
        ExtractorPlugin *plugin = loadExtractor(pluginFile(), &error);
        QVERIFY2(plugin, qPrintable(error));
        SimpleExtractionResult result(fixture(QStringLiteral("photo.jpg")), QStringLiteral("image/jpeg"),
                                      ExtractionResult::ExtractMetaData);
        plugin->extract(&result);
        QVERIFY(result.types().contains(Type::Image));
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("/imageextractor.so"));
        QVERIFY2(!mapped.contains(library), library.constData());
    }
};

QTEST_GUILESS_MAIN(ImageExtractorLinkTest)
#include "imageextractorlinktest.moc"
