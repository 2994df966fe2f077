/*
 * Runs the built extractor over plain and zipped books and over damaged or made-up input, then
 * compares properties, text, types and warnings with expected values. Qt Test calls initTestCase()
 * first, and the plug-in loaded there serves the later tests through read(). Each function ending
 * in _data fills a table, and the test of the same name runs once per row. The last test leaves
 * the loaded plug-in aside and asks a collection to choose one by MIME type.
 */
#include "exacttypetest.h"
#include "plugintest.h"
#include "shared/zippackage/ziptestutils.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
const QString MimeType = QStringLiteral("application/x-fictionbook+xml");
const QString ZippedType = QStringLiteral("application/x-zip-compressed-fb2");
}

class FictionBookExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    // The type follows the file's name, not its content: "book.fb2.zip" is read as ZippedType,
    // "bad.fb2" as MimeType. Scratch files therefore need the right suffix, in lower case, to
    // reach the intended reader.
    SimpleExtractionResult read(const QString &path, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        return extract(path, path.endsWith(QLatin1String(".zip")) ? ZippedType : MimeType, flags);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip every other test, so none of them runs without a
        // plug-in.
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("book title, spaces collapsed", "book.fb2", Property::Title, QStringLiteral("The Long Orbit"));
        row("authors: full name, or the nickname; not the file's maker", "book.fb2", Property::Author,
            list({QStringLiteral("Ada K. Quill"), QStringLiteral("Starling")}));
        row("language of the book, not of its source", "book.fb2", Property::Language, QStringLiteral("en"));
        // A day without a time is expected as midnight in local time.
        row("date from its value, not its text; not the file's date", "book.fb2", Property::CreationDate,
            QDateTime(QDate(2019, 4, 1), QTime(0, 0), Qt::LocalTime));
        // The two paragraphs are joined by one line break, with none after the last.
        row("annotation as description, a line per paragraph", "book.fb2", Property::Description,
            QStringLiteral("A freighter crew finds a signal.\nNobody answers it."));
        row("keywords, one value each", "book.fb2", Property::Keywords,
            list({QStringLiteral("space"), QStringLiteral("freighter"), QStringLiteral("signal")}));
        row("genres", "book.fb2", Property::Genre, list({QStringLiteral("sf_space"), QStringLiteral("adventure")}));
        row("program used as generator", "book.fb2", Property::Generator, QStringLiteral("FB Writer 2.4"));
        row("publisher", "book.fb2", Property::Publisher, QStringLiteral("Harbour Books"));
        row("windows-1251: title", "cyrillic.fb2", Property::Title, QStringLiteral("Зимняя дорога"));
        row("windows-1251: author", "cyrillic.fb2", Property::Author, QStringLiteral("Иван Петров"));
        // Only a year is given, so the expected value is its first day: 1999 becomes 1 January
        // 1999, midnight.
        row("a year as the date's text", "cyrillic.fb2", Property::CreationDate,
            QDateTime(QDate(1999, 1, 1), QTime(0, 0), Qt::LocalTime));
        // An invalid QVariant stands for "nothing reported", which differs from an empty string.
        row("no annotation", "cyrillic.fb2", Property::Description, QVariant());
        // The zipped rows repeat values expected of the plain files, so both ways in must give the
        // same result.
        row("zipped: title", "book.fb2.zip", Property::Title, QStringLiteral("The Long Orbit"));
        row("zipped: genres", "book.fb2.zip", Property::Genre,
            list({QStringLiteral("sf_space"), QStringLiteral("adventure")}));
        row("zipped windows-1251: title", "cyrillic.fb2.zip", Property::Title, QStringLiteral("Зимняя дорога"));
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = read(fixture(file));
        verifyPropertyRow(result.properties());
        // Checked on every row, so even the one expecting no annotation needs a recognised
        // document read without a warning.
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
        QCOMPARE(result.warnings(), QStringList());
    }

    // The bodies' paragraphs, verses and titles; the description and the pictures' data are no text.
    void testText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bodies and notes")
            << "book.fb2"
            << QStringLiteral("The Long Orbit One The signal came at dawn. Out past the moon we wait A note.");
        QTest::newRow("windows-1251") << "cyrillic.fb2" << QStringLiteral("Снег шёл всю ночь.");
        QTest::newRow("zipped") << "book.fb2.zip"
                                << QStringLiteral(
                                       "The Long Orbit One The signal came at dawn. Out past the moon we wait A note.");
        QTest::newRow("zipped windows-1251") << "cyrillic.fb2.zip" << QStringLiteral("Снег шёл всю ночь.");
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        const SimpleExtractionResult result = read(fixture(file), ExtractionResult::ExtractPlainText);
        // simplified() turns line breaks and runs of spaces into single spaces, so the words and
        // their order are tested but not the line layout.
        QCOMPARE(result.text().simplified(), expected);
        // Only text was asked for, so metadata must not be reported along with it.
        QVERIFY(result.properties().isEmpty());
    }

    // Not FictionBook, or XML the bounded reader refuses before the root: a warning and nothing else.
    void testUnreadable_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The length is passed because the array would otherwise end at the leading null byte and
        // come out empty.
        QTest::newRow("noise") << QByteArray("\0\1", 2) + garbage(2048);
        // Well-formed XML, so it is the root element that must lead to the refusal.
        QTest::newRow("another XML vocabulary") << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\"/>");
        // The root has the right name here; only the declared encoding stands in the way.
        QTest::newRow("an unknown code page")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-no-such-page\"?><FictionBook/>");
        // Expanded, the two references would give sixteen letters of text; the test expects none
        // at all.
        QTest::newRow("entity declarations")
            << QByteArray("<!DOCTYPE FictionBook [<!ENTITY a \"aaaaaaaa\">]><FictionBook><body><p>&a;&a;</p></body>"
                          "</FictionBook>");
    }

    void testUnreadable()
    {
        QFETCH(QByteArray, data);
        const ScratchFile file(QStringLiteral("bad.fb2"), data);
        QVERIFY(file.isValid());
        // Both kinds of output are requested, so the empty results below come from the refusal and
        // not from the flags.
        const SimpleExtractionResult result =
            read(file.path(), ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QCOMPARE(result.warnings().size(), 1);
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.types().isEmpty());
        QVERIFY(result.text().isEmpty());
    }

    // A zipped book is its one ".fb2" entry: a zip of none or several, or one that
    // cannot be opened, is no such book, and a damaged entry keeps what came before
    // the damage; each gets one warning.
    void testZippedBooks_data()
    {
        QTest::addColumn<QByteArray>("data");
        // An invalid title means that none may be reported; an empty warning means that the read
        // must give no warnings.
        QTest::addColumn<QVariant>("title");
        QTest::addColumn<QString>("warning");

        const QByteArray book = readFile(fixture(QStringLiteral("book.fb2")));
        const QString notOne = QStringLiteral("Not a zipped FictionBook document: it holds no single book");
        QTemporaryDir dir;
        // Every archive is written to the same path and its bytes are taken back at once, so the
        // rows don't depend on the directory, which goes away when this function returns. A failed
        // write gives an empty array, which testZippedBooks() rejects.
        const auto zipped = [&dir](const ZipEntries &entries) {
            const QString path = dir.filePath(QStringLiteral("made.zip"));
            return writeZip(path, entries) ? readFile(path) : QByteArray();
        };
        QTest::newRow("two books") << zipped({{QStringLiteral("a.fb2"), book}, {QStringLiteral("b.fb2"), book}})
                                   << QVariant() << notOne;
        QTest::newRow("no book") << zipped({{QStringLiteral("readme.txt"), "Hello"}}) << QVariant() << notOne;
        // The entry must be found whatever the case of its suffix, and the picture beside it must
        // not count as a second book.
        QTest::newRow("one book beside other files, its suffix in capitals")
            << zipped({{QStringLiteral("cover.png"), "PNG"}, {QStringLiteral("Orbit.FB2"), book}})
            << QVariant(QStringLiteral("The Long Orbit")) << QString();
        const QByteArray packed = readFile(fixture(QStringLiteral("book.fb2.zip")));
        // A zip's directory of entries stands at its end, so the first half alone has lost it.
        QTest::newRow("cut short: no zip to open") << packed.left(packed.size() / 2) << QVariant() << notOne;
        // The entry's data starts after the 30-byte local header and its name.
        QByteArray damaged = packed;
        // 38 is the 30-byte header plus the eight characters of "book.fb2". Bytes 538 to 557 are
        // changed, which leaves the first 500 bytes of compressed data intact; the title has to
        // come from those. XOR with a non-zero value changes every byte it touches.
        for (int at = 38 + 500; at < 38 + 520; ++at) {
            damaged[at] = char(damaged.at(at) ^ 0x5a);
        }
        // Title and warning are both expected: the damage is reported without dropping what was
        // already read.
        QTest::newRow("a damaged entry") << damaged << QVariant(QStringLiteral("The Long Orbit"))
                                         << QStringLiteral("The compressed document is damaged");
    }

    void testZippedBooks()
    {
        QFETCH(QByteArray, data);
        QFETCH(QVariant, title);
        QFETCH(QString, warning);
        // Stops a row whose archive could not be made or read, which might otherwise pass as an
        // unreadable zip.
        QVERIFY(!data.isEmpty());
        const ScratchFile file(QStringLiteral("book.fb2.zip"), data);
        QVERIFY(file.isValid());
        const SimpleExtractionResult result = read(file.path());
        QCOMPARE(result.warnings(), warning.isEmpty() ? QStringList() : QStringList{warning});
        // checkValue() returns an empty string on success, so a mismatch prints its explanation as
        // the actual value.
        QCOMPARE(checkValue(result.properties(), Property::Title, title), QString());
    }

    // application/x-fictionbook+xml is an XML, and so a text/plain, subtype:
    // the collection hands it to this plug-in, not to the plain-text one.
    void testCollectionPrefersTheExactType()
    {
        // The helper builds its own collection and requires exactly one extractor for the type,
        // reporting a title and no line count.
        const QString failure =
            checkServedByItsOwnPlugin(fixture(QStringLiteral("book.fb2")), MimeType, Property::Title);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

// Runs under a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(FictionBookExtractorTest)

#include "fictionbookextractortest.moc"
