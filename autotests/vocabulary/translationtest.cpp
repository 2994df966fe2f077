/*
 * Writes a small German catalogue, compiles it with msgfmt and checks that labels, formatted
 * values and plural texts come out translated. initTestCase() runs before the other slots and sets
 * the environment and locale of the whole process, which they all rely on, the _data slots
 * included. Placeholder substitution is tested directly on patterns, without a catalogue lookup.
 * The last slot changes the locale for a moment and has to put it back.
 */
#include "pluginsupport/translation_p.h"

#include <velmora/vocabulary.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <clocale>

using namespace Velmora;

namespace
{
// A small catalogue for the test language, compiled into the locale directory
// that this test build of the library has compiled in.
const char catalogue[] = R"po(msgid ""
msgstr ""
"Language: de\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

msgctxt "@label"
msgid "Author"
msgstr "Verfasser"

msgctxt "@label translation author"
msgid "Author"
msgstr "Übersetzer"

msgctxt "@label"
msgid "Audio"
msgstr "Klang"

msgctxt "@label bitrate (per second)"
msgid "%1/s"
msgstr "%1 je Sekunde"

msgid "Unknown"
msgstr "Unbekannt"

msgctxt "@info:progress"
msgid "%1 of %2 file"
msgid_plural "%1 of %2 files"
msgstr[0] "%1 von %2 Datei"
msgstr[1] "%1 von %2 Dateien"

msgid "%1 second"
msgid_plural "%1 seconds"
msgstr[0] "%1 Sekunde"
msgstr[1] "%1 Sekunden"
)po";
}

class TranslationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void labels_data();
    void labels();
    void typeLabelIsTranslatedOnce();
    void formattedValue();
    void substitution_data();
    void substitution();
    void pluralForms_data();
    void pluralForms();
    void catalogueLanguage();
};

void TranslationTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("msgfmt")).isEmpty()) {
        // Skipping in initTestCase() makes Qt Test skip the remaining slots too, so none of them
        // runs without a catalogue.
        QSKIP("msgfmt (gettext) is not installed");
    }
    // gettext looks for a catalogue under language/LC_MESSAGES/domain.mo below the locale
    // directory, so the path and file name must follow that pattern.
    const QString dir = QStringLiteral(VELMORA_TEST_LOCALE_DIR "/de/LC_MESSAGES");
    QVERIFY(QDir().mkpath(dir));
    const QString po = dir + QStringLiteral("/" VELMORA_TRANSLATION_DOMAIN ".po");
    QFile file(po);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(catalogue);
    // Closing flushes the buffered text; msgfmt, a separate process, could otherwise read an
    // incomplete file.
    file.close();
    // execute() waits for the program and returns its exit code, or a negative number if it
    // crashed or could not start. With --check, msgfmt also rejects faulty headers and format
    // strings.
    QCOMPARE(QProcess::execute(QStringLiteral("msgfmt"),
                               {QStringLiteral("--check"), QStringLiteral("-o"),
                                dir + QStringLiteral("/" VELMORA_TRANSLATION_DOMAIN ".mo"), po}),
             0);

    // gettext ignores LANGUAGE in the "C" locale, not in C.UTF-8.
    qputenv("LANGUAGE", "de");
    // setlocale() returns null if the locale is not available, so the run stops here and not in
    // each translated comparison.
    QVERIFY(setlocale(LC_ALL, "C.UTF-8"));
}

void TranslationTest::labels_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<QString>("label");
    // This row and the next share the text "Author"; only the context decides which German word is
    // found.
    QTest::newRow("author under @label") << int(Property::Author) << "Verfasser";
    QTest::newRow("author under the translation author context") << int(Property::TranslationLastAuthor) << "Übersetzer";
    QTest::newRow("no catalogue entry gives the text itself") << int(Property::Title) << "Title";
    QTest::newRow("fallback row") << int(Property::Empty) << "Empty";
}

void TranslationTest::labels()
{
    QFETCH(int, property);
    QFETCH(QString, label);
    QCOMPARE(PropertyInfo(static_cast<Property::Property>(property)).displayName(), label);
}

void TranslationTest::typeLabelIsTranslatedOnce()
{
    const TypeInfo audio(Type::Audio);
    // The name is an identifier and stays English; only the display name goes through the
    // catalogue.
    QCOMPARE(audio.name(), QStringLiteral("Audio"));
    QCOMPARE(audio.displayName(), QStringLiteral("Klang"));
    // In gettext the empty message id holds the catalogue header, so looking up an empty label
    // would return the header text.
    QVERIFY(TypeInfo(Type::Empty).displayName().isEmpty());
}

void TranslationTest::formattedValue()
{
    // 128000 is first scaled to "128 kbit" and then put into the translated pattern for "%1/s",
    // giving "128 kbit je Sekunde".
    QCOMPARE(PropertyInfo(Property::BitRate).formatAsDisplayString(128000), QStringLiteral("128 kbit je Sekunde"));
    // The flash value 3 has no text of its own here and ends in the translated "Unknown".
    QCOMPARE(PropertyInfo(Property::PhotoFlash).formatAsDisplayString(3), QStringLiteral("Unbekannt"));
}

void TranslationTest::substitution_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("in order") << "%1 %2/%3 EV" << QStringList{"1", "2", "3"} << "1 2/3 EV";
    QTest::newRow("reordered by the translation") << "%2 of %1" << QStringList{"a", "b"} << "b of a";
    // Inserted text is not scanned again. Replacing one placeholder after the other would turn "%1
    // and %2" into "%2 and %2" and then into "x and x".
    QTest::newRow("an argument holding a placeholder stays as it is") << "%1 and %2" << QStringList{"%2", "x"} << "%2 and x";
    QTest::newRow("placeholder without argument is kept") << "%1 %3" << QStringList{"a"} << "a %3";
    QTest::newRow("a lone percent sign") << "100% of %1" << QStringList{"it"} << "100% of it";
}

void TranslationTest::substitution()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(Translation::substitute(pattern, arguments), expected);
}

void TranslationTest::pluralForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto files = [](qlonglong count) {
        // The count is given twice: once to choose the plural form and once, through subs(), as
        // the text for %2.
        return i18ncp("@info:progress", "%1 of %2 file", "%1 of %2 files", count).subs(qlonglong(1)).subs(count).toString();
    };
    QTest::newRow("one, with a context") << files(1) << "1 von 1 Datei";
    QTest::newRow("several, with a context") << files(3) << "1 von 3 Dateien";
    // The catalogue's rule is n != 1, so 0 selects form 1, "Dateien".
    QTest::newRow("none takes the plural in German") << files(0) << "1 von 0 Dateien";
    QTest::newRow("without a context") << i18np("%1 second", "%1 seconds", 1).subs(qlonglong(1)).toString() << "1 Sekunde";
    // The form is chosen for 1, which gives "Sekunde", while the inserted number keeps its sign.
    QTest::newRow("a negative count takes the form of its magnitude")
        << i18np("%1 second", "%1 seconds", -1).subs(qlonglong(-1)).toString() << "-1 Sekunde";
    QTest::newRow("no catalogue entry: the English singular")
        << i18ncp("@info", "%1 picture", "%1 pictures", 1).subs(qlonglong(1)).toString() << "1 picture";
    QTest::newRow("no catalogue entry: the English plural")
        << i18ncp("@info", "%1 picture", "%1 pictures", 2).subs(qlonglong(2)).toString() << "2 pictures";
    // The catalogue has this message only under "@info:progress"; the other context finds no entry
    // and falls back to the English plural.
    QTest::newRow("the context tells entries apart")
        << i18ncp("@info:other", "%1 of %2 file", "%1 of %2 files", 2).subs(qlonglong(1)).subs(qlonglong(2)).toString() << "1 of 2 files";
}

// The texts were already translated while the rows were built, so only the comparison is left.
void TranslationTest::pluralForms()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TranslationTest::catalogueLanguage()
{
    QCOMPARE(Translation::catalogueLanguage(), QStringLiteral("de"));
    // In the "C" locale gettext translates nothing, whatever LANGUAGE says.
    QVERIFY(setlocale(LC_ALL, "C"));
    const QString inC = Translation::catalogueLanguage();
    // The locale is restored before the result is compared, because a failing QCOMPARE returns at
    // once and would leave the process in "C".
    QVERIFY(setlocale(LC_ALL, "C.UTF-8"));
    QCOMPARE(inC, QString());
}

QTEST_GUILESS_MAIN(TranslationTest)
#include "translationtest.moc"
