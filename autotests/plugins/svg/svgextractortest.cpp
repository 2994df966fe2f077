/*
 * Runs the SVG plug-in on fixtures and on drawings made up in the tests, and checks the title,
 * description and pixel size it reports. The plug-in is loaded once, before the other tests, and
 * each test passes the file's path and MIME type to extract(). Sizes are tried through attributes
 * placed on an otherwise empty root element. Unreadable and compressed input goes through
 * runBoundedOn(), whose callback returns an empty string when all is well and otherwise what went
 * wrong. The last test asks which plug-in the collection chooses for the type.
 */
#include "exacttypetest.h"
#include "gzipped.h"
#include "plugintest.h"

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
const QString MimeType = QStringLiteral("image/svg+xml");
const QString CompressedType = QStringLiteral("image/svg+xml-compressed");

// The extension alone decides, and case matters: "drawing.svgz" gives the compressed type, any
// other name the plain one.
QString mimeTypeOf(const QString &file)
{
    return file.endsWith(QLatin1String(".svgz")) ? CompressedType : MimeType;
}
}

class SvgExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // When this fails, Qt Test runs none of the test functions, so they can rely on a loaded
        // plug-in.
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testProperties_data()
    {
        // The columns must exist before the first row is added.
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("root title, blanks folded; an inner one ignored", "drawing.svg", Property::Title,
            QStringLiteral("Floor plan of the gallery"));
        row("description", "drawing.svg", Property::Description, QStringLiteral("Ground floor, east wing"));
        // CSS counts 96 pixels to the inch of 25.4 mm, so 794 is what 210 mm come to (793.7,
        // rounded), and 1123 is what 297 mm do (1122.5).
        row("millimetres to CSS pixels: width", "drawing.svg", Property::Width, 794);
        row("millimetres to CSS pixels: height", "drawing.svg", Property::Height, 1123);
        row("viewBox only: width rounded", "viewbox.svg", Property::Width, 640);
        row("viewBox only: height", "viewbox.svg", Property::Height, 480);
        // An empty QVariant is the expected value where the drawing gives no such property.
        row("no title", "viewbox.svg", Property::Title, QVariant());
        // A percentage has no page to refer to here, so the width is taken from the viewBox
        // instead. The height of the same file is absolute: 192 pixels are two inches.
        row("percentage width: the viewBox's", "relative.svg", Property::Width, 300);
        row("inches: height", "relative.svg", Property::Height, 192);
        // The same values as for the plain drawing, since compression must not change what is
        // found.
        row("compressed: title", "drawing.svgz", Property::Title, QStringLiteral("Floor plan of the gallery"));
        row("compressed: width", "drawing.svgz", Property::Width, 794);
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = extract(fixture(file), mimeTypeOf(file));
        verifyPropertyRow(result.properties());
        QCOMPARE(result.types(), QList<Type::Type>{Type::Image});
        QCOMPARE(checkWarnings(result, 0), QString());
    }

    void testSizes_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<QVariant>("height");
        // 72 points are one inch, so 96 pixels; a pica is a sixth of an inch, 16 pixels, so three
        // make 48.
        QTest::newRow("points and picas")
            << QByteArray("width=\"72pt\" height=\"3pc\"") << QVariant(96) << QVariant(48);
        // 2.54 cm are again one inch, and a number without a unit is in pixels already: 1e2 is
        // 100.
        QTest::newRow("centimetres, exponent")
            << QByteArray("width=\"2.54cm\" height=\"1e2\"") << QVariant(96) << QVariant(100);
        // These depend on a font size that the file does not state, so no pixel size can be given.
        QTest::newRow("font-relative units: nothing")
            << QByteArray("width=\"10em\" height=\"4ex\"") << QVariant() << QVariant();
        QTest::newRow("negative and zero: nothing")
            << QByteArray("width=\"-5\" height=\"0\"") << QVariant() << QVariant();
        // 9e9 inches would be 864,000,000,000 pixels, far more than a 32-bit integer holds; such
        // values are dropped, not clamped.
        QTest::newRow("past any drawing: nothing")
            << QByteArray("width=\"1e300\" height=\"9e9in\"") << QVariant() << QVariant();
        // A viewBox needs four numbers, and this one has three.
        QTest::newRow("broken viewBox: nothing") << QByteArray("viewBox=\"0 0 12\"") << QVariant() << QVariant();
    }

    void testSizes()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(QVariant, width);
        QFETCH(QVariant, height);
        // The root closes itself and has no content, so a size can only come from the attributes
        // of the row.
        const ScratchFile file(QStringLiteral("sized.svg"),
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes + "/>");
        QVERIFY(file.isValid());
        const PropertyValueMap properties = extract(file.path(), MimeType).properties();
        QCOMPARE(checkValue(properties, Property::Width, width), QString());
        QCOMPARE(checkValue(properties, Property::Height, height), QString());
    }

    // Not SVG, or SVG the bounded reader refuses before the root: a warning and nothing else.
    void testUnreadable_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The length is given because the literal starts with a zero byte, at which QByteArray
        // would otherwise stop and be empty.
        QTest::newRow("noise") << QByteArray("\0\1", 2) + garbage(2048);
        // Well-formed XML, passed in under the SVG type: the root element has to be checked, not
        // just the type the caller names.
        QTest::newRow("another XML vocabulary") << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\"/>");
        // The title would expand to a mere 16 characters, so it is the declaration that gets the
        // file refused, not the size of the result.
        QTest::newRow("entity declarations")
            << QByteArray("<!DOCTYPE svg [<!ENTITY a \"aaaaaaaa\">]><svg xmlns=\"http://www.w3.org/2000/svg\">"
                          "<title>&a;&a;</title></svg>");
    }

    void testUnreadable()
    {
        QFETCH(QByteArray, data);
        const QString failure = runBoundedOn(QStringLiteral("bad.svg"), data, [this](const QString &path) {
            return checkUnreadable(extract(path, MimeType));
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A compressed drawing damaged after its root, or inflating past the bound:
    // what came before is kept; damage gets a warning, never a record that looks whole.
    void testCompressedDrawings_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QVariant>("title");
        QTest::addColumn<QStringList>("warnings");

        const QByteArray packed = readFile(fixture(QStringLiteral("drawing.svgz")));
        const QStringList damaged{QStringLiteral("The compressed drawing is damaged")};
        const QVariant title(QStringLiteral("Floor plan of the gallery"));
        // The checksum comes after the compressed data, so the whole drawing can be read, title
        // included, before the damage shows.
        QTest::newRow("a wrong checksum") << withWrongChecksum(packed) << title << damaged;
        // A gzip trailer is 8 bytes, a CRC-32 and the length. Without it the drawing still
        // inflates in full but cannot be verified.
        QTest::newRow("cut before its trailer") << packed.left(packed.size() - 8) << title << damaged;
        // The filler goes inside the group, and the group is closed before the title, so the title
        // is still a direct child of the root but lies behind all the blanks.
        const QByteArray root = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g>";
        const QByteArray late = "</g><title>Late</title></svg>";
        // 1 << 20 blanks are 1 MiB, repeated 80 times here and 40 times in the next row, which
        // puts the bound between the two. Stopping at the bound is not damage, so no warning is
        // expected.
        QTest::newRow("inflating to 80 MiB: the title past the bound unread")
            << gzipped(root, QByteArray(1 << 20, ' '), 80, late) << QVariant() << QStringList();
        QTest::newRow("inflating to 40 MiB: read to its end")
            << gzipped(root, QByteArray(1 << 20, ' '), 40, late) << QVariant(QStringLiteral("Late")) << QStringList();
    }

    void testCompressedDrawings()
    {
        QFETCH(QByteArray, data);
        QFETCH(QVariant, title);
        QFETCH(QStringList, warnings);
        const QString failure = runBoundedOn(QStringLiteral("drawing.svgz"), data, [&](const QString &path) {
            const SimpleExtractionResult result = extract(path, CompressedType);
            // Empty when the title matches. For the drawing past the bound the expected title is
            // an empty QVariant, so a title found there counts as wrong.
            const QString wrong = checkValue(result.properties(), Property::Title, title);
            return result.warnings() == warnings ? wrong : wrong + result.warnings().join(QLatin1Char('|'));
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // image/svg+xml is an XML, and so a text/plain, subtype: the collection
    // hands it to this plug-in, not to the plain-text one.
    void testCollectionPrefersTheExactType()
    {
        const QString failure =
            checkServedByItsOwnPlugin(fixture(QStringLiteral("drawing.svg")), MimeType, Property::Title);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(SvgExtractorTest)
#include "svgextractortest.moc"
