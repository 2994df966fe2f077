/*
 * Loads the AbiWord plug-in directly and compares the properties, text, types and warnings it
 * gives with exact expected values. Reads go through read(), which states one fixed MIME type, so
 * type detection plays no part in them; the last test instead asks a collection which plug-in it
 * would choose. Slots with a _data partner run once per row. Malformed and damaged documents are
 * built in memory and written to scratch files, and the inflating one is read through
 * runBoundedOn().
 */
#include "exacttypetest.h"
#include "gzipped.h"
#include "plugintest.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// Stated to the plug-in whatever the file is, noise and compressed documents included.
const QString MimeType = QStringLiteral("application/x-abiword");
}

class AbiWordExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    // Only metadata is asked for by default; a test that wants text must pass ExtractPlainText
    // itself.
    SimpleExtractionResult read(const QString &path, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        return extract(path, MimeType, flags);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When this check fails, Qt Test skips the other test functions, so none of them runs
        // without a plug-in.
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("title, spaces collapsed", "letter.abw", Property::Title, QStringLiteral("Liebe Nachbarn"));
        row("creator as author", "letter.abw", Property::Author, QStringLiteral("Jörg Müller"));
        row("subject", "letter.abw", Property::Subject, QStringLiteral("Umzug"));
        row("keywords, one value each", "letter.abw", Property::Keywords,
            list({QStringLiteral("Brief"), QStringLiteral("Umzug")}));
        row("description", "letter.abw", Property::Description, QStringLiteral("Ein Brief an die Nachbarn"));
        // The expected moment is 14:30 in the zone of the machine that runs the test, not a fixed
        // UTC instant.
        row("ctime date as creation date, local time; the last change ignored", "letter.abw", Property::CreationDate,
            QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::LocalTime));
        row("language", "letter.abw", Property::Language, QStringLiteral("de-DE"));
        row("publisher", "letter.abw", Property::Publisher, QStringLiteral("Nordlicht GmbH"));
        row("rights as copyright", "letter.abw", Property::Copyright, QStringLiteral("© 2024 Jörg Müller"));
        row("generator and its version", "letter.abw", Property::Generator, QStringLiteral("AbiWord 3.0.5"));
        row("gzip-compressed: title", "packed.zabw", Property::Title, QStringLiteral("Gepackt"));
        row("gzip-compressed: author", "packed.zabw", Property::Author, QStringLiteral("Jörg Müller"));
        // An invalid QVariant as the expected value means that the property must be absent.
        row("no metadata: no title", "bare.abw", Property::Title, QVariant());
        row("markup is not counted as words", "letter.abw", Property::WordCount, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = read(fixture(file));
        // Only the file name is fetched here; the property and the expected value of the row are
        // left to verifyPropertyRow().
        verifyPropertyRow(result.properties());
        // Checked for each row, so a document without metadata is still typed Document and gives
        // no warning.
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
        QCOMPARE(result.warnings(), QStringList());
    }

    // The paragraphs, tables' cells too; styles, the picture's data and the metadata are no text.
    void testText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        const QString letter = QStringLiteral(
            "Wir ziehen um Am Samstag tragen wir Kisten. Bitte parken Sie woanders. Kisten zwölf Danke!");
        QTest::newRow("sections and a table") << "letter.abw" << letter;
        QTest::newRow("compressed") << "packed.zabw" << letter;
        QTest::newRow("no namespace") << "bare.abw" << QStringLiteral("Nur Text");
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        const SimpleExtractionResult result = read(fixture(file), ExtractionResult::ExtractPlainText);
        // simplified() turns each run of white space into one space, so the kind of separator
        // between paragraphs and cells does not count, but there must be one: "Kisten\nzwölf"
        // passes and "Kistenzwölf" fails.
        QCOMPARE(result.text().simplified(), expected);
        QVERIFY(result.properties().isEmpty());
    }

    // Not AbiWord, or XML the bounded reader refuses before the root: a warning and nothing else.
    void testUnreadable_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The explicit length keeps the leading zero byte, which would otherwise end the string at
        // once.
        QTest::newRow("noise") << QByteArray("\0\1", 2) + garbage(2048);
        QTest::newRow("gzip of noise") << gzipped(garbage(4096), QByteArray(), 0, QByteArray());
        // Ten bytes make a complete gzip header, so the stream ends just before its compressed
        // data.
        QTest::newRow("a gzip header and nothing more") << QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\3", 10);
        QTest::newRow("another XML vocabulary") << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\"/>");
        // Apart from the DOCTYPE this is a plain document without a namespace, a kind that
        // bare.abw shows to be readable, so the declaration is what must cause the refusal.
        QTest::newRow("entity declarations")
            << QByteArray("<!DOCTYPE abiword [<!ENTITY a \"aaaaaaaa\">]><abiword><section><p>&a;&a;</p></section>"
                          "</abiword>");
    }

    void testUnreadable()
    {
        QFETCH(QByteArray, data);
        const ScratchFile file(QStringLiteral("bad.abw"), data);
        QVERIFY(file.isValid());
        // Both kinds of data are asked for, so that empty properties and empty text below come
        // from the refusal and not from the flags.
        const SimpleExtractionResult result =
            read(file.path(), ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QCOMPARE(result.warnings().size(), 1);
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.types().isEmpty());
        QVERIFY(result.text().isEmpty());
    }

    // A compressed document damaged after its start: what came before is kept, and
    // the file gets a warning, never a record that looks whole.
    void testDamagedCompression_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QVariant>("title");
        const QByteArray packed = readFile(fixture(QStringLiteral("packed.zabw")));
        // Gzip keeps its checksum after the compressed data, so the title has been inflated before
        // the mismatch can show.
        QTest::newRow("a wrong checksum") << withWrongChecksum(packed) << QVariant(QStringLiteral("Gepackt"));
        // Multiplied before dividing: 1000 bytes would leave 2000 / 3 = 666. The title must lie
        // within that part of the fixture.
        QTest::newRow("cut short") << packed.left(packed.size() * 2 / 3) << QVariant(QStringLiteral("Gepackt"));
    }

    void testDamagedCompression()
    {
        QFETCH(QByteArray, data);
        QFETCH(QVariant, title);
        const ScratchFile file(QStringLiteral("damaged.zabw"), data);
        QVERIFY(file.isValid());
        const SimpleExtractionResult result = read(file.path());
        QCOMPARE(result.warnings(), QStringList{QStringLiteral("The compressed document is damaged")});
        QCOMPARE(checkValue(result.properties(), Property::Title, title), QString());
        // The same loaded plug-in then reads the intact file without a warning, so the damage is
        // not carried over to the next file.
        QCOMPARE(read(fixture(QStringLiteral("packed.zabw"))).warnings(), QStringList());
    }

    // A small file that inflates without end is read up to the XML limit: the
    // metadata past it is never reached, and memory stays bounded.
    void testInflationIsBounded()
    {
        // 80 runs of 1,048,576 letters put 80 MiB of text before the title.
        const QByteArray bomb = gzipped("<abiword><section><p>", QByteArray(1 << 20, 'a'), 80,
                                        "</p></section><metadata><m key=\"dc.title\">Late</m></metadata></abiword>");
        // An empty file would have no title either, and the test would pass without reaching the
        // limit.
        QVERIFY(!bomb.isEmpty());
        const QString failure = runBoundedOn(QStringLiteral("bomb.zabw"), bomb, [&](const QString &path) {
            const SimpleExtractionResult result = read(path);
            return checkValue(result.properties(), Property::Title, QVariant());
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The same document within the limit is read to its end.
        const ScratchFile small(QStringLiteral("small.zabw"),
                                gzipped("<abiword><section><p>", QByteArray(1 << 20, 'a'), 2,
                                        "</p></section><metadata><m key=\"dc.title\">Late</m></metadata></abiword>"));
        // Only the number of runs differs, 2 MiB of text instead of 80, so the title missed above
        // is missed because of the size.
        QCOMPARE(checkValue(read(small.path()).properties(), Property::Title, QStringLiteral("Late")), QString());
    }

    // application/x-abiword is an XML, and so a text/plain, subtype: the
    // collection hands it to this plug-in, not to the plain-text one.
    void testCollectionPrefersTheExactType()
    {
        const QString failure =
            checkServedByItsOwnPlugin(fixture(QStringLiteral("letter.abw")), MimeType, Property::Title);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

// Needs no display: this main function creates a QCoreApplication.
QTEST_GUILESS_MAIN(AbiWordExtractorTest)

#include "abiwordextractortest.moc"
