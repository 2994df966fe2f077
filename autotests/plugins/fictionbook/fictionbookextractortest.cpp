#include "exacttypetest.h"
#include "plugintest.h"

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
const QString MimeType = QStringLiteral("application/x-fictionbook+xml");
}

class FictionBookExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    SimpleExtractionResult read(const QString &path, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        return extract(path, MimeType, flags);
    }

private Q_SLOTS:
    void initTestCase()
    {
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
        row("date from its value, not its text; not the file's date", "book.fb2", Property::CreationDate,
            QDateTime(QDate(2019, 4, 1), QTime(0, 0), Qt::LocalTime));
        row("annotation as description, a line per paragraph", "book.fb2", Property::Description,
            QStringLiteral("A freighter crew finds a signal.\nNobody answers it."));
        row("keywords, one value each", "book.fb2", Property::Keywords,
            list({QStringLiteral("space"), QStringLiteral("freighter"), QStringLiteral("signal")}));
        row("genres", "book.fb2", Property::Genre, list({QStringLiteral("sf_space"), QStringLiteral("adventure")}));
        row("program used as generator", "book.fb2", Property::Generator, QStringLiteral("FB Writer 2.4"));
        row("publisher", "book.fb2", Property::Publisher, QStringLiteral("Harbour Books"));
        row("windows-1251: title", "cyrillic.fb2", Property::Title, QStringLiteral("Зимняя дорога"));
        row("windows-1251: author", "cyrillic.fb2", Property::Author, QStringLiteral("Иван Петров"));
        row("a year as the date's text", "cyrillic.fb2", Property::CreationDate,
            QDateTime(QDate(1999, 1, 1), QTime(0, 0), Qt::LocalTime));
        row("no annotation", "cyrillic.fb2", Property::Description, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = read(fixture(file));
        verifyPropertyRow(result.properties());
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
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        const SimpleExtractionResult result = read(fixture(file), ExtractionResult::ExtractPlainText);
        QCOMPARE(result.text().simplified(), expected);
        QVERIFY(result.properties().isEmpty());
    }

    // Not FictionBook, or XML the bounded reader refuses before the root: a warning and nothing else.
    void testUnreadable_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("noise") << QByteArray("\0\1", 2) + garbage(2048);
        QTest::newRow("another XML vocabulary") << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\"/>");
        QTest::newRow("an unknown code page")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-no-such-page\"?><FictionBook/>");
        QTest::newRow("entity declarations")
            << QByteArray("<!DOCTYPE FictionBook [<!ENTITY a \"aaaaaaaa\">]><FictionBook><body><p>&a;&a;</p></body>"
                          "</FictionBook>");
    }

    void testUnreadable()
    {
        QFETCH(QByteArray, data);
        const ScratchFile file(QStringLiteral("bad.fb2"), data);
        QVERIFY(file.isValid());
        const SimpleExtractionResult result =
            read(file.path(), ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QCOMPARE(result.warnings().size(), 1);
        QVERIFY(result.properties().isEmpty());
        QVERIFY(result.types().isEmpty());
        QVERIFY(result.text().isEmpty());
    }

    // application/x-fictionbook+xml is an XML, and so a text/plain, subtype:
    // the collection hands it to this plug-in, not to the plain-text one.
    void testCollectionPrefersTheExactType()
    {
        const QString failure =
            checkServedByItsOwnPlugin(fixture(QStringLiteral("book.fb2")), MimeType, Property::Title);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(FictionBookExtractorTest)

#include "fictionbookextractortest.moc"
