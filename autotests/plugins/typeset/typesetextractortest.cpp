/*
 * Runs the typesetting extractor over fixtures in troff, TeX, Texinfo, LyX and SGML formats and
 * over generated sources. The fixture tests are tables: each row names a file and the property
 * value or plain text expected from it, and read() finds the MIME type and extracts with the flags
 * of that test. The generated sources reach the extractor as files too, but with an explicit MIME
 * type from their row. initTestCase() has to load the plugin before any extraction.
 */
#include "plugintest.h"

#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

// QObject has to be the first base for moc to accept the class.
class TypesetExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private:
    static QString mimeTypeOf(const QString &file)
    {
        // The mm memo has troff's generic name: the MIME database takes *.mm for Objective-C++.
        if (file == QLatin1String("memo.tr")) {
            return QStringLiteral("text/x-troff-mm");
        }
        // The lookup takes the fixture's full path, so both its name and its content can decide
        // the type. The result is passed to the extractor as it is.
        return QMimeDatabase().mimeTypeForFile(fixture(file)).name();
    }

    SimpleExtractionResult read(const QString &file, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        return extract(fixture(file), mimeTypeOf(file), flags);
    }

    QString textOf(const QString &file)
    {
        // simplified() turns each run of white space, line breaks included, into one space. The
        // expected texts can therefore be written on one line, but the tests do not see where
        // lines and paragraphs end.
        return read(file, ExtractionResult::ExtractPlainText).text().simplified();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    // Each row asks for one property of one file, so velmora-demo.1, with seven rows, is extracted
    // seven times, and a failure names the exact property. Rows are independent of each other and
    // of their order.
    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("man: name and section as title", "velmora-demo.1", Property::Title, QStringLiteral("VELMORA-DEMO(1)"));
        row("man: NAME line as description", "velmora-demo.1", Property::Description,
            QStringLiteral("velmora-demo - show what a file holds"));
        // A date without a time of day is expected as midnight in local time. The same form is
        // used for the other formats, further down through march10.
        row("man: date of .TH", "velmora-demo.1", Property::CreationDate,
            QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime));
        row("man: source as publisher", "velmora-demo.1", Property::Publisher, QStringLiteral("Velmora 2.1"));
        row("man: converter named in a comment as generator", "velmora-demo.1", Property::Generator,
            QStringLiteral("help2man 1.49.3"));
        // The text of this page in testText_data() has 46 parts between spaces. Three are lone
        // dashes, which are not words, so 43 remain; a part such as [OPTION]... or ls(1) counts as
        // one.
        row("man: words of the text, not of the requests", "velmora-demo.1", Property::WordCount, 43);
        // An invalid QVariant as the expected value marks a property that must be missing.
        row("man: no author from the AUTHOR section", "velmora-demo.1", Property::Author, QVariant());
        row("mdoc: title from .Dt", "listing.7", Property::Title, QStringLiteral("LISTING(7)"));
        // The name and the one-line description come from two macros and are expected joined by an
        // em dash, whereas the man page above keeps the hyphen of its NAME line.
        row("mdoc: description from .Nm and .Nd", "listing.7", Property::Description,
            QStringLiteral("listing \u2014 list what a directory holds"));
        row("mdoc: $Mdocdate$ date", "listing.7", Property::CreationDate,
            QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime));
        row("mdoc: operating system as publisher", "listing.7", Property::Publisher, QStringLiteral("Velmora 2.1"));
        row("ms: title", "notes.ms", Property::Title, QStringLiteral("Notes on Typesetting"));
        // Several values of one property are wrapped by list(); a single one is given plain, as
        // for the memo's author below.
        row("ms: one author per .AU", "notes.ms", Property::Author,
            list({QStringLiteral("Jane Roe"), QStringLiteral("John Doe")}));
        row("ms: abstract as description", "notes.ms", Property::Description, QStringLiteral("A short abstract."));
        row("ms: date with a comma", "notes.ms", Property::CreationDate,
            QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime));
        row("ms: no description from a heading", "overview.me", Property::Description, QVariant());
        row("mm: title", "memo.tr", Property::Title, QStringLiteral("Quarterly Memo"));
        row("mm: author from the arguments of .AU", "memo.tr", Property::Author, QStringLiteral("Jane Roe"));
        row("mm: date", "memo.tr", Property::CreationDate, QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime));
        row("me: words", "overview.me", Property::WordCount, 8);
        const QDateTime march10(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime);
        row("LaTeX: title without its markup, accents composed", "paper.tex", Property::Title,
            QStringLiteral("\u00dcber Satz und Text"));
        row("LaTeX: authors split on \\and, affiliations left out", "paper.tex", Property::Author,
            list({QStringLiteral("Jane Roe"), QStringLiteral("John Doe")}));
        row("LaTeX: date", "paper.tex", Property::CreationDate, march10);
        // Language is expected as a tag of language and optional region, whatever the source calls
        // it: de here, de-DE for the Texinfo manual, en-GB for LyX.
        row("LaTeX: babel's main language is its last", "paper.tex", Property::Language, QStringLiteral("de"));
        row("LaTeX: hyperref's subject", "paper.tex", Property::Subject, QStringLiteral("Typesetting"));
        row("LaTeX: hyperref's keywords", "paper.tex", Property::Keywords,
            list({QStringLiteral("TeX"), QStringLiteral("metadata"), QStringLiteral("text")}));
        row("LaTeX: abstract as description", "paper.tex", Property::Description, QStringLiteral("A short abstract."));
        // Of the 35 parts between spaces in this file's expected text, the two dashes, the
        // semicolon and the two percent signs are not words, which leaves 30. The number 50
        // counts.
        row("LaTeX: words of the body, formulas left out", "paper.tex", Property::WordCount, 30);
        row("LaTeX: hyperref's title without a title block", "letter.ltx", Property::Title,
            QStringLiteral("Lettre de test"));
        row("LaTeX: hyperref's authors", "letter.ltx", Property::Author,
            list({QStringLiteral("Jane Roe"), QStringLiteral("John Doe")}));
        row("LaTeX: polyglossia's language", "letter.ltx", Property::Language, QStringLiteral("fr"));
        row("LaTeX: the exporting program's comment as generator", "letter.ltx", Property::Generator,
            QStringLiteral("LyX 2.3.7"));
        row("TeX: a part of a document has no title", "chapter.tex", Property::Title, QVariant());
        row("Texinfo: @settitle before the title page's", "manual.texi", Property::Title,
            QStringLiteral("Velmora Demo Manual"));
        row("Texinfo: one author per @author", "manual.texi", Property::Author,
            list({QStringLiteral("Jane Roe"), QStringLiteral("John Doe")}));
        row("Texinfo: subtitle as subject", "manual.texi", Property::Subject, QStringLiteral("For version 2.1"));
        row("Texinfo: document language as a tag", "manual.texi", Property::Language, QStringLiteral("de-DE"));
        // The whole line is the value here, with its full stop. The DocBook row further down
        // expects one put together from a year and a holder.
        row("Texinfo: the copying block's copyright line", "manual.texi", Property::Copyright,
            QStringLiteral("Copyright \u00a9 2024 Jane Roe."));
        row("LyX: Title layout", "article.lyx", Property::Title, QStringLiteral("Notes on LyX"));
        row("LyX: Author layout, not the change tracker's authors", "article.lyx", Property::Author,
            QStringLiteral("Jane Roe"));
        row("LyX: Date layout", "article.lyx", Property::CreationDate, march10);
        row("LyX: header language", "article.lyx", Property::Language, QStringLiteral("en-GB"));
        row("LyX: the version that wrote the file as generator", "article.lyx", Property::Generator,
            QStringLiteral("LyX 2.3"));
        row("LinuxDoc: title ended by the next element", "howto.sgml", Property::Title,
            QStringLiteral("Velmora HOWTO"));
        row("LinuxDoc: authors joined by <and>, the address left out", "howto.sgml", Property::Author,
            list({QStringLiteral("Jane Roe"), QStringLiteral("John Doe")}));
        row("LinuxDoc: date after the version", "howto.sgml", Property::CreationDate, march10);
        row("LinuxDoc: abstract as description", "howto.sgml", Property::Description,
            QStringLiteral("How to read metadata from files."));
        row("DocBook: first title", "guide.sgml", Property::Title, QStringLiteral("Velmora Guide"));
        row("DocBook: subtitle as subject", "guide.sgml", Property::Subject, QStringLiteral("Reading metadata"));
        row("DocBook: author's name parts, not the affiliation", "guide.sgml", Property::Author,
            QStringLiteral("Jane Roe"));
        row("DocBook: publication date", "guide.sgml", Property::CreationDate, march10);
        row("DocBook: copyright year and holder", "guide.sgml", Property::Copyright,
            QStringLiteral("\u00a9 2024 Jane Roe"));
        row("DocBook: keywords", "guide.sgml", Property::Keywords,
            list({QStringLiteral("metadata"), QStringLiteral("SGML")}));
        row("DocBook: the root's language", "guide.sgml", Property::Language, QStringLiteral("de"));
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = read(file);
        verifyPropertyRow(result.properties());
        // A fixture that yields the right value but makes the extractor warn fails as well.
        QCOMPARE(result.warnings(), QStringList());
    }

    void testText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("man: escapes as their characters, comments and hidden blocks left out")
            << QStringLiteral("velmora-demo.1")
            << QStringLiteral("NAME velmora-demo - show what a file holds SYNOPSIS velmora-demo [OPTION]... FILE "
                              "DESCRIPTION Reads metadata \u2014 quickly \u2014 and prints it in \u201cplain\u201d "
                              "words: caf\u00e9, M\u00fcller. See ls(1) and file. SMALL text with adjoined word. "
                              "Key Value line one line two AUTHOR Written by Jane Roe.");
        QTest::newRow("mdoc: macro names left out, flags with their dash")
            << QStringLiteral("listing.7")
            << QStringLiteral("NAME listing \u2014 list what a directory holds DESCRIPTION The listing tool prints -a "
                              "entries.");
        QTest::newRow("ms: title block and body") << QStringLiteral("notes.ms")
                                                  << QStringLiteral("Notes on Typesetting Jane Roe John Doe Velmora "
                                                                    "Project A short abstract. Introduction Body text "
                                                                    "with italics.");
        QTest::newRow("mm: headings from .H")
            << QStringLiteral("memo.tr") << QStringLiteral("Quarterly Memo Results Sales rose.");
        QTest::newRow("me: headings from .sh, tags of .ip")
            << QStringLiteral("overview.me") << QStringLiteral("Overview Text of the me document. Note Indented.");
        // The percent sign in verbatim text is kept, as is the one after 50, while comments, which
        // start with the same character, are gone. "See and ;" is a sentence whose commands were
        // dropped; the words and punctuation around them stay.
        QTest::newRow("LaTeX: the body without commands, comments, formulas and what follows its end")
            << QStringLiteral("paper.tex")
            << QStringLiteral(
                   "A short abstract. Introduction Text with bold words, a formula left out, \u201cquotes\u201d "
                   "\u2013 dashes \u2014 and accents: \u00e9t\u00e9, na\u00efve, Stra\u00dfe. See and ; 50 % "
                   "of code works. First B Second verbatim % kept");
        QTest::newRow("TeX: a part of a document, all of it text")
            << QStringLiteral("chapter.tex") << QStringLiteral("Results The results hold.");
        QTest::newRow("Texinfo: menus, indices, ignored blocks and the title page left out")
            << QStringLiteral("manual.texi")
            << QStringLiteral("Velmora Demo Overview Velmora reads metadata from files, see Top. It costs 5\u20ac and "
                              "M\u00fcller wrote it\u2026 velmora extract FILE");
        // The footnote's text stands where its inset is, so the full stop of the surrounding
        // sentence follows it on its own.
        QTest::newRow("LyX: layouts without inset parameters, formulas and notes")
            << QStringLiteral("article.lyx")
            << QStringLiteral(
                   "Notes on LyX Jane Roe 10 March 2024 This paragraph has bold words, a \u201cquote\u201d, a "
                   "formula and a footnote Footnote text. . A long line broken by LyX goes on here. A path "
                   "C:\\temp\u2026");
        QTest::newRow("LinuxDoc: tags and comments left out, entities as their characters")
            << QStringLiteral("howto.sgml")
            << QStringLiteral("Velmora HOWTO Jane Roe, John Doe v1.0, 10 March 2024 How to read metadata from files. "
                              "Introduction Velmora reads metadata & text: caf\u00e9, \u00fcber \u2014 fast.");
        // The text keeps what the Author property leaves out, such as the affiliation, and the
        // publication date appears as 2024-03-10.
        QTest::newRow("DocBook: the document type's subset, its entities and ignored sections left out")
            << QStringLiteral("guide.sgml")
            << QStringLiteral("Velmora Guide Reading metadata Jane Roe Velmora University 2024-03-10 2024 Jane Roe "
                              "metadata SGML Start Run velmora on a file.");
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        // The comparison covers the whole text, so anything that slips in from macros, comments or
        // skipped blocks fails it, as does a lost word.
        QCOMPARE(textOf(file), expected);
    }

    // Sources no typesetter would take whole: escapes and blocks left open, huge
    // lines. One pass over each, within the memory bound.
    void testHostileSources_data()
    {
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QByteArray>("source");
        // Each x\h' opens an argument that has no end. Searching to the end of the source for each
        // of n openings would take about n * n / 2 steps, which shows only on an input this long.
        QTest::newRow("troff: delimited escapes never closed")
            << QStringLiteral("text/troff") << repeated(QByteArrayLiteral("x\\h'"), 2 * 1024 * 1024);
        QTest::newRow("troff: glyph names never closed")
            << QStringLiteral("text/troff") << repeated(QByteArrayLiteral("\\[em"), 2 * 1024 * 1024);
        // The trailing backslash joins every line to the next, so a reader that collects a full
        // logical line holds the entire source.
        QTest::newRow("troff: one continued line")
            << QStringLiteral("text/troff") << repeated(QByteArrayLiteral("word \\\n"), 1024 * 1024);
        QTest::newRow("troff: a macro definition never ended")
            << QStringLiteral("text/troff") << QByteArrayLiteral(".de XX\n") + repeated("text\n", 1024 * 1024);
        // One level of recursion for each brace would use up the stack here.
        QTest::newRow("TeX: groups never closed")
            << QStringLiteral("text/x-tex") << QByteArrayLiteral("\\title{") + repeated("{", 4 * 1024 * 1024);
        QTest::newRow("TeX: section titles within section titles")
            << QStringLiteral("text/x-tex") << repeated(QByteArrayLiteral("\\section{\\item["), 1024 * 1024);
        // This list is closed properly; the load is in its split, which gives nothing but empty
        // names.
        QTest::newRow("TeX: an author list of nothing but \\and")
            << QStringLiteral("text/x-tex")
            << QByteArrayLiteral("\\author{") + repeated(QByteArrayLiteral("\\and "), 1024 * 1024) + "}";
        QTest::newRow("Texinfo: braces never closed")
            << QStringLiteral("text/x-texinfo") << repeated(QByteArrayLiteral("@code{"), 2 * 1024 * 1024);
        QTest::newRow("Texinfo: one line command after another on one line")
            << QStringLiteral("text/x-texinfo") << QByteArrayLiteral("@chapter") + repeated("@a", 2 * 1024 * 1024);
        // The header line is needed: without it the source would be turned down as not being LyX,
        // as testNotThisFormat() checks, and the insets would not be reached.
        QTest::newRow("LyX: insets never ended")
            << QStringLiteral("application/x-lyx")
            << QByteArrayLiteral("#LyX 2.3\n\\begin_body\n") + repeated("\\begin_inset Foot\n", 1024 * 1024);
        QTest::newRow("SGML: attribute values never closed")
            << QStringLiteral("text/sgml") << repeated(QByteArrayLiteral("<a b=\"x"), 1024 * 1024);
        QTest::newRow("SGML: comments and marked sections never closed")
            << QStringLiteral("text/sgml") << repeated(QByteArrayLiteral("<![ <!-- "), 1024 * 1024);
    }

    // A file of the type that holds none of its format's marks is not read as one.
    void testNotThisFormat_data()
    {
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("LyX without its header") << QStringLiteral("application/x-lyx") << QByteArray("Some words.\n");
        QTest::newRow("SGML without a tag") << QStringLiteral("text/sgml") << QByteArray("Some words.\n");
        // The length is passed because the content holds a zero byte, at which QByteArray would
        // otherwise stop, leaving \title{ alone. It is 7 bytes up to the brace, three control
        // bytes and the closing brace, 11 in all.
        QTest::newRow("TeX of binary data") << QStringLiteral("text/x-tex") << QByteArray("\\title{\0\x01\x02}", 11);
    }

    void testNotThisFormat()
    {
        QFETCH(QString, mimetype);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        // The name has no suffix, so the type comes from the row alone.
        const QString path = dir.filePath(QStringLiteral("document"));
        QVERIFY(writeFile(path, content));
        // The check returns a message, empty when all is well, instead of using QVERIFY itself,
        // because QVERIFY only leaves the function it stands in.
        const QString failure = checkUnreadable(extract(path, mimetype, ExtractionResult::ExtractEverything));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // QtTest pairs this with testHostileSources_data() by name, so the two need not stand
    // together.
    void testHostileSources()
    {
        QFETCH(QString, mimetype);
        QFETCH(QByteArray, source);
        // The extraction has to stay inside the callback for the bounds to cover it.
        const QString failure = runBoundedOn(QStringLiteral("hostile"), source, [&](const QString &path) {
            const SimpleExtractionResult result = extract(path, mimetype, ExtractionResult::ExtractEverything);
            return checkRead(result, true);
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

// No test needs a window, so this main() creates a QCoreApplication and runs without a display.
QTEST_GUILESS_MAIN(TypesetExtractorTest)

#include "typesetextractortest.moc"
