/*
 * Drives the XML reader plug-in over fixture files and small documents built in place, and
 * compares what it extracts with expected values. The plug-in is loaded once, before the
 * data-driven tests, and results arrive as a SimpleExtractionResult holding properties, types,
 * text and warnings. One group of tests reads fixtures under the MIME type the database gives
 * them; another forces plain application/xml to see what the reader works out from content alone.
 * Damaged and oversized input is checked for partial text and a warning. The last tests go through
 * ExtractorCollection instead, to see which plug-in is picked for a type.
 */
#include "exacttypetest.h"
#include "gzipped.h"
#include "plugintest.h"

#include <QMimeDatabase>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// Passed as the type where the document itself, not its name, must decide how it is read. The
// collection test also tells the XML reader from others by whether it lists this type.
const QString XmlType = QStringLiteral("application/xml");

// Asks for metadata and text in one pass, so a test on damaged input can check the text, the
// warnings and the missing properties of a single result.
const ExtractionResult::Flags Everything = ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText;
}

class XmlExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    // Typed as the tool types it: by name and content.
    SimpleExtractionResult read(const QString &path, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        // The type comes from the MIME database of the machine, so a result here depends on that
        // database as well as on the reader. Tests that need a fixed type call extract()
        // themselves.
        return extract(path, QMimeDatabase().mimeTypeForFile(path).name(), flags);
    }

private Q_SLOTS:
    // Qt Test runs this slot before all the others and skips them if it fails, so the tests below
    // can rely on a loaded plug-in.
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testProperties_data()
    {
        // Rows give a label, a file, a property and its expected value. A default-constructed
        // QVariant as expected value stands for a property that must be missing, which is how the
        // rows on invented titles and word counts work.
        addPropertyColumns();
        // A function pointer carries no default arguments, so rows written through this short name
        // have to pass all four values.
        const auto row = addPropertyRow;
        row("generic: the root's language", "notes.xml", Property::Language, QStringLiteral("de-AT"));
        row("generic: no word count of the markup", "notes.xml", Property::WordCount, QVariant());
        row("generic: no line count", "notes.xml", Property::LineCount, QVariant());
        row("generic: no title invented", "notes.xml", Property::Title, QVariant());

        row("RSS: channel title, spaces collapsed; not the image's", "news.rss", Property::Title,
            QStringLiteral("Harbour News"));
        // The expected text holds a bare ampersand and no tags: the HTML inside the description
        // has to be decoded and stripped, not copied as it stands.
        row("RSS: description, escaped HTML as text", "news.rss", Property::Description,
            QStringLiteral("What happens at the harbour & around it"));
        row("RSS: managing editor's name as author, not the mail", "news.rss", Property::Author,
            QStringLiteral("Mary Pike"));
        // QDateTime equality compares instants, so 15:30 at an offset of +01:00 would equal this
        // 14:30 UTC too. The row pins the moment, not how the feed spells its zone.
        row("RSS: publication date in RFC 822 form, not the last build", "news.rss", Property::CreationDate,
            QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC));
        // Language codes are expected in several spellings: de-AT, en-gb here, de_DE for Qt
        // Linguist. A change that normalised case or separator would break these rows.
        row("RSS: language", "news.rss", Property::Language, QStringLiteral("en-gb"));
        row("RSS: copyright", "news.rss", Property::Copyright, QStringLiteral("Copyright 2024 Harbour Press"));
        row("RSS: generator", "news.rss", Property::Generator, QStringLiteral("Quill Feeds 1.2"));

        row("Atom: feed title, not the entry's", "updates.atom", Property::Title, QStringLiteral("Journal du port"));
        row("Atom: subtitle as description", "updates.atom", Property::Description,
            QStringLiteral("Les nouvelles du quai"));
        row("Atom: the author's name, not the mail", "updates.atom", Property::Author, QStringLiteral("Marie Brochet"));
        row("Atom: the feed's update, not the entry's", "updates.atom", Property::CreationDate,
            QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC));
        row("Atom: language of the root", "updates.atom", Property::Language, QStringLiteral("fr"));
        row("Atom: rights as copyright", "updates.atom", Property::Copyright, QStringLiteral("© 2024 Port Presse"));
        row("Atom: generator", "updates.atom", Property::Generator, QStringLiteral("Quill"));

        row("OPML: title", "reading.opml", Property::Title, QStringLiteral("Reading list"));
        row("OPML: owner as author", "reading.opml", Property::Author, QStringLiteral("Mary Pike"));
        row("OPML: date created", "reading.opml", Property::CreationDate,
            QDateTime(QDate(2024, 3, 4), QTime(9, 15), Qt::UTC));

        row("DocBook 5: title from info", "guide.dbk", Property::Title, QStringLiteral("Knots for Beginners"));
        // Several values are expected as a list and a lone one as a plain string, as in the
        // DocBook 4 author row. Code that always returned a list, or joined the names into one
        // string, would change what callers get.
        row("DocBook 5: authors, given name and surname joined, no affiliation", "guide.dbk", Property::Author,
            list({QStringLiteral("Ada Quill"), QStringLiteral("Bo Lind")}));
        // A date without a time or zone is taken as midnight in local time, unlike the feeds'
        // timestamps, which are UTC. Expecting UTC here would make the row fail on machines whose
        // zone is not at offset zero on that day.
        row("DocBook 5: date", "guide.dbk", Property::CreationDate,
            QDateTime(QDate(2023, 11, 2), QTime(0, 0), Qt::LocalTime));
        // The paragraphs end up in one string with a single space between them; without it the
        // sentences would run together as "knots.One".
        row("DocBook 5: abstract's paragraphs as description", "guide.dbk", Property::Description,
            QStringLiteral("Six knots. One afternoon."));
        row("DocBook 5: keywords, one value each", "guide.dbk", Property::Keywords,
            list({QStringLiteral("knots"), QStringLiteral("sailing")}));
        row("DocBook 5: copyright's year and holder", "guide.dbk", Property::Copyright,
            QStringLiteral("2023 Harbour School"));
        row("DocBook 5: language", "guide.dbk", Property::Language, QStringLiteral("en"));
        row("DocBook 4: title from bookinfo", "manual.xml", Property::Title, QStringLiteral("Båtens handbok"));
        row("DocBook 4: author in a group, no mail", "manual.xml", Property::Author, QStringLiteral("Sven Ek"));
        // A bare year is filled up to its first day: 2022 becomes 1 January 2022, midnight local
        // time.
        row("DocBook 4: a year as publication date", "manual.xml", Property::CreationDate,
            QDateTime(QDate(2022, 1, 1), QTime(0, 0), Qt::LocalTime));
        row("DocBook 4: lang attribute", "manual.xml", Property::Language, QStringLiteral("sv"));

        row("XBEL: title", "bookmarks.xbel", Property::Title, QStringLiteral("Harbour links"));
        row("XBEL: description", "bookmarks.xbel", Property::Description, QStringLiteral("Links for the crew"));

        row("KML: the document's name as title, not a folder's", "harbours.kml", Property::Title,
            QStringLiteral("North Sea harbours"));
        row("KML: description without its markup", "harbours.kml", Property::Description,
            QStringLiteral("Harbours worth a stop"));

        row("GPX 1.1: metadata name as title, not a track's", "walk.gpx", Property::Title, QStringLiteral("Dune walk"));
        row("GPX 1.1: desc as description", "walk.gpx", Property::Description,
            QStringLiteral("Along the dunes and back"));
        row("GPX 1.1: the author's name", "walk.gpx", Property::Author, QStringLiteral("Bo Lind"));
        row("GPX 1.1: the metadata's time, not a point's", "walk.gpx", Property::CreationDate,
            QDateTime(QDate(2024, 5, 1), QTime(7, 30), Qt::UTC));
        row("GPX 1.1: keywords, one value each", "walk.gpx", Property::Keywords,
            list({QStringLiteral("dunes"), QStringLiteral("walking")}));
        row("GPX: no point taken as the file's location", "walk.gpx", Property::PhotoGpsLatitude, QVariant());
        row("GPX 1.0: name under the root", "old.gpx", Property::Title, QStringLiteral("Harbour loop"));
        row("GPX 1.0: author as text", "old.gpx", Property::Author, QStringLiteral("Mary Pike"));
        row("GPX 1.0: time", "old.gpx", Property::CreationDate, QDateTime(QDate(2003, 7, 14), QTime(10, 0), Qt::UTC));

        row("SMIL: title from its meta element", "show.smil", Property::Title, QStringLiteral("Harbour slides"));
        row("SMIL: author", "show.smil", Property::Author, QStringLiteral("Mary Pike"));
        row("SMIL: copyright", "show.smil", Property::Copyright, QStringLiteral("2024 Harbour Press"));

        row("XLIFF 1.2: the target language, not the source's", "strings.xlf", Property::Language,
            QStringLiteral("de"));
        // The counts fit the text expected in testText: four sources, Open, Close, Save and Quit,
        // but only two targets. One target is a finished translation and one a draft, which leaves
        // two units in neither count, so translated plus draft need not add up to the total.
        row("XLIFF 1.2: every unit, with a target or not", "strings.xlf", Property::TranslationUnitsTotal, 4);
        row("XLIFF 1.2: translated units", "strings.xlf", Property::TranslationUnitsWithTranslation, 1);
        row("XLIFF 1.2: units to review as drafts", "strings.xlf", Property::TranslationUnitsWithDraftTranslation, 1);
        row("XLIFF 2: the target language", "strings2.xlf", Property::Language, QStringLiteral("fr"));
        row("XLIFF 2: segments", "strings2.xlf", Property::TranslationUnitsTotal, 3);
        // Two of the three segments count; the third is in the total only, so a segment's mere
        // presence does not make it translated.
        row("XLIFF 2: translated segments by their state", "strings2.xlf", Property::TranslationUnitsWithTranslation,
            2);
        row("Qt Linguist: the translation's language", "app_de.ts", Property::Language, QStringLiteral("de_DE"));
        // Three messages: one finished, one draft, and one in neither count. testText expects four
        // English sources from the same file, so a message left out of the counts can still have
        // its strings in the text.
        row("Qt Linguist: messages, the vanished one left out", "app_de.ts", Property::TranslationUnitsTotal, 3);
        row("Qt Linguist: finished translations", "app_de.ts", Property::TranslationUnitsWithTranslation, 1);
        row("Qt Linguist: unfinished ones with text as drafts", "app_de.ts",
            Property::TranslationUnitsWithDraftTranslation, 1);

        row("Qt Designer: author", "form.ui", Property::Author, QStringLiteral("Ada Quill"));
        row("XUL: the window's title", "prefs.xul", Property::Title, QStringLiteral("Harbour settings"));

        row("JNLP: title", "launch.jnlp", Property::Title, QStringLiteral("Tide Clock"));
        row("JNLP: vendor as publisher", "launch.jnlp", Property::Publisher, QStringLiteral("Harbour Software"));
        row("JNLP: the first description", "launch.jnlp", Property::Description, QStringLiteral("Shows the tides"));

        row("NZB: title from the head", "files.nzb", Property::Title, QStringLiteral("Harbour photos"));

        row("Maven: name as title", "pom.xml", Property::Title, QStringLiteral("Tide Clock"));
        row("Maven: description", "pom.xml", Property::Description, QStringLiteral("Shows the tides of a harbour"));
        row("Maven: developers as authors", "pom.xml", Property::Author, QStringLiteral("Ada Quill"));
        // The address is not lost: testText expects it in the text of the same file.
        row("Maven: the project's address is no download origin", "pom.xml", Property::OriginUrl, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        // Only metadata is asked for here, by the default flags of read(). The property and
        // expected value of the row are left to verifyPropertyRow.
        const SimpleExtractionResult result = read(fixture(file));
        verifyPropertyRow(result.properties());
        // Even the right value fails the row if the reader warned on the way, so these fixtures
        // must parse without complaint to their end.
        QCOMPARE(result.warnings(), QStringList());
    }

    // Feeds, outlines and the generic reader are text files; DocBook is a document.
    void testTypes_data()
    {
        QTest::addColumn<QString>("file");
        // The enum travels as int, which QTest columns accept without a metatype declaration;
        // testTypes casts it back.
        QTest::addColumn<int>("type");
        QTest::newRow("generic") << "notes.xml" << int(Type::Text);
        QTest::newRow("feed") << "news.rss" << int(Type::Text);
        QTest::newRow("DocBook") << "guide.dbk" << int(Type::Document);
        QTest::newRow("XSL-FO") << "leaflet.fo" << int(Type::Document);
        QTest::newRow("WML") << "menu.wml" << int(Type::Document);
        QTest::newRow("Dia, a drawing") << "chart.dia" << int(Type::Image);
        QTest::newRow("GPX") << "walk.gpx" << int(Type::Text);
    }

    void testTypes()
    {
        QFETCH(QString, file);
        QFETCH(int, type);
        // Comparing the whole list demands exactly one type: a DocBook file reported as both
        // Document and Text would fail.
        QCOMPARE(read(fixture(file)).types(), QList<Type::Type>{Type::Type(type)});
    }

    void testText_data()
    {
        // Expected texts are written with single spaces, since testText compares the inside of the
        // string as the reader delivers it.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        // Without a separator at element borders the last two numbers, 12 and 13, would merge into
        // 1213, and words of neighbouring elements would be lost to a search.
        QTest::newRow("generic: character data, no comment, instruction or script; words apart at tags")
            << "notes.xml"
            << QStringLiteral("Anna Jörg Treffen um acht, bitte pünktlich! Zwei < drei über zwei Zeilen 12 13");
        QTest::newRow("RSS: the items' titles and summaries, tags dropped")
            << "news.rss"
            << QStringLiteral("Ferry runs late Fog kept the ferry in port. Fish market opens Fresh cod every morning.");
        QTest::newRow("Atom: the entries' titles and summaries")
            << "updates.atom" << QStringLiteral("Le bac est en retard Le brouillard retient le bac.");
        QTest::newRow("OPML: the outline's texts, nested too")
            << "reading.opml" << QStringLiteral("Boats Sailing ships Ferries Weather");
        QTest::newRow("DocBook: the body, not the info block")
            << "guide.dbk" << QStringLiteral("The bowline Make a loop, then pass the end through.");
        QTest::newRow("XBEL: titles and addresses")
            << "bookmarks.xbel"
            << QStringLiteral("Weather http://tides.example/ Tide tables http://charts.example/ Charts");
        QTest::newRow("KML: the places' names, not coordinates") << "harbours.kml" << QStringLiteral("Esbjerg Fanø");
        QTest::newRow("GPX: waypoint, route and track names")
            << "walk.gpx" << QStringLiteral("Car park Way out Way back");
        // A null QString equals an empty one in Qt, so QString() matches whatever kind of empty
        // text the reader returns.
        QTest::newRow("SMIL: none") << "show.smil" << QString();
        QTest::newRow("XSL-FO: the blocks, not the page masters")
            << "leaflet.fo" << QStringLiteral("Open day Boats to see, free.");
        QTest::newRow("XLIFF: sources and targets, not notes")
            << "strings.xlf" << QStringLiteral("Open Öffnen Close Schliessen Save Quit");
        QTest::newRow("Qt Linguist: sources and translations, not contexts or locations")
            << "app_de.ts" << QStringLiteral("Open Öffnen Close Schliessen Save Print Drucken");
        // Each token of the formula stands alone, so the exponent is kept as a separate 2 and its
        // raised position is lost.
        QTest::newRow("MathML: the formula, not its TeX annotation") << "formula.mml" << QStringLiteral("E = m c 2");
        QTest::newRow("GtkBuilder: translatable strings only") << "dialog.glade" << QStringLiteral("Set sail Cast off");
        QTest::newRow("Qt Designer: strings, not those marked untranslatable")
            << "form.ui" << QStringLiteral("Harbour master Berth number");
        QTest::newRow("XUL: labels and text, no script")
            << "prefs.xul" << QStringLiteral("Show tides Times are local. Done");
        QTest::newRow("JNLP: none") << "launch.jnlp" << QString();
        QTest::newRow("NZB: the files' subjects, not message ids")
            << "files.nzb" << QStringLiteral("harbour photos part 1 of 2");
        QTest::newRow("Maven: the address, not the dependencies")
            << "pom.xml" << QStringLiteral("http://tides.example/clock");
        QTest::newRow("Dia: compressed; the strings without their quotes")
            << "chart.dia" << QStringLiteral("Load the boat Sail");
        QTest::newRow("WML: card titles and text, not the head")
            << "menu.wml" << QStringLiteral("Harbour Ferry times here. Times Every hour.");
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        // Only text is requested, so the property check at the end shows that the reader honours
        // the flags and does not hand out metadata nobody asked for.
        const SimpleExtractionResult result = read(fixture(file), ExtractionResult::ExtractPlainText);
        // Spaces collapsed by the reader, not here.
        QCOMPARE(result.text().trimmed(), expected);
        QVERIFY(result.properties().isEmpty());
    }

    // DocBook 4 has no namespace: named only .xml, it is told by its document type.
    void testDocBookByDocumentType()
    {
        // Forcing the generic type takes the MIME database out of play: the reader gets no hint of
        // DocBook from its caller and has to find it in the document.
        const SimpleExtractionResult result = extract(fixture(QStringLiteral("manual.xml")), XmlType);
        // checkValue returns a description of the mismatch, or an empty string when the value
        // fits. Other check helpers here follow the same pattern, which lets QVERIFY2 print the
        // reason.
        const QString failure = checkValue(result.properties(), Property::Title, QStringLiteral("Båtens handbok"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The same root without either is generic XML.
        const ScratchFile plain(QStringLiteral("book.xml"), "<book><bookinfo><title>Nur XML</title></bookinfo></book>");
        const SimpleExtractionResult generic = extract(plain.path(), XmlType, Everything);
        // Generic XML has no agreed meaning for an element called title, so its content may appear
        // only as text, as the next check shows.
        QVERIFY(!generic.properties().contains(Property::Title));
        QCOMPARE(generic.text().simplified(), QStringLiteral("Nur XML"));
    }

    // No root element to be found: a warning and nothing else.
    void testUnreadable_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The length is given because the constructor taking a C string would stop at the leading
        // zero byte and yield an empty array.
        QTest::newRow("noise") << QByteArray("\0\1", 2) + garbage(2048);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("plain text") << QByteArray("Dear Anna, see you at eight.\n");
        QTest::newRow("a declaration and nothing more") << QByteArray("<?xml version=\"1.0\"?>\n");
        // Zero repeats and an empty tail leave the noise as the whole payload: decompression
        // succeeds, and only then is there no XML to be found.
        QTest::newRow("gzip of noise") << gzipped(garbage(4096), QByteArray(), 0, QByteArray());
        // This document does have a root, but reading must end at the declaration before it. Were
        // the entity expanded, text would come out and the row would fail.
        QTest::newRow("entity declarations") << QByteArray("<!DOCTYPE n [<!ENTITY a \"aaaaaaaa\">]><n>&a;&a;</n>");
    }

    void testUnreadable()
    {
        QFETCH(QByteArray, data);
        const ScratchFile file(QStringLiteral("bad.xml"), data);
        // Makes sure the scratch file exists, so that an unreadable result is due to its content
        // and not to a file that was never written.
        QVERIFY(file.isValid());
        const QString failure = checkUnreadable(extract(file.path(), XmlType, Everything));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A document that goes wrong after its start: a warning, and what came before the fault.
    void testEndsEarly_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        // The text "two" is complete once the next tag starts, even though that tag is the wrong
        // one, so it is kept. Everything after the fault, here "three", is gone.
        QTest::newRow("mismatched tag") << QByteArray("<log><e>one</e><e>two</x><e>three</e></log>")
                                        << QStringLiteral("one two");
        // Here the data ends inside the text, so the fragment "tw" is dropped, not reported as a
        // word.
        QTest::newRow("cut off") << QByteArray("<log><e>one</e><e>tw") << QStringLiteral("one");
        // XML allows a single root. The first is complete and its text stays; the second is the
        // fault, and nothing of it may be added.
        QTest::newRow("a second root") << QByteArray("<log><e>one</e></log><log><e>two</e></log>")
                                       << QStringLiteral("one");
        QTest::newRow("nested deeper than any document")
            << QByteArray("<log><e>one</e>") + repeated("<d>", 600) + QByteArray("deep") << QStringLiteral("one");
        // XML predefines just five entities, and nbsp, known from HTML, is not among them. The
        // parser stops there, so "two" is not reached.
        QTest::newRow("undeclared entity")
            << QByteArray("<log><e>one</e><e>&nbsp;two</e></log>") << QStringLiteral("one");
    }

    void testEndsEarly()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        const ScratchFile file(QStringLiteral("damaged.xml"), data);
        const SimpleExtractionResult result = extract(file.path(), XmlType, Everything);
        QCOMPARE(result.text().simplified(), expected);
        // Exactly one warning is expected: none would hide that the text is incomplete. Comparing
        // with an empty string makes a failure print the helper's message.
        QCOMPARE(checkWarnings(result, 1), QString());
        // A fault later in the document must not cost the file its type, so that it is still found
        // as text.
        QCOMPARE(result.types(), QList<Type::Type>{Type::Text});
    }

    void testDamagedFixtureKeepsItsStart()
    {
        // Goes through read(), so the damaged file is also typed by the MIME database, whereas
        // testEndsEarly forces the type.
        const SimpleExtractionResult result = read(fixture(QStringLiteral("broken.xml")), Everything);
        QCOMPARE(result.text().simplified(), QStringLiteral("Erster Eintrag Zweiter Eintrag"));
        QCOMPARE(checkWarnings(result, 1), QString());
    }

    // A small file that inflates without end is read up to the XML limit, in bounded
    // memory, and the reader says it stopped; the same document within it is read to its end.
    void testInflationIsBounded()
    {
        // The title sits behind the bulk of the data as a marker: "Late" can show up in the text
        // only if the reader got to the end.
        const QByteArray tail = "</p><title>Late</title></doc>";
        // 80 blocks of 1 MiB inflate to 80 MiB, while a run of one letter deflates to a tiny
        // fraction of that. The XML limit must stay below this size for the test to mean anything;
        // if it is raised, raise the count too.
        const QString failure =
            runBoundedOn(QStringLiteral("bomb.xml"), gzipped("<doc><p>", QByteArray(1 << 20, 'a'), 80, tail),
                         [&](const QString &path) {
                             // Failures are returned as strings because QVERIFY contains a bare
                             // return, which does not compile in a lambda returning QString.
                             const SimpleExtractionResult result = extract(path, XmlType, Everything);
                             const QString late = result.text().contains(QLatin1String("Late"))
                                 ? QStringLiteral("read past the limit")
                                 : QString();
                             // Reading past the limit is reported first; only when the marker is
                             // absent is the single warning about stopping checked.
                             return late.isEmpty() ? checkWarnings(result, 1) : late;
                         });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The same structure at 2 MiB, within the limit. It shows that the marker is missing above
        // because of the limit, not because the reader would skip it anyway.
        const ScratchFile small(QStringLiteral("small.xml"), gzipped("<doc><p>", QByteArray(1 << 20, 'a'), 2, tail));
        const SimpleExtractionResult result = extract(small.path(), XmlType, Everything);
        // The trailing space is the separator the reader adds after an element's text; it is also
        // why testText trims before comparing.
        QVERIFY(result.text().endsWith(QLatin1String("Late ")));
        QCOMPARE(checkWarnings(result, 0), QString());
    }

    // The types this reader serves reach it, not the plain-text reader, through the
    // collection over the build's plug-ins.
    void testServedTypesReachThisReader_data()
    {
        // The properties named here are ones testProperties expects of the same files. The generic
        // file is checked by language, as it must have no title.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("property");
        QTest::newRow("generic XML") << "notes.xml" << int(Property::Language);
        QTest::newRow("RSS") << "news.rss" << int(Property::Title);
        QTest::newRow("Atom") << "updates.atom" << int(Property::Title);
        QTest::newRow("OPML") << "reading.opml" << int(Property::Title);
        QTest::newRow("DocBook") << "guide.dbk" << int(Property::Title);
        QTest::newRow("GPX") << "walk.gpx" << int(Property::Title);
        QTest::newRow("Qt Linguist") << "app_de.ts" << int(Property::TranslationUnitsTotal);
        QTest::newRow("XLIFF") << "strings.xlf" << int(Property::TranslationUnitsTotal);
        QTest::newRow("Maven") << "pom.xml" << int(Property::Title);
        QTest::newRow("SMIL") << "show.smil" << int(Property::Title);
    }

    void testServedTypesReachThisReader()
    {
        QFETCH(QString, file);
        QFETCH(int, property);
        const QString path = fixture(file);
        // The type is looked up just as read() does it, but the choice of plug-in is left to the
        // collection, not to the one loaded by this class.
        const QString failure =
            checkServedByItsOwnPlugin(path, QMimeDatabase().mimeTypeForFile(path).name(), Property::Property(property));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // XML types with readers of their own never reach this one, where the build has those
    // readers; nor do Sieve scripts, which the MIME database files under XML.
    void testOtherReadersKeepTheirTypes_data()
    {
        QTest::addColumn<QString>("mimetype");
        // The type name serves as row name as well, so a failure or skip names the type at once.
        // Types derived from application/xml in the MIME database could fall to the XML reader in
        // a lookup that follows parent types.
        for (const char *type :
             {"image/svg+xml", "application/xhtml+xml", "application/x-abiword", "application/x-fictionbook+xml",
              "application/xspf+xml", "application/rdf+xml", "application/vnd.oasis.opendocument.text-flat-xml",
              "application/vnd.oasis.opendocument.spreadsheet-flat-xml",
              "application/vnd.oasis.opendocument.presentation-flat-xml",
              "application/vnd.oasis.opendocument.graphics-flat-xml", "application/sieve"}) {
            QTest::newRow(type) << QString::fromLatin1(type);
        }
    }

    void testOtherReadersKeepTheirTypes()
    {
        QFETCH(QString, mimetype);
        ExtractorCollection collection;
        const QList<Extractor *> all = collection.allExtractors();
        // True if some extractor lists the type without listing application/xml too. The second
        // condition rules out the XML reader itself, which would otherwise count as the type's own
        // reader.
        const bool ownReader = std::any_of(all.cbegin(), all.cend(), [&](const Extractor *extractor) {
            return extractor->mimetypes().contains(mimetype) && !extractor->mimetypes().contains(XmlType);
        });
        // Without a dedicated reader in the build there is nothing to prefer, so who serves the
        // type is left open and the row is skipped, not failed.
        if (!ownReader) {
            QSKIP("this build has no reader of its own for the type");
        }
        // Looks at every extractor returned, not just the first, so the XML reader may not even be
        // a later candidate.
        for (const Extractor *extractor : collection.fetchExtractors(mimetype)) {
            QVERIFY2(!extractor->mimetypes().contains(XmlType), "the XML reader was picked");
        }
    }
};

// Starts a QCoreApplication without GUI, so the tests run without a display. The include below it
// is needed because a Q_OBJECT class defined in a .cpp file gets its moc code from there.
QTEST_GUILESS_MAIN(XmlExtractorTest)

#include "xmlextractortest.moc"
