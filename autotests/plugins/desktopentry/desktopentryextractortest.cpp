#include "exacttypetest.h"
#include "plugintest.h"

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
const QString MimeType = QStringLiteral("application/x-desktop");
}

class DesktopEntryExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("name, untranslated in the C locale; the action's name is no title", "viewer.desktop", Property::Title,
            QStringLiteral("Photo Viewer"));
        row("comment as description", "viewer.desktop", Property::Description,
            QStringLiteral("Browse and sort your pictures"));
        row("one value per keyword, in the entry's order", "viewer.desktop", Property::Keywords,
            list({QStringLiteral("photo"), QStringLiteral("album"), QStringLiteral("slideshow")}));
        row("link: name", "manual.desktop", Property::Title, QStringLiteral("User manual"));
        row("link: no comment", "manual.desktop", Property::Description, QVariant());
        row("link: no keywords", "manual.desktop", Property::Keywords, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = extract(fixture(file), MimeType);
        verifyPropertyRow(result.properties());
        QCOMPARE(checkWarnings(result, 0), QString());
    }

    void testUnreadable_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("noise") << QByteArray("\0\1", 2) + garbage(2048);
        QTest::newRow("key files of another kind") << QByteArray("[Settings]\nName=Not an entry\n");
        QTest::newRow("line outside any group") << QByteArray("Name=Orphan\n[Desktop Entry]\nName=x\n");
        QTest::newRow("larger than any entry")
            << (QByteArray("[Desktop Entry]\nName=Big\nComment=") + QByteArray(2 * 1024 * 1024, 'c') + '\n');
    }

    void testUnreadable()
    {
        QFETCH(QByteArray, data);
        const QString failure = runBoundedOn(QStringLiteral("bad.desktop"), data, [this](const QString &path) {
            return checkUnreadable(extract(path, MimeType));
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // application/x-desktop is a text/plain subtype: the collection hands it
    // to this plug-in, not to the plain-text one.
    void testCollectionPrefersTheExactType()
    {
        const QString failure =
            checkServedByItsOwnPlugin(fixture(QStringLiteral("viewer.desktop")), MimeType, Property::Title);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(DesktopEntryExtractorTest)
#include "desktopentryextractortest.moc"
