/*
 * Runs a plain-text extractor plug-in on known input and compares the line count, word count, type
 * and text it reports with expected values. The plug-in is loaded once, before the first test, and
 * the tests then share that instance. Most of them pass a fixture or a freshly written temporary
 * file through extract(), which declares it as text/plain; the markup test calls the plug-in
 * directly because it has to declare other types. Qt Test runs a slot once for each row of the
 * slot with the same name and the ending _data.
 */
#include "plugintest.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// The expected counts of the fixtures rest on this text: 3 + 4 + 0 + 2 = 9 words on 4 lines. Runs
// of blanks must not add words, the empty line counts as a line, and so does the last one without
// a line end. Keep its characters within Latin-1, since latin1.txt must decode to the same string.
const QString sampleText = QStringLiteral("Grüße aus Köln\nzweite Zeile  mit   Wörtern\n\nohne Umbruch");
constexpr int MiB = 1024 * 1024;
}

// QObject has to stay the first base class, as moc requires it.
class PlainTextExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    SimpleExtractionResult extract(const QString &path, ExtractionResult::Flags flags)
    {
        return LoadedExtractor::extract(path, QStringLiteral("text/plain"), flags);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test skips the remaining test functions when initTestCase() fails, so they can use
        // m_plugin without checking it.
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    // The whole list is compared, so adding, dropping or reordering a type in the plug-in fails
    // here.
    void testMimeTypes()
    {
        // Sieve scripts are named: the MIME database files them under XML.
        QCOMPARE(m_plugin->mimetypes(),
                 (QStringList{QStringLiteral("text/plain"), QStringLiteral("application/sieve")}));
        // Every other text subtype reaches the plug-in through its ancestors.
        QCOMPARE(m_plugin->getSupportedMimeType(QStringLiteral("text/x-csrc")), QStringLiteral("text/plain"));
    }

    // HTML, RTF, AbiWord, FictionBook, PostScript, XML and flat OpenDocument reach the plug-in through
    // their text/plain ancestor when no reader of their own is installed; their
    // markup is no text to count.
    void testMarkupIsNotPlainText_data()
    {
        QTest::addColumn<QString>("mimetype");
        QTest::newRow("HTML") << QStringLiteral("text/html");
        QTest::newRow("XHTML") << QStringLiteral("application/xhtml+xml");
        QTest::newRow("RTF") << QStringLiteral("application/rtf");
        QTest::newRow("AbiWord") << QStringLiteral("application/x-abiword");
        QTest::newRow("FictionBook") << QStringLiteral("application/x-fictionbook+xml");
        QTest::newRow("PostScript") << QStringLiteral("application/postscript");
        QTest::newRow("flat OpenDocument text") << QStringLiteral("application/vnd.oasis.opendocument.text-flat-xml");
        QTest::newRow("flat OpenDocument spreadsheet")
            << QStringLiteral("application/vnd.oasis.opendocument.spreadsheet-flat-xml");
        QTest::newRow("flat OpenDocument presentation")
            << QStringLiteral("application/vnd.oasis.opendocument.presentation-flat-xml");
        QTest::newRow("flat OpenDocument drawing")
            << QStringLiteral("application/vnd.oasis.opendocument.graphics-flat-xml");
        QTest::newRow("XML") << QStringLiteral("application/xml");
        QTest::newRow("an XML dialect") << QStringLiteral("application/rss+xml");
        QTest::newRow("troff manual page") << QStringLiteral("application/x-troff-man");
        QTest::newRow("LaTeX") << QStringLiteral("text/x-tex");
        QTest::newRow("SGML") << QStringLiteral("text/sgml");
    }

    void testMarkupIsNotPlainText()
    {
        QFETCH(QString, mimetype);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page"));
        QVERIFY(writeFile(path, "<html><body><p>Hello</p></body></html>\n"));
        // Both metadata and text are requested, and the file holds the same readable bytes for
        // every row. An empty result can therefore only come from the declared type, not from the
        // flags or the content.
        SimpleExtractionResult result(path, mimetype,
                                      ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        m_plugin->extract(&result);
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.text().isEmpty());
    }

    void testFixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("words");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8 without mark, last line open") << QStringLiteral("utf8.txt") << 4 << 9 << sampleText;
        QTest::newRow("UTF-8 mark is not part of the text") << QStringLiteral("utf8-bom.txt") << 4 << 9 << sampleText;
        QTest::newRow("UTF-16 little-endian with mark") << QStringLiteral("utf16le.txt") << 4 << 9 << sampleText;
        QTest::newRow("UTF-16 big-endian with mark") << QStringLiteral("utf16be.txt") << 4 << 9 << sampleText;
        QTest::newRow("invalid UTF-8 is read as Latin-1") << QStringLiteral("latin1.txt") << 4 << 9 << sampleText;
        // The line end after "three" opens no third line, and a CR LF pair counts once. The text
        // keeps both characters of the pair.
        QTest::newRow("CRLF line ends") << QStringLiteral("crlf.txt") << 2 << 3
                                        << QStringLiteral("one two\r\nthree\r\n");
        // An empty file is still a valid text: testFixtures() expects the Text type and both
        // counts, present with the value 0.
        QTest::newRow("empty file") << QStringLiteral("empty.txt") << 0 << 0 << QString();
    }

    void testFixtures()
    {
        QFETCH(QString, file);
        QFETCH(int, lines);
        QFETCH(int, words);
        QFETCH(QString, text);
        const SimpleExtractionResult result =
            extract(fixture(file), ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QCOMPARE(result.types(), QList<Type::Type>{Type::Text});
        // Each check returns an empty string on success, so joining them reports all mismatches of
        // a row at once.
        QString failure = checkValue(result.properties(), Property::LineCount, lines);
        failure += checkValue(result.properties(), Property::WordCount, words);
        failure += checkValueTypes(result.properties());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Line count and word count must be the only properties.
        QCOMPARE(result.properties().size(), 2);
        // The result puts a blank after every appended piece; an empty file appends none.
        QCOMPARE(result.text(), text.isEmpty() ? QString() : text + QLatin1Char(' '));
    }

    void testFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<bool>("text");
        QTest::newRow("metadata only: counts, no text") << int(ExtractionResult::ExtractMetaData) << true << false;
        QTest::newRow("text only: text, no counts") << int(ExtractionResult::ExtractPlainText) << false << true;
        QTest::newRow("images only: nothing") << int(ExtractionResult::RequestImages) << false << false;
        QTest::newRow("nothing asked: nothing") << int(ExtractionResult::ExtractNothing) << false << false;
    }

    void testFlags()
    {
        QFETCH(int, flags);
        QFETCH(bool, counts);
        QFETCH(bool, text);
        const SimpleExtractionResult result =
            extract(fixture(QStringLiteral("utf8.txt")), ExtractionResult::Flags(flags));
        QCOMPARE(result.properties().contains(Property::LineCount), counts);
        QCOMPARE(result.properties().contains(Property::WordCount), counts);
        // The Text type goes with the metadata: a request for the text alone leaves the type list
        // without it.
        QCOMPARE(result.types().contains(Type::Text), counts);
        QCOMPARE(!result.text().isEmpty(), text);
    }

    // A long file: the text stops at one MiB of the file, the counts cover all of it.
    void testLongFileCapsTextOnly()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray line = "word ";
        // 1572864 / 5 gives 314572 lines. With its line end each takes 6 bytes, so the file has
        // 1887432 bytes, well past the cap of 1048576. Counting that stopped at the cap would find
        // only about 174763 lines.
        const int lineCount = (3 * MiB / 2) / line.size();
        QByteArray bytes;
        for (int i = 0; i < lineCount; ++i) {
            bytes += line;
            bytes += '\n';
        }
        const QString path = dir.filePath(QStringLiteral("long.txt"));
        QVERIFY(writeFile(path, bytes));
        const SimpleExtractionResult result =
            extract(path, ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QString failure = checkValue(result.properties(), Property::LineCount, lineCount);
        failure += checkValue(result.properties(), Property::WordCount, lineCount);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // ASCII gives one character per byte, plus the one closing blank. The exact size also
        // shows that the text was appended in one piece, since each further piece would add
        // another blank.
        QCOMPARE(result.text().size(), MiB + 1);
        QCOMPARE(result.text().chopped(1), QString::fromLatin1(bytes.left(MiB)));
    }

    void testSplitCharacters_data()
    {
        QTest::addColumn<int>("offset");
        // With 65535 letters in front, the first byte of the é is the last of a 64 KiB block and
        // its second byte starts the next.
        QTest::newRow("across a read block") << 64 * 1024 - 1;
        QTest::newRow("across the text cap") << MiB - 1;
    }

    // A two-byte character cut by a block or by the cap is decoded whole,
    // never as a replacement character.
    void testSplitCharacters()
    {
        QFETCH(int, offset);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray bytes = QByteArray(offset, 'a') + QStringLiteral("é b").toUtf8();
        const QString path = dir.filePath(QStringLiteral("split.txt"));
        QVERIFY(writeFile(path, bytes));
        const SimpleExtractionResult result =
            extract(path, ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QVERIFY(!result.text().contains(QChar::ReplacementCharacter));
        QVERIFY(result.text().startsWith(QString(offset, QLatin1Char('a'))));
        // In the cap row the "b" lies beyond the text limit, so a count of 2 also needs the
        // counting to go on after it.
        QVERIFY2(checkValue(result.properties(), Property::WordCount, 2).isEmpty(), "the é ends the first word");
    }

    void testUnreadableInput_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << QStringLiteral("missing");
        QTest::newRow("directory") << QStringLiteral("directory");
        QTest::newRow("link to an endless device") << QStringLiteral("device");
        QTest::newRow("named pipe nobody writes to") << QStringLiteral("pipe");
    }

    // Nothing that is not a regular file is read: a device could stream for
    // ever, and opening a pipe waits for a writer.
    void testUnreadableInput()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // For the "missing" row nothing is created under this name.
        QString path = dir.filePath(QStringLiteral("input"));
        if (kind == QLatin1String("directory")) {
            path = dir.path();
        } else if (kind == QLatin1String("device")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("pipe")) {
            // If the plug-in opened the pipe for blocking reading, this row would hang instead of
            // failing.
            QVERIFY(makeFifo(path));
        }
        const SimpleExtractionResult result =
            extract(path, ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        // Unlike an empty file, which gets a type and zero counts, such input leaves the result
        // untouched.
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.types().isEmpty());
        QVERIFY(result.text().isEmpty());
    }

    // Binary noise handed in as text: counted and decoded as Latin-1 without harm.
    void testBinaryNoise()
    {
        const ScratchFile scratch(QStringLiteral("noise.txt"), garbage(200 * 1024));
        QVERIFY(scratch.isValid());
        const QString path = scratch.path();
        const SimpleExtractionResult result =
            extract(path, ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QVERIFY2(checkValueTypes(result.properties()).isEmpty(), "typed counts");
        // Latin-1 maps each byte to one character, so 204800 bytes give 204800 characters and the
        // closing blank.
        QCOMPARE(result.text().size(), 200 * 1024 + 1);
        // The input file must be unchanged after extraction. The comparison needs garbage() to
        // return the same bytes on each call with the same size.
        QCOMPARE(readFile(path), garbage(200 * 1024));
    }
};

QTEST_GUILESS_MAIN(PlainTextExtractorTest)

#include "plaintextextractortest.moc"
