// The plug-in's catalogue reader against gettext's own (libgettextpo): the same
// counts and header on the fixtures, on crafted catalogues and on the system's
// catalogues, and every limit refusing what exceeds it.

#include "gettextpooracle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Velmora;
using namespace VelmoraTest;

namespace
{
// The fields disagreement() looks up by name in both headers, in addition to comparing the whole
// header text.
const char *const HeaderFields[] = {"Last-Translator", "PO-Revision-Date", "POT-Creation-Date",
                                    "Language",        "Content-Type",     "Plural-Forms"};

// Empty when both readers agree, else what differs.
QString disagreement(const QByteArray &data)
{
    // Read with the default limits, unlike in limitsRefuseTheCatalogue().
    const PoCatalogue ours = readPoCatalogue(data);
    PoCatalogue theirs;
    // Without a reading from gettext there is nothing to compare, so this counts as a difference
    // and fails the row.
    if (!readWithGettextPo(data, &theirs)) {
        return QStringLiteral("gettext gave up on it");
    }
    QStringList differences;
    // Booleans are passed as int too, so a missing header shows up as "header 0, gettext 1".
    const auto compare = [&differences](const char *what, int our, int their) {
        if (our != their) {
            differences.append(QStringLiteral("%1 %2, gettext %3").arg(QLatin1String(what)).arg(our).arg(their));
        }
    };
    // gettext's side is the constant Read here: a catalogue refused by one of the limits is a
    // disagreement, even though all its counts are zero.
    compare("status", ours.status, PoCatalogue::Read);
    compare("entries", ours.total, theirs.total);
    compare("translated", ours.translated, theirs.translated);
    compare("fuzzy", ours.fuzzy, theirs.fuzzy);
    compare("header", ours.hasHeader, theirs.hasHeader);
    // Compares only whether errors were found, not how many, so the two parsers may report one
    // fault a different number of times.
    compare("errors found", ours.errors > 0, theirs.errors > 0);
    if (ours.header != theirs.header) {
        differences.append(QStringLiteral("header text differs"));
    }
    for (const char *field : HeaderFields) {
        const QByteArray value = theirs.hasHeader ? gettextPoHeaderField(theirs.header, field) : QByteArray();
        // QByteArray compares null and empty as equal, so a missing field and one without a value
        // do not count as different here.
        if (poHeaderField(ours.header, field) != value) {
            differences.append(QStringLiteral("%1: \"%2\", gettext \"%3\"")
                                   .arg(QLatin1String(field), QString::fromUtf8(poHeaderField(ours.header, field)),
                                        QString::fromUtf8(value)));
        }
    }
    // All differences are collected before returning, so that one failed row shows the full
    // extent.
    return differences.join(QStringLiteral("; "));
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ends with a blank line, so that entries can be appended directly. In the limit tests this entry
// uses up one of the allowed entries.
const QByteArray Header =
    "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
}

// The agreement tests contain no expected counts: gettext's reading of the same bytes supplies
// them, so a new row needs only a catalogue. The limit tests have no such counterpart and state
// the expected status themselves.
class PoReaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void agreesWithGettext_data();
    void agreesWithGettext();
    void agreesOnTheSystemsCatalogues();
    void limitsRefuseTheCatalogue_data();
    void limitsRefuseTheCatalogue();
};

void PoReaderTest::agreesWithGettext_data()
{
    QTest::addColumn<QByteArray>("data");
    const QDir fixtures(QStringLiteral(VELMORA_TEST_FIXTURE_DIR));
    for (const QString &name : fixtures.entryList({QStringLiteral("*.po"), QStringLiteral("*.pot")}, QDir::Files)) {
        QTest::newRow(qPrintable(QStringLiteral("fixture ") + name)) << readAll(fixtures.filePath(name));
    }
    // Puts the UTF-8 header in front of the body. The explicit QByteArray matters where string
    // concatenation yields a builder object, which would not match the column's type.
    const auto row = [](const char *name, const QByteArray &body) { QTest::newRow(name) << QByteArray(Header + body); };
    // By this rule "a" ends up not fuzzy and "c" fuzzy, so a reader that merely collects flags
    // would count two fuzzy entries.
    row("the last flag line decides fuzziness",
        "#, fuzzy, c-format\n#, c-format\nmsgid \"a\"\nmsgstr \"b\"\n\n#, c-format\n#,fuzzy\nmsgid \"c\"\nmsgstr "
        "\"d\"\n");
    row("flags end with their entry", "#, fuzzy\nmsgid \"a\"\nmsgstr \"b\"\n\nmsgid \"c\"\nmsgstr \"d\"\n");
    row("obsolete entries and their plural forms",
        "#, fuzzy\n#~ msgid \"a\"\n#~ msgstr \"b\"\n\n#~ msgid \"c\"\n#~ msgid_plural \"cs\"\n#~ msgstr[0] \"d\"\n"
        "#~ msgstr[1] \"ds\"\n\nmsgid \"e\"\nmsgstr \"f\"\n");
    // With the live "a" gone, only the untranslated "d" is left to count.
    row("an obsolete entry first makes the live duplicate go",
        "#~ msgid \"a\"\n#~ msgstr \"b\"\n\nmsgid \"a\"\nmsgstr \"c\"\n\nmsgid \"d\"\nmsgstr \"\"\n");
    // The copies differ in both text and flag, so keeping the wrong one shows in the counts: the
    // first is untranslated, the second fuzzy.
    row("a later duplicate is dropped", "msgid \"a\"\nmsgstr \"\"\n\n#, fuzzy\nmsgid \"a\"\nmsgstr \"b\"\n");
    // Three separate entries: context "x", an empty context and no context. An empty msgctxt is
    // not the same as a missing one.
    row("contexts tell entries apart",
        "msgctxt \"x\"\nmsgid \"a\"\nmsgstr \"b\"\n\nmsgctxt \"\"\nmsgid \"a\"\nmsgstr \"c\"\n\nmsgid \"a\"\nmsgstr "
        "\"\"\n");
    row("an entry with an empty source text but a context is no header", "msgctxt \"c\"\nmsgid \"\"\nmsgstr \"x\"\n");
    // "messages" is the name of the default domain, so the last "a" repeats the first, while the
    // one in "other" stands for itself.
    row("domains, and a header in another domain",
        "msgid \"a\"\nmsgstr \"b\"\n\ndomain \"other\"\nmsgid \"\"\nmsgstr \"Language: fr\\n\"\n\nmsgid \"a\"\n"
        "msgstr \"c\"\n\ndomain \"messages\"\nmsgid \"a\"\nmsgstr \"d\"\n");
    row("previous source texts",
        "#, fuzzy\n#| msgctxt \"old\"\n#| msgid \"old\"\nmsgid \"a\"\nmsgstr \"b\"\n\n"
        "#~| msgid \"older\"\n#~ msgid \"c\"\n#~ msgstr \"d\"\n");
    row("a previous source text before a comment", "#| msgid \"old\"\n# note\nmsgid \"a\"\nmsgstr \"b\"\n");
    // Octal \101 and hexadecimal \x41 both mean the letter A. The first translation is made of two
    // empty strings and stays empty; the second is a single line end, which is text.
    row("continued strings and escapes",
        "msgid \"\"\n\"a\\\"b\\\\\"\n  \"\\t\\101\\x41\"\nmsgstr \"\" \"\"\n\nmsgid \"c\"\nmsgstr \"\"\n\"\\n\"\n");
    // "a" is untranslated because its form 0 is empty, "b" is translated although index 1 is
    // skipped, and "c" has blanks around the brackets and the index.
    row("plural forms: the first decides, a wrong index is tolerated",
        "msgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"\"\nmsgstr[1] \"x\"\n\nmsgid \"b\"\nmsgid_plural \"bs\"\n"
        "msgstr[0] \"y\"\nmsgstr[2] \"z\"\n\nmsgid \"c\"\nmsgid_plural \"cs\"\nmsgstr [ 0 ] \"w\"\n");
    // "a" has no translation, "b" has a plural but no forms, and "c" has a form but no plural.
    // Only "d" is complete.
    row("entries missing a part are dropped",
        "msgid \"a\"\n\nmsgid \"b\"\nmsgid_plural \"bs\"\n\nmsgid \"c\"\nmsgstr[0] \"x\"\n\nmsgid \"d\"\nmsgstr "
        "\"e\"\n");
    row("a comment between source and translation", "msgid \"a\"\n# note\nmsgstr \"b\"\n\nmsgid \"c\"\nmsgstr \"d\"\n");
    row("a string left open ends with its line", "msgid \"a\nmsgstr \"b\"\n\nmsgid \"c\"\nmsgstr \"d\n");
    row("unknown keywords and junk", "msgid \"a\"\nmsgstr \"b\"\nmsgfoo \"x\"\n@@@\nmsgid \"c\"\nmsgstr \"d\"\n");
    // Keywords and strings make up the syntax, not lines, so these are two full entries.
    row("no line ends at all", "msgid \"a\" msgstr \"b\" msgid \"c\" msgstr \"d\"");
    row("carriage returns", "msgid \"a\"\r\nmsgstr \"b\"\r\n\r\n#, fuzzy\r\nmsgid \"c\"\r\nmsgstr \"d\"\r\n");
    row("a flag line at the very end", "msgid \"a\"\nmsgstr \"b\"\n#,");
    // Probes how many blanks are skipped after the colon, a field with no value, and whether field
    // names are matched by case.
    QTest::newRow("only a header, values with blanks")
        << QByteArray("msgid \"\"\nmsgstr \"Last-Translator:  Two Blanks\\nPO-Revision-Date:\\nLanguage:de\\n"
                      "last-translator: lower case\\n\"\n");
    QTest::newRow("header entry twice") << QByteArray(Header + "msgid \"\"\nmsgstr \"Language: fr\\n\"\n");
    QTest::newRow("obsolete header") << QByteArray(
        "#~ msgid \"\"\n#~ msgstr \"Language: fr\\n\"\n\nmsgid \"a\"\nmsgstr \"b\"\n");
    // In Big5 the second byte of U+8A31 is 0x5C, a backslash in ASCII, which
    // must not start an escape.
    QTest::newRow("Big5, a backslash as a character's second byte") << QByteArray(
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=BIG5\\n\"\n\nmsgid \"a\"\nmsgstr \"\xB3\x5C\"\n\n"
        "msgid \"b\"\nmsgstr \"\"\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("nothing but comments") << QByteArray("# a\n#: b.c:1\n#. c\n");
}

void PoReaderTest::agreesWithGettext()
{
    QFETCH(QByteArray, data);
    const QString difference = disagreement(data);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// The catalogues the system's packages install, compiled: msgunfmt turns them
// back into catalogues (headers, contexts, plural forms, every charset). One in
// eight of them, which keeps the run short.
void PoReaderTest::agreesOnTheSystemsCatalogues()
{
    const QString msgunfmt = QStandardPaths::findExecutable(QStringLiteral("msgunfmt"));
    if (msgunfmt.isEmpty()) {
        QSKIP("msgunfmt (gettext) is not installed");
    }
    QStringList compiled;
    QDirIterator it(QStringLiteral("/usr/share/locale"), {QStringLiteral("*.mo")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        compiled.append(it.next());
    }
    // QDirIterator promises no order. Sorting makes each run pick the same files as long as the
    // system's packages stay the same.
    compiled.sort();
    int compared = 0;
    // Takes the indexes 0, 8, 16 and so on: 20 files give 3 comparisons.
    for (int i = 0; i < compiled.size(); i += 8) {
        QProcess process;
        process.start(msgunfmt, {compiled.at(i)});
        QVERIFY(process.waitForFinished(60000));
        // A file msgunfmt cannot convert says nothing about the reader, so it is passed over and
        // not counted.
        if (process.exitCode() != 0) {
            continue;
        }
        const QString difference = disagreement(process.readAllStandardOutput());
        QVERIFY2(difference.isEmpty(), qPrintable(compiled.at(i) + QStringLiteral(": ") + difference));
        ++compared;
    }
    // Decided by the comparisons made, not the files found: a run in which every conversion failed
    // is reported as skipped instead of passed.
    if (compared == 0) {
        QSKIP("The system has no compiled catalogues");
    }
}

void PoReaderTest::limitsRefuseTheCatalogue_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("status");
    const QByteArray entry = "msgid \"a\"\nmsgstr \"b\"\n";
    // The header counts towards the limit of 3: with it these three messages make four entries,
    // while the next row, with two messages, just fits.
    QTest::newRow("four entries") << QByteArray(Header + entry
                                                + "msgid \"c\"\nmsgstr \"d\"\n\nmsgid \"e\"\nmsgstr \"\"\n")
                                  << int(PoCatalogue::TooManyEntries);
    QTest::newRow("the header and two entries")
        << QByteArray(Header + entry + "msgid \"c\"\nmsgstr \"d\"\n") << int(PoCatalogue::Read);
    // The two characters "# " and 99 more make 101 bytes. The line end is not counted, as the next
    // row shows with exactly 100.
    QTest::newRow("a line of 101 bytes") << QByteArray(entry + "# " + QByteArray(99, 'x') + '\n')
                                         << int(PoCatalogue::LineTooLong);
    QTest::newRow("a line of 100 bytes") << QByteArray(entry + "# " + QByteArray(98, 'x') + '\n')
                                         << int(PoCatalogue::Read);
    // Each of the ten line ends is replaced by a line with one string. Together with the empty
    // string after msgstr that makes 11; nine of them make the 10 still allowed.
    QTest::newRow("a text continued over 11 strings")
        << QByteArray("msgid \"a\"\nmsgstr \"\"\n" + QByteArray(10, '\n').replace('\n', "\"x\"\n"))
        << int(PoCatalogue::TooManyContinuations);
    QTest::newRow("a text continued over 10 strings")
        << QByteArray("msgid \"a\"\nmsgstr \"\"\n" + QByteArray(9, '\n').replace('\n', "\"x\"\n"))
        << int(PoCatalogue::Read);
    // All five forms have index 0, so it is the lines that count and not the highest index.
    QTest::newRow("five plural forms of an obsolete entry") << QByteArray(
        "#~ msgid \"a\"\n#~ msgid_plural \"b\"\n" + QByteArray(5, '\n').replace('\n', "#~ msgstr[0] \"x\"\n"))
                                                            << int(PoCatalogue::TooManyPluralForms);
    QTest::newRow("four plural forms") << QByteArray(
        "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"x\"\nmsgstr[1] \"x\"\nmsgstr[2] \"x\"\nmsgstr[3] \"x\"\n")
                                       << int(PoCatalogue::Read);
    // The entry is 21 bytes long, so 980 line ends fill it up to 1001, one more than allowed.
    QTest::newRow("1001 bytes") << QByteArray(entry + QByteArray(1001 - entry.size(), '\n'))
                                << int(PoCatalogue::TooLarge);
}

// Small limits, so that small catalogues show each: what exceeds one is refused
// whole, nothing counted; what reaches it is read.
void PoReaderTest::limitsRefuseTheCatalogue()
{
    QFETCH(QByteArray, data);
    QFETCH(int, status);
    PoLimits limits;
    limits.inputSize = 1000;
    limits.entries = 3;
    limits.lineLength = 100;
    limits.continuations = 10;
    limits.pluralForms = 4;
    const PoCatalogue catalogue = readPoCatalogue(data, limits);
    // The status travels as an int, because an enum would have to be declared to Qt's meta-type
    // system to serve as a test column.
    QCOMPARE(int(catalogue.status), status);
    if (status != PoCatalogue::Read) {
        QCOMPARE(catalogue.total, 0);
        QCOMPARE(catalogue.translated, 0);
        QVERIFY(!catalogue.hasHeader);
    } else {
        // Guards against a catalogue that is accepted but yields no entries.
        QVERIFY(catalogue.total > 0);
    }
}

QTEST_GUILESS_MAIN(PoReaderTest)

#include "poreadertest.moc"
