/*
 * Loads the catalogue extractor as a plug-in and checks what it reports for whole files, from
 * sound fixtures to damaged and very large input. Qt Test runs initTestCase() first and skips the
 * other tests if it fails, which they rely on, as all of them call extract() on the plug-in loaded
 * there. The data functions name a file or build its bytes, and the test functions write these to
 * disk where needed, extract and compare. The MIME type handed over comes from the file name in
 * every call. Expected values are written out by hand here.
 */
#include "plugintest.h"
#include "messagecapture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// The suffix alone decides, and its case matters: "hello.pot" is a template, while any other name,
// such as "hostile.po", is taken for a catalogue.
QString mimeTypeOf(const QString &name)
{
    return name.endsWith(QLatin1String(".pot")) ? QStringLiteral("text/x-gettext-translation-template")
                                                : QStringLiteral("text/x-gettext-translation");
}

// Counts the entries the kernel lists for this process. QDir::System is needed because descriptors
// of pipes, sockets and devices would be left out of a plain file listing. Only the difference
// between two calls means something; without /proc both give 0.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

// The entry with the empty msgid is the catalogue's header. The blank line at the end lets a test
// append entries directly. The header is no translation unit: a catalogue of this and one
// translated message is expected to count 1.
const QByteArray Header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
}

// QObject has to stay the first base class, as moc requires. The helpers of LoadedExtractor are
// inherited privately, so they serve only the tests in here.
class PoExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    // Each row checks one property of one file, so a file appears in as many rows as it has
    // properties of interest. An empty QVariant as the expected value stands for a property that
    // should be absent, for example the translator of a template that nobody has filled in.
    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        // Translated and draft units add up to 4 in this file, so one of the 5 live entries is
        // neither.
        row("merged: live entries, obsolete one left out", "de.po", Property::TranslationUnitsTotal, 5);
        row("merged: translated entries", "de.po", Property::TranslationUnitsWithTranslation, 3);
        row("merged: changed source string turned fuzzy", "de.po", Property::TranslationUnitsWithDraftTranslation, 1);
        row("merged: UTF-8 translator", "de.po", Property::TranslationLastAuthor,
            QStringLiteral("Jürgen Übersetzer <juergen@example.org>"));
        // The date is compared as text and keeps the offset of the catalogue; converting it to UTC
        // would give 12:15 and fail here.
        row("merged: revision date as ISO text with its zone", "de.po", Property::TranslationLastUpDate,
            QStringLiteral("2024-03-10T14:15:00+02:00"));
        row("merged: template date from the template", "de.po", Property::TranslationTemplateDate,
            QStringLiteral("2024-01-15T09:30:00+01:00"));

        row("msginit: all entries counted", "fr.po", Property::TranslationUnitsTotal, 5);
        row("msginit: nothing translated", "fr.po", Property::TranslationUnitsWithTranslation, 0);
        row("msginit: no translator placeholder", "fr.po", Property::TranslationLastAuthor, QVariant());
        // The minus sign covers the minutes as well: the zone lies 330 minutes behind UTC, not
        // 270.
        row("msginit: zone west of UTC", "fr.po", Property::TranslationLastUpDate,
            QStringLiteral("2024-02-01T08:00:00-05:30"));

        row("template: entries", "hello.pot", Property::TranslationUnitsTotal, 5);
        row("template: none translated", "hello.pot", Property::TranslationUnitsWithTranslation, 0);
        // A template's header entry carries the fuzzy flag itself. Counting flags without leaving
        // out the header would give 1 here.
        row("template: the fuzzy header is no draft", "hello.pot", Property::TranslationUnitsWithDraftTranslation, 0);
        row("template: no translator placeholder", "hello.pot", Property::TranslationLastAuthor, QVariant());
        row("template: no revision date placeholder", "hello.pot", Property::TranslationLastUpDate, QVariant());
        row("template: creation date", "hello.pot", Property::TranslationTemplateDate,
            QStringLiteral("2024-01-15T09:30:00+01:00"));

        row("Latin-1: both domains and both contexts count", "latin1.po", Property::TranslationUnitsTotal, 6);
        // An entry whose msgstr[0] is empty is untranslated even if msgstr[1] has text.
        row("Latin-1: first plural form decides, as for msgfmt", "latin1.po",
            Property::TranslationUnitsWithTranslation, 3);
        row("Latin-1: fuzzy entry with text is a draft, without text nothing", "latin1.po",
            Property::TranslationUnitsWithDraftTranslation, 1);
        row("Latin-1: translator decoded from the declared charset", "latin1.po", Property::TranslationLastAuthor,
            QStringLiteral("René Müller <rene@example.org>"));
        row("Latin-1: date without zone stays local clock time", "latin1.po", Property::TranslationLastUpDate,
            QStringLiteral("2022-11-05T17:45:00"));
        row("Latin-1: no template date", "latin1.po", Property::TranslationTemplateDate, QVariant());

        row("language header", "de.po", Property::Language, QStringLiteral("de"));
        row("language with its country", "ctime.po", Property::Language, QStringLiteral("pt_BR"));
        row("template: empty language header", "hello.pot", Property::Language, QVariant());
        row("ctime spelling of the revision date", "ctime.po", Property::TranslationLastUpDate,
            QStringLiteral("2024-03-12T09:05:30"));
        row("empty template date", "ctime.po", Property::TranslationTemplateDate, QVariant());
        row("revision date placeholder of another tool", "placeholder.po", Property::TranslationLastUpDate, QVariant());
        row("template date with seconds", "placeholder.po", Property::TranslationTemplateDate,
            QStringLiteral("2022-05-04T18:07:20"));

        row("syntax errors: the sound entries still count", "broken.po", Property::TranslationUnitsTotal, 2);
        row("syntax errors: header still read", "broken.po", Property::TranslationLastAuthor,
            QStringLiteral("Someone <s@example.org>"));
    }

    void testProperties()
    {
        QFETCH(QString, file);
        verifyPropertyRow(extract(fixture(file), mimeTypeOf(file)).properties());
    }

    void testHeadersReadWithoutWarnings_data()
    {
        addFixtureRows(fixtureFiles());
    }

    // Placeholders, empty fields and the ctime spelling are read as meant: no
    // header a tool writes may print a warning into the host's log.
    void testHeadersReadWithoutWarnings()
    {
        QFETCH(QString, file);
        // Has to exist before extract() runs, since only messages printed during its lifetime can
        // be collected.
        const MessageCapture capture;
        extract(fixture(file), mimeTypeOf(file));
        QStringList warnings;
        for (const MessageCapture::Message &message : capture.messages()) {
            // Debug and info messages are tolerated; whatever is more severe fails the test.
            if (message.type != QtDebugMsg && message.type != QtInfoMsg) {
                warnings.append(message.text);
            }
        }
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // Every fixture is cut in two ways. Such a rest may still hold readable entries, so "nothing"
    // is false and only the value types are checked. The last four inputs hold no catalogue at all
    // and must yield neither types nor properties.
    void testDamagedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("nothing");
        for (const QString &name : fixtureFiles()) {
            QTest::newRow(qPrintable(name + QLatin1String(" cut in half"))) << name << QStringLiteral("half") << false;
            QTest::newRow(qPrintable(name + QLatin1String(" cut inside a string")))
                << name << QStringLiteral("quote") << false;
        }
        QTest::newRow("binary noise") << QStringLiteral("de.po") << QStringLiteral("noise") << true;
        QTest::newRow("missing file") << QStringLiteral("de.po") << QStringLiteral("missing") << true;
        QTest::newRow("link to an endless device") << QStringLiteral("de.po") << QStringLiteral("device") << true;
        QTest::newRow("named pipe nobody writes to") << QStringLiteral("de.po") << QStringLiteral("pipe") << true;
    }

    // The parser's errors never end the process; what it could read is reported
    // with the right types, and input that is no catalogue gives nothing.
    void testDamagedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QFETCH(bool, nothing);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(QStringLiteral("damaged.po"));
        const QByteArray original = readFile(fixture(file));
        // "missing" has no branch below: nothing is written, so the path does not exist when it is
        // extracted.
        if (damage == QLatin1String("half")) {
            QVERIFY(writeFile(copy, original.left(original.size() / 2)));
        } else if (damage == QLatin1String("quote")) {
            // The last quote itself is cut off too, so the input ends within an open string: a
            // final line msgstr "Tag" becomes msgstr "Tag.
            QVERIFY(writeFile(copy, original.left(original.lastIndexOf('"'))));
        } else if (damage == QLatin1String("noise")) {
            QVERIFY(writeFile(copy, garbage(8192)));
        } else if (damage == QLatin1String("device")) {
            // Reading this until the end would never finish.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), copy));
        } else if (damage == QLatin1String("pipe")) {
            // Opening a pipe for reading normally blocks until a writer opens it, so an extractor
            // that simply opens its input would hang here.
            QVERIFY(makeFifo(copy));
        }
        // Counted after the damaged copy is finished and again right after the extraction, so that
        // a difference comes from extract() alone, including its early exits on bad input.
        const int descriptors = openDescriptors();
        const SimpleExtractionResult result = extract(copy, mimeTypeOf(file));
        QCOMPARE(openDescriptors(), descriptors);
        const QString failure = checkValueTypes(result.properties());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (nothing) {
            QVERIFY(result.properties().isEmpty());
            QVERIFY(result.types().isEmpty());
        }
    }

    // An empty file differs from noise: it is a valid catalogue without entries. It therefore gets
    // its type and a total of 0, where noise gets no type and no properties.
    void testEmptyFileIsAnEmptyCatalogue()
    {
        const ScratchFile scratch(QStringLiteral("empty.po"), QByteArray());
        QVERIFY(scratch.isValid());
        const QString path = scratch.path();
        const SimpleExtractionResult result = extract(path, mimeTypeOf(path));
        QCOMPARE(result.types(), QList<Type::Type>{Type::Text});
        QVERIFY(checkValue(result.properties(), Property::TranslationUnitsTotal, 0).isEmpty());
        QVERIFY(checkValue(result.properties(), Property::TranslationLastAuthor, QVariant()).isEmpty());
    }

    // Catalogues made for the parser's quadratic paths, read in a child limited to
    // 1 GiB: plural forms no language has are refused, references (never reported)
    // cost nothing, and each finishes without a signal.
    void testHostileCataloguesStayBounded_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("translated"); // -1: not read as a catalogue

        // The lambda is called on the spot to build the data. The indexes run from 0 to 399,999
        // without a gap, so the number of forms is the only unusual thing about this message.
        QTest::newRow("one message of 400,000 plural forms")
            << QByteArray(Header + "msgid \"a\"\nmsgid_plural \"b\"\n" + [] {
                   QByteArray forms;
                   for (int i = 0; i < 400000; ++i) {
                       forms += "msgstr[" + QByteArray::number(i) + "] \"x\"\n";
                   }
                   return forms;
               }())
            << -1;
        // Each comment line holds two references, so 250,000 lines make 500,000.
        QTest::newRow("one message referenced from 500,000 places")
            << QByteArray(Header + repeated("#: a.c:1 b.c:2\n", 250000) + "msgid \"a\"\nmsgstr \"b\"\n") << 1;
        // The live entry "c" is sound, yet the catalogue is refused as a whole because of the
        // obsolete one.
        QTest::newRow("plural forms in the obsolete entries count too")
            << QByteArray(Header + "#~ msgid \"a\"\n#~ msgid_plural \"b\"\n" + repeated("#~ msgstr[0] \"x\"\n", 100) + "msgid \"c\"\nmsgstr \"d\"\n")
            << -1;
        // The number of forms matters per message, not in total: 120,000 forms are accepted here,
        // while 100 in a single entry are refused above. The running number keeps the source texts
        // distinct, so no message is dropped as a duplicate and all 20,000 count.
        QTest::newRow("six plural forms in each of 20,000 messages")
            << [] {
                   QByteArray data = Header;
                   for (int i = 0; i < 20000; ++i) {
                       data += "msgid \"m" + QByteArray::number(i) + "\"\nmsgid_plural \"p\"\n";
                       for (int form = 0; form < 6; ++form) {
                           data += "msgstr[" + QByteArray::number(form) + "] \"x\"\n";
                       }
                   }
                   return data;
               }()
            << 20000;
    }

    void testHostileCataloguesStayBounded()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, translated);
        // The lambda hands its verdict back as text, empty for success. QVERIFY would not work
        // inside it, because the macro returns without a value.
        const QString failure = runBoundedOn(QStringLiteral("hostile.po"), data, [&](const QString &path) -> QString {
            const SimpleExtractionResult result = extract(path, mimeTypeOf(path));
            if (translated < 0) {
                return result.types().isEmpty() && result.properties().isEmpty() ? QString() : QStringLiteral("read as a catalogue");
            }
            return checkValue(result.properties(), Property::TranslationUnitsWithTranslation, translated);
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(PoExtractorTest)

#include "poextractortest.moc"
