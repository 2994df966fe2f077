/*
 * Checks a desktop entry plug-in against fixture files and against malformed bytes built in
 * memory. Rows filled in by a _data slot are fed one by one to the slot of the same name, which
 * extracts the named fixture and compares properties, text and warnings. Rows carry only a file
 * name; mimeTypeOf() derives the type to pass along. The plug-in has to be loaded by
 * initTestCase() before extract() is called, while the last test asks which plug-in a collection
 * picks.
 */
#include "exacttypetest.h"
#include "plugintest.h"

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
const QString MimeType = QStringLiteral("application/x-desktop");
const QString ThemeType = QStringLiteral("application/x-theme");

// Only the suffix counts, the file is not opened: "index.theme" gives ThemeType, while
// "viewer.desktop" and whatever else gives MimeType.
QString mimeTypeOf(const QString &file)
{
    return file.endsWith(QLatin1String(".theme")) ? ThemeType : MimeType;
}
}

// QObject has to stay the first base, as moc requires with multiple inheritance.
class DesktopEntryExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test runs no test function when initTestCase() fails, so a plug-in that does not load
        // is reported once, with the loader's message.
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testProperties_data()
    {
        addPropertyColumns();
        // A function pointer carries no default arguments, so a call through row has to spell out
        // its four values.
        const auto row = addPropertyRow;
        row("name, untranslated in the C locale; the action's name is no title", "viewer.desktop", Property::Title,
            QStringLiteral("Photo Viewer"));
        row("comment as description", "viewer.desktop", Property::Description,
            QStringLiteral("Browse and sort your pictures"));
        row("one value per keyword, in the entry's order", "viewer.desktop", Property::Keywords,
            list({QStringLiteral("photo"), QStringLiteral("album"), QStringLiteral("slideshow")}));
        row("link: name", "manual.desktop", Property::Title, QStringLiteral("User manual"));
        // An invalid QVariant as the expected value means that the property must be absent.
        row("link: no comment", "manual.desktop", Property::Description, QVariant());
        row("link: no keywords", "manual.desktop", Property::Keywords, QVariant());
        row("icon theme: name as title", "index.theme", Property::Title, QStringLiteral("Harbour Icons"));
        row("icon theme: comment as description", "index.theme", Property::Description,
            QStringLiteral("Flat icons in the colours of the sea"));
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = extract(fixture(file), mimeTypeOf(file));
        verifyPropertyRow(result.properties());
        // The check answers with a text that is empty on success, so a failing compare prints what
        // was wrong.
        QCOMPARE(checkWarnings(result, 0), QString());
    }

    // The words a search for the entry would be made of, a line each: name,
    // generic name, comment, and the keywords; only when text is asked for.
    void testText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("application")
            << "viewer.desktop"
            << QStringLiteral("Photo Viewer\nImage Viewer\nBrowse and sort your pictures\nphoto album slideshow");
        QTest::newRow("link with a name only") << "manual.desktop" << QStringLiteral("User manual");
        QTest::newRow("icon theme") << "index.theme"
                                    << QStringLiteral("Harbour Icons\nFlat icons in the colours of the sea");
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        const SimpleExtractionResult textOnly =
            extract(fixture(file), mimeTypeOf(file), ExtractionResult::ExtractPlainText);
        // Trimming forgives line breaks at the ends only; those between the fields must match
        // exactly.
        QCOMPARE(textOnly.text().trimmed(), text);
        QVERIFY(textOnly.properties().isEmpty());
        QCOMPARE(extract(fixture(file), mimeTypeOf(file), ExtractionResult::ExtractMetaData).text(), QString());
    }

    void testUnreadable_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The length is given because the constructor would otherwise stop at the leading NUL and
        // add no bytes.
        QTest::newRow("noise") << QByteArray("\0\1", 2) + garbage(2048);
        QTest::newRow("key files of another kind") << QByteArray("[Settings]\nName=Not an entry\n");
        // A proper group with a name follows, yet the stray first line is enough to have the whole
        // file refused.
        QTest::newRow("line outside any group") << QByteArray("Name=Orphan\n[Desktop Entry]\nName=x\n");
        // Well-formed apart from its size: the comment alone takes 2 MiB, or 2,097,152 bytes.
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

    // application/x-desktop is a text/plain subtype, and a theme a kind of desktop
    // entry: the collection hands both to this plug-in, not to the plain-text one.
    void testCollectionPrefersTheExactType_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("desktop entry") << "viewer.desktop";
        QTest::newRow("icon theme") << "index.theme";
    }

    void testCollectionPrefersTheExactType()
    {
        QFETCH(QString, file);
        // Title suits both rows, since testProperties_data() expects one from either fixture.
        const QString failure = checkServedByItsOwnPlugin(fixture(file), mimeTypeOf(file), Property::Title);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(DesktopEntryExtractorTest)
#include "desktopentryextractortest.moc"
