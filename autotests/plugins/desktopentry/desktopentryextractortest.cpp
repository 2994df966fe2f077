#include "exacttypetest.h"
#include "plugintest.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
const QString MimeType = QStringLiteral("application/x-desktop");

}

class DesktopEntryExtractorTest : public QObject
{
    Q_OBJECT

private:
    ExtractorPlugin *m_plugin = nullptr;

    SimpleExtractionResult extract(const QString &path)
    {
        SimpleExtractionResult result(path, MimeType, ExtractionResult::ExtractMetaData);
        m_plugin->extract(&result);
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        m_plugin = loadExtractor(pluginFile(), &error);
        QVERIFY2(m_plugin, qPrintable(error));
    }

    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("name, untranslated in the C locale", "viewer.desktop", Property::Title, QStringLiteral("Photo Viewer"));
        row("comment as description", "viewer.desktop", Property::Description,
            QStringLiteral("Browse and sort your pictures"));
        row("link: name", "manual.desktop", Property::Title, QStringLiteral("User manual"));
        row("link: no comment", "manual.desktop", Property::Description, QVariant());
        row("link: no keywords", "manual.desktop", Property::Keywords, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = extract(fixture(file));
        verifyPropertyRow(result.properties());
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
    }

    // One value per keyword, in the entry's order; the action's name is no title.
    void testKeywordsAndActions()
    {
        const SimpleExtractionResult result = extract(fixture(QStringLiteral("viewer.desktop")));
        QStringList keywords;
        for (const QVariant &value : result.properties().values(Property::Keywords)) {
            keywords.prepend(value.toString());
        }
        keywords.sort();
        QCOMPARE(keywords,
                 QStringList({QStringLiteral("album"), QStringLiteral("photo"), QStringLiteral("slideshow")}));
        QCOMPARE(result.properties().values(Property::Title).size(), 1);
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
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.desktop"));
        QVERIFY(writeFile(path, data));
        const SimpleExtractionResult result = extract(path);
        QCOMPARE(result.warnings().size(), 1);
        QVERIFY(result.properties().isEmpty());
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
