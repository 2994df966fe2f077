/*
 * Runs the plug-in for lightweight markup formats over fixtures and small written sources, and
 * checks the properties, text, type and warnings it gives. The plug-in is loaded once, before the
 * first case, and the cases share it; they hand it a path with a MIME type chosen by the test, so
 * type detection plays no part. Tables of rows drive most cases: a row names a fixture or holds
 * the source itself, and the slot of the same name reads it and compares. The last case goes
 * through an ExtractorCollection of its own instead, to check which plug-in is picked for a type.
 */
#include "plugintest.h"

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// Looks up the part of the name after its last dot, so "article.md" gives "md" and then
// text/markdown. The fixed table keeps the tests independent of the MIME database installed on the
// machine.
QString mimeTypeOf(const QString &name)
{
    // Built on the first call and only read after that.
    static const QHash<QString, QString> types = {
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("rst"), QStringLiteral("text/x-rst")},
        {QStringLiteral("org"), QStringLiteral("text/org")},
        {QStringLiteral("t2t"), QStringLiteral("text/x-txt2tags")},
        {QStringLiteral("etx"), QStringLiteral("text/x-setext")},
        {QStringLiteral("mgp"), QStringLiteral("application/x-magicpoint")},
        {QStringLiteral("enriched"), QStringLiteral("text/enriched")},
        {QStringLiteral("rtx"), QStringLiteral("text/richtext")},
        {QStringLiteral("rt"), QStringLiteral("text/vnd.rn-realtext")},
    };
    // A suffix missing from the table gives an empty type, not an error, so a fixture with a new
    // suffix needs an entry above.
    return types.value(QFileInfo(name).suffix());
}

// The start of a day in local time, which is what a date written without a time is expected to
// become. QDateTime compares instants, so midnight in UTC would not equal it wherever the local
// offset is not zero.
QDateTime localMidnight(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::LocalTime);
}

// For the cases that want properties and text from one read. The fixture cases ask for one of the
// two at a time, to see that the other stays out or is not needed.
const auto everything = ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText;
}

// QTest pairs a slot with its table by name: testText_data() fills the rows, then testText() runs
// once for each. Renaming one without the other leaves the QFETCH calls without data.
class MarkupExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    // The type comes from the caller and not from the file, so a scratch file without a suffix can
    // be read as any of the formats.
    SimpleExtractionResult read(const QString &path, const QString &mimetype,
                                ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        return extract(path, mimetype, flags);
    }

    // Takes the bare fixture name, since both the path and the type are derived from it.
    SimpleExtractionResult readFixture(const QString &file, ExtractionResult::Flags flags)
    {
        return read(fixture(file), mimeTypeOf(file), flags);
    }

private Q_SLOTS:
    // QTest runs this before the other slots and skips them if it fails, so they need not check
    // that the plug-in is there.
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    // An invalid QVariant as the expected value means that the property must be absent, which is
    // not the same as empty or 0.
    void testProperties_data()
    {
        addPropertyColumns();
        // A plain function pointer: default arguments do not carry over to it, so the rows have to
        // give all four values.
        const auto row = addPropertyRow;
        row("Markdown: front matter title before the first heading", "article.md", Property::Title,
            QStringLiteral("Tides of the North Sea"));
        row("Markdown: front matter authors, an inline list", "article.md", Property::Author,
            list({QStringLiteral("Ines Brandt"), QStringLiteral("Ola Nygård")}));
        row("Markdown: front matter date", "article.md", Property::CreationDate, localMidnight(2024, 5, 17));
        row("Markdown: lang as language", "article.md", Property::Language, QStringLiteral("de-DE"));
        row("Markdown: description", "article.md", Property::Description, QStringLiteral("A short field report"));
        row("Markdown: tags, a block list, as keywords", "article.md", Property::Keywords,
            list({QStringLiteral("tides"), QStringLiteral("coast")}));
        // The six lines are those of this fixture's text in testText_data().
        row("Markdown: lines of the text, not of the markup", "article.md", Property::LineCount, 6);
        // Counted over the same text, line by line: 7 + 11 + 6 + 2 + 2 + 2 = 30. An option such as
        // --station=cuxhaven is one word, so words are split at blanks, not at punctuation.
        row("Markdown: words of the text, not of the markup", "article.md", Property::WordCount, 30);
        row("Markdown: the first level-1 heading as title", "heading.md", Property::Title,
            QStringLiteral("Setext Title"));
        row("Markdown without front matter: no author", "heading.md", Property::Author, QVariant());
        row("reStructuredText: the lone top title", "guide.rst", Property::Title, QStringLiteral("The Field Guide"));
        // One author is expected as a plain string, where the two of article.md are a list.
        row("reStructuredText: author field", "guide.rst", Property::Author, QStringLiteral("Mira Okafor"));
        row("reStructuredText: date field", "guide.rst", Property::CreationDate, localMidnight(2023, 11, 2));
        row("reStructuredText: copyright field", "guide.rst", Property::Copyright,
            QStringLiteral("2023 Mira Okafor, CC BY 4.0"));
        row("reStructuredText: keywords field", "guide.rst", Property::Keywords,
            list({QStringLiteral("birds"), QStringLiteral("estuaries")}));
        row("reStructuredText: abstract over two lines as description", "guide.rst", Property::Description,
            QStringLiteral("Where to watch waders at high tide."));
        row("reStructuredText: two titles at the top level, no document title", "sections.rst", Property::Title,
            QVariant());
        row("Org: title", "notes.org", Property::Title, QStringLiteral("Garden Notes"));
        row("Org: author", "notes.org", Property::Author, QStringLiteral("Tomas Reyes"));
        row("Org: date from a timestamp", "notes.org", Property::CreationDate, localMidnight(2024, 4, 2));
        row("Org: language", "notes.org", Property::Language, QStringLiteral("es"));
        row("Org: keywords split at blanks", "notes.org", Property::Keywords,
            list({QStringLiteral("garden"), QStringLiteral("compost")}));
        row("Org: description", "notes.org", Property::Description, QStringLiteral("What grew this spring"));
        row("txt2tags: first header line as title", "manual.t2t", Property::Title,
            QStringLiteral("The Lantern Manual"));
        row("txt2tags: second as author", "manual.t2t", Property::Author, QStringLiteral("Ada Lindqvist"));
        row("txt2tags: third as date", "manual.t2t", Property::CreationDate, localMidnight(2022, 8, 30));
        row("txt2tags: an empty first line, no header", "noheader.t2t", Property::Title, QVariant());
        row("txt2tags: no header, its words counted", "noheader.t2t", Property::WordCount, 5);
        row("setext: the first title underlined with =", "readme.etx", Property::Title,
            QStringLiteral("Harbour Notes"));
        row("MagicPoint: a page per %page", "talk.mgp", Property::PageCount, 2);
        row("MagicPoint: lines of the slides' text", "talk.mgp", Property::LineCount, 3);
        // The expected text has 12 words in its first line, 7 in its second and 1 in its last.
        // "Content-less" and "<literal>" count as one word each.
        row("enriched: words without the commands", "letter.enriched", Property::WordCount, 20);
        row("richtext: lines broken by <nl> only", "memo.rtx", Property::LineCount, 3);
    }

    void testProperties()
    {
        QFETCH(QString, file);
        // No text is asked for here, so the line and word counts must come out without
        // ExtractPlainText.
        const SimpleExtractionResult result = readFixture(file, ExtractionResult::ExtractMetaData);
        verifyPropertyRow(result.properties());
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
        // checkWarnings() gives its complaint as a string. Comparing that with an empty one prints
        // the complaint when the case fails.
        QCOMPARE(checkWarnings(result, 0), QString());
    }

    // The whole text, so that a markup character or a URL left in shows.
    void testText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Markdown: no front matter, URLs, HTML or markup; code kept")
            << "article.md"
            << "A heading that is not the title\nLow water came early, with strong wind and code in between.\n"
               "See the gauge and a buoy.\nfirst item\nsecond item\ntide --station=cuxhaven";
        QTest::newRow("reStructuredText: no adornments, fields, options, roles or comments")
            << "guide.rst"
            << "The Field Guide\nIntroduction\nRead the tide tables and the gauge first,\n"
               "see the maps and footnote for details.\nBring boots.\nA literal block follows:\nwatch --birds\n"
               "The footnote's text.\nMethods\nCount every bird.";
        QTest::newRow("Org: no keyword lines, drawers, planning, comments or markup")
            << "notes.org"
            << "Sow the beans\nPlant them deep and water daily, see the bean guide.\nbuy seeds\ndig beds\n"
               "crop rows\nbeans 4\nwater --all";
        QTest::newRow("txt2tags: no header, settings, comments or marks")
            << "manual.t2t"
            << "Lighting\nTurn the knob slowly and read the manual page.\ncheck the wick\nlantern --on";
        QTest::newRow("setext: no underlines or marks, nothing after $$")
            << "readme.etx"
            << "Harbour Notes\nBoats leave at dawn and return late.\nSubhead\nAsk for the harbour master.";
        QTest::newRow("MagicPoint: no directives or comments")
            << "talk.mgp"
            << "Ocean Currents\nWarm water moves north\nCold water sinks";
        QTest::newRow("enriched: << as <, parameters dropped, a lone newline a blank, nofill kept")
            << "letter.enriched"
            << "Content-less text with bold words, one line broken by a single newline.\n"
               "A <literal> bracket and red text. kept\nlines";
        QTest::newRow("richtext: <lt> as <, <nl> breaks, comments dropped")
            << "memo.rtx"
            << "Memo\nThis line is joined to this one.\nA <tag written out. Last words.";
        QTest::newRow("RealText: references decoded, <br/> breaks") << "caption.rt"
                                                                    << "Harbour & lights\nSecond <line>";
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        const SimpleExtractionResult result = readFixture(file, ExtractionResult::ExtractPlainText);
        // Only white space at the two ends is forgiven; line breaks and blanks within the text
        // must match exactly.
        QCOMPARE(result.text().trimmed(), expected);
        // Metadata was not asked for, so not even a title found on the way to the text may be
        // reported.
        QVERIFY(result.properties().isEmpty());
    }

    // Small documents for the rules the fixtures do not show.
    void testRules_data()
    {
        // verifyPropertyRow() is given the properties alone and fetches the rest from the current
        // row, so the column names and types here must suit it. That is why the property is stored
        // as an int.
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("property");
        QTest::addColumn<QVariant>("expected");
        // A reader that took the unclosed block for front matter would give "Not front matter"
        // instead.
        QTest::newRow("front matter never closed: a thematic break, then text")
            << "text/markdown" << QByteArray("---\ntitle: Not front matter\n\n# Real\n") << int(Property::Title)
            << QVariant(QStringLiteral("Real"));
        // YAML writes a quote within single quotes twice, so 'It''s' stands for It's.
        QTest::newRow("front matter: a nested mapping is skipped, the next key read")
            << "text/markdown" << QByteArray("---\nauthor:\n  name: X\n  mail: x@y\ntitle: 'It''s'\n---\nText\n")
            << int(Property::Title) << QVariant(QStringLiteral("It's"));
        QTest::newRow("front matter: keywords written as one text")
            << "text/markdown" << QByteArray("---\nkeywords: alpha, beta\n---\n") << int(Property::Keywords)
            << list({QStringLiteral("alpha"), QStringLiteral("beta")});
        // Folding turns the line break between "one" and "two" into a blank, and the break after
        // "two" must not remain in the value.
        QTest::newRow("front matter: folded description")
            << "text/markdown" << QByteArray("---\ndescription: >\n  one\n  two\n---\n") << int(Property::Description)
            << QVariant(QStringLiteral("one two"));
        QTest::newRow("Markdown: a level-2 heading is no title")
            << "text/markdown" << QByteArray("## Minor\n\ntext\n") << int(Property::Title) << QVariant();
        QTest::newRow("reStructuredText: a title after text is no document title")
            << "text/x-rst" << QByteArray("Intro text.\n\nLate title\n==========\n") << int(Property::Title)
            << QVariant();
        QTest::newRow("reStructuredText: authors separated by semicolons")
            << "text/x-rst" << QByteArray(":Authors: A. One; B. Two\n\nText.\n") << int(Property::Author)
            << list({QStringLiteral("A. One"), QStringLiteral("B. Two")});
        QTest::newRow("reStructuredText: fields after text are no bibliographic fields")
            << "text/x-rst" << QByteArray("Text.\n\n:Author: Nobody\n") << int(Property::Author) << QVariant();
        QTest::newRow("reStructuredText: keywords from the meta directive")
            << "text/x-rst" << QByteArray(".. meta::\n   :keywords: one, two\n\nText.\n") << int(Property::Keywords)
            << list({QStringLiteral("one"), QStringLiteral("two")});
        // The four words are ":NOTES:", "kept", "words" and "Next"; the star of the headline is
        // not one. A drawer taken to run to the end of the file would swallow them.
        QTest::newRow("Org: a drawer never closed is text")
            << "text/org" << QByteArray(":NOTES:\nkept words\n* Next\n") << int(Property::WordCount) << QVariant(4);
        // The second line has its keyword in lower case, so this also checks that case does not
        // matter. The parts are joined by one blank.
        QTest::newRow("Org: a title given twice continues")
            << "text/org" << QByteArray("#+TITLE: First\n#+title: Second\n") << int(Property::Title)
            << QVariant(QStringLiteral("First Second"));
        // The header goes by position, so "Body" must not move up to become the author.
        QTest::newRow("txt2tags: a blank second line ends the header")
            << "text/x-txt2tags" << QByteArray("Title only\n\nBody\n") << int(Property::Author) << QVariant();
        QTest::newRow("txt2tags: a date the converter fills in is none")
            << "text/x-txt2tags" << QByteArray("T\nA\n%%mtime(%Y)\n\nBody\n") << int(Property::CreationDate)
            << QVariant();
        // The two breaks leave an empty line between "a" and "b". The count is still 2, since only
        // lines with text are counted.
        QTest::newRow("enriched: three newlines are two line breaks")
            << "text/enriched" << QByteArray("a\n\n\nb\n") << int(Property::LineCount) << QVariant(2);
        // The count must be present and 0. An invalid QVariant would ask for no count at all.
        QTest::newRow("an empty file: no lines")
            << "text/x-rst" << QByteArray() << int(Property::LineCount) << QVariant(0);
    }

    void testRules()
    {
        QFETCH(QString, mimetype);
        QFETCH(QByteArray, source);
        // The name has no suffix, so only the MIME type passed along tells the reader which markup
        // it is.
        const ScratchFile file(QStringLiteral("document"), source);
        QVERIFY(file.isValid());
        const SimpleExtractionResult result = read(file.path(), mimetype, everything);
        verifyPropertyRow(result.properties());
        QCOMPARE(checkWarnings(result, 0), QString());
    }

    // A file beyond the first MiB gives its beginning, and no counts, which
    // would be those of a part.
    void testLargeFileGivesNoCounts()
    {
        // A repeat is 36 bytes, 34 for the seven words and 2 for the newlines, so 65536 of them
        // make 2.25 MiB, well past the limit. The heading stands first so that it lies in the part
        // that is read.
        const QByteArray source = "# Long\n\n" + repeated("word word word word word word word\n\n", 64 * 1024);
        const ScratchFile file(QStringLiteral("long.md"), source);
        QVERIFY(file.isValid());
        const SimpleExtractionResult result = read(file.path(), QStringLiteral("text/markdown"), everything);
        QCOMPARE(result.properties().value(Property::Title), QVariant(QStringLiteral("Long")));
        // contains() and not value(), because a count that is present but wrong has to fail too.
        QVERIFY(!result.properties().contains(Property::WordCount));
        QVERIFY(!result.properties().contains(Property::LineCount));
        // The lower bound shows that most of the first MiB was turned into text, the upper one
        // that reading stopped there. The source is ASCII, so a character of the text stands for a
        // byte of the file.
        QVERIFY(result.text().size() > 512 * 1024);
        QVERIFY(result.text().size() <= 1024 * 1024);
    }

    // Inputs that cost a careless reader time squared in their size or one
    // level of recursion a character: each must be read within the test
    // runner's patience and bounded memory.
    void testHostileInput_data()
    {
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QByteArray>("source");
        // About as much as is read of a file, so a pattern fills all of it. Work squared in this
        // size would be some 10^12 steps, which no time limit would let pass.
        const int size = 1024 * 1024;
        // In each repeat the inner brackets close as an empty link while the image opener before
        // them stays open, so about 175000 openers pile up. Going through the pile again at each
        // closing bracket would be squared work.
        QTest::newRow("Markdown: image openers closed by empty links")
            << "text/markdown" << repeated("![[]()", size / 6);
        // A character is a level here, so a reader that calls itself for each level would need
        // about a million stack frames.
        QTest::newRow("Markdown: block quotes nested a MiB deep") << "text/markdown" << QByteArray(size, '>');
        QTest::newRow("Markdown: lists nested on every line") << "text/markdown" << repeated(" - a\n", size / 5);
        QTest::newRow("Markdown: unclosed front matter") << "text/markdown"
                                                         << "---\n" + repeated("a: b\n", size / 5);
        QTest::newRow("reStructuredText: footnote references") << "text/x-rst" << repeated("[x]_ ", size / 5);
        // A search that tries each blank as a start and runs on to the end of the blanks before it
        // fails repeats nearly the whole run each time.
        QTest::newRow("reStructuredText: blanks before a target's end") << "text/x-rst"
                                                                        << "a" + QByteArray(size - 8, ' ') + ">`";
        // Title and underline are equally long, 524288 characters each, so the underline is not
        // too short for the title.
        QTest::newRow("reStructuredText: an adornment line under a long title")
            << "text/x-rst" << QByteArray(size / 2, 'a') + '\n' + QByteArray(size / 2, '=');
        // There are 262144 openers; looking for the end of each one through the rest of the file
        // would be squared work.
        QTest::newRow("Org: drawer openers without an end") << "text/org" << repeated(":A:\n", size / 4);
        // The single bracket at the end matters: a reader that gives up early when no closing
        // bracket follows would still find one from each opener, and search in vain for the pair.
        QTest::newRow("Org: unclosed links, a bracket at the end") << "text/org" << repeated("[[a", size / 3) + "]";
        QTest::newRow("Org: unclosed footnotes, a bracket at the end")
            << "text/org" << repeated("[fn:", size / 4) + "]";
        QTest::newRow("Org: blanks in a headline before its end") << "text/org"
                                                                  << "* x" + QByteArray(size - 8, ' ') + ":a";
        // The empty first line means that there is no header, so the long line is read as body
        // text and not as the document's title.
        QTest::newRow("txt2tags: a title mark without its end")
            << "text/x-txt2tags"
            << "\n" + QByteArray(size / 2, '=') + QByteArray(size / 2, 'a');
        QTest::newRow("txt2tags: unclosed links") << "text/x-txt2tags" << repeated("[a b ", size / 5);
        QTest::newRow("enriched: commands never closed") << "text/enriched" << QByteArray(size, '<');
        QTest::newRow("RealText: references never closed") << "text/vnd.rn-realtext" << QByteArray(size, '&');
    }

    void testHostileInput()
    {
        QFETCH(QString, mimetype);
        QFETCH(QByteArray, source);
        // The helper's string is empty on success, and so must be the lambda's. The limits on the
        // read are set in the helper, not here.
        const QString failure = runBoundedOn(QStringLiteral("hostile"), source, [&](const QString &path) {
            const SimpleExtractionResult result = read(path, mimetype, everything);
            // The type is checked first, so that a read which gave up at once does not pass for a
            // fast one.
            return result.types() == QList<Type::Type>{Type::Document} ? checkWarnings(result, 0)
                                                                       : QStringLiteral("not read");
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void testBinaryIsWarned()
    {
        // The length is given because QByteArray would otherwise stop at the first NUL: 8 bytes of
        // heading and newline plus 4 control bytes are 12. The file starts as valid Markdown, so
        // its first bytes do not give it away.
        const ScratchFile file(QStringLiteral("binary.md"), QByteArray("# Title\n\0\1\2\3", 12) + garbage(256));
        QVERIFY(file.isValid());
        const QString failure = checkUnreadable(read(file.path(), QStringLiteral("text/markdown"), everything));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Every type served is a text/plain subtype: the collection must hand it to
    // this plug-in, not to the plain-text one, which would count the markup.
    void testCollectionPrefersTheExactType_data()
    {
        // One fixture for each type in mimeTypeOf(); a type added there needs a row here as well.
        addFixtureRows({QStringLiteral("article.md"), QStringLiteral("guide.rst"), QStringLiteral("notes.org"),
                        QStringLiteral("manual.t2t"), QStringLiteral("readme.etx"), QStringLiteral("talk.mgp"),
                        QStringLiteral("letter.enriched"), QStringLiteral("memo.rtx"), QStringLiteral("caption.rt")});
    }

    void testCollectionPrefersTheExactType()
    {
        QFETCH(QString, file);
        // Kept in a variable to the end of the test, because the extractors are used through plain
        // pointers taken from it.
        const ExtractorCollection collection;
        const QList<Extractor *> extractors = collection.fetchExtractors(mimeTypeOf(file));
        // Exactly one: a second would add its own reading to the result. The check also guards
        // first(), which must not be called on an empty list.
        QCOMPARE(extractors.size(), 1);
        SimpleExtractionResult result(fixture(file), mimeTypeOf(file), ExtractionResult::ExtractMetaData);
        extractors.first()->extract(&result);
        // The plain-text reader would type it Text and count the markup's words.
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
    }
};

// Starts a QCoreApplication, so the test needs no display. The moc include after it is required
// because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(MarkupExtractorTest)
#include "markupextractortest.moc"
