// Labels and formatted values through the installed catalogues, in the language
// that the environment selects (LANGUAGE and LC_ALL, as a desktop session sets
// them): the library and the staged velmora tool look for their catalogue in
// the installed locale directory compiled into them.
#include <velmora/vocabulary.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <clocale>

using namespace Velmora;

namespace
{
// The two settings that tie a run to one language. The code picks the catalogue directory and the
// expected texts; the locale must match what setlocale() reports.
struct Language {
    QString code; // "de", "fr"
    QString locale; // the locale LC_ALL names, e.g. "de_DE.UTF-8"
};

// Reads the environment anew on each call and takes the value whole, so a list such as "de:en" in
// LANGUAGE is not "de" and initTestCase() turns it down. An unset variable gives an empty string.
Language currentLanguage()
{
    const QString code = QString::fromLocal8Bit(qgetenv("LANGUAGE"));
    const QString locale = QString::fromLocal8Bit(qgetenv("LC_ALL"));
    return {code, locale};
}

// Whatever is not exactly "de" counts as French here. That holds because initTestCase() fails for
// a code other than "de" or "fr", and Qt Test then runs no further test function.
bool isGerman()
{
    return currentLanguage().code == QLatin1String("de");
}

// The German text or the French one, whichever language this run is in.
QString text(const char *german, const char *french)
{
    return QString::fromUtf8(isGerman() ? german : french);
}

// Runs the staged velmora tool in this test's environment; its standard output.
QString runTool(const QStringList &arguments)
{
    // No environment is set on the process, so the tool inherits LANGUAGE and LC_ALL from the test
    // and speaks the language the expected texts are in.
    QProcess tool;
    tool.start(QStringLiteral(VELMORA_STAGED_TOOL), arguments);
    // The wait has no time limit; it also returns false when the tool could not be started. The
    // empty string returned for a failure contains none of the expected lines, so the caller's
    // check fails, with the warning to explain it.
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning() << "velmora" << arguments << "failed:" << tool.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Everything the staged tool prints, whatever its exit status: in this test's
// language, or in English (the "C" locale, where gettext translates nothing).
enum class In { TestLanguage, English };
QString toolOutput(const QStringList &arguments, In language)
{
    QProcess tool;
    if (language == In::English) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // For gettext LANGUAGE takes precedence over LC_ALL, so setting LC_ALL alone might leave
        // the translation in place. C.UTF-8 keeps the output in UTF-8, which fromUtf8() below
        // expects.
        environment.remove(QStringLiteral("LANGUAGE"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        tool.setProcessEnvironment(environment);
    }
    // Errors go to standard error and usage to standard output; merged, both are compared as one
    // text. The exit code is left unchecked below because some rows, such as the unknown option,
    // are there for the error they provoke.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(VELMORA_STAGED_TOOL), arguments);
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit) {
        qWarning() << "velmora" << arguments << "did not finish";
        return QString();
    }
    return QString::fromUtf8(tool.readAll());
}

// The words of three letters or more of a text, leaving out option names unless
// asked to keep them.
enum class Options { Left, Kept };
QSet<QString> wordsOf(const QString &text, Options options = Options::Left)
{
    QString prose = text;
    if (options == Options::Left) {
        // Drops one or two dashes and the name after them, but not where a word character comes
        // before: "--help" goes, while "MIME-Typ" stays and gives the words "MIME" and "Typ".
        prose.remove(QRegularExpression(QStringLiteral("(?<!\\w)--?\\w[\\w-]*")));
    }
    QSet<QString> words;
    // Letters of any script count; digits, blanks and punctuation end a word. "25 Bilder/s" gives
    // just "Bilder", since "s" is too short. Letter case is kept, so "Text" and "TEXT" are two
    // different words.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("\\p{L}{3,}")).globalMatch(prose);
    while (it.hasNext()) {
        words.insert(it.next().captured());
    }
    return words;
}

// A line as it reads, whatever the alignment of its columns.
QString collapsed(const QString &line)
{
    // Padding can follow the longest label of a language, so a line left in English may be spaced
    // differently in the two runs. With runs of blanks cut to one, it still compares equal.
    return line.trimmed().replace(QRegularExpression(QStringLiteral(" {2,}")), QStringLiteral(" "));
}
}

// One run covers one language, so the program has to be started once for German and once for
// French. The data functions call text() when they build their rows, which is after initTestCase()
// has accepted the language.
class InstalledTranslationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void labels_data();
    void labels();
    void formattedValues_data();
    void formattedValues();
    void relativeDates();
    void toolListsTranslatedProperties();
    void toolExtractsInTheLanguage();
    void toolSpeaksNoEnglish_data();
    void toolSpeaksNoEnglish();
};

void InstalledTranslationTest::initTestCase()
{
    const Language language = currentLanguage();
    QVERIFY2(language.code == QLatin1String("de") || language.code == QLatin1String("fr"),
             "run with LANGUAGE=de or LANGUAGE=fr");
    // QCoreApplication has called setlocale(LC_ALL, ""): it fails, leaving "C",
    // where gettext ignores LANGUAGE, when the locale is not generated.
    const QString active = QString::fromLatin1(setlocale(LC_ALL, nullptr));
    // A locale the system lacks is a matter of the machine and skips the whole test, while a
    // missing catalogue below is a failure. An unset LC_ALL ends here too, as the empty name
    // equals no active locale.
    if (active != language.locale) {
        QSKIP(qPrintable(QStringLiteral("the locale %1 is not generated (locale-gen)").arg(language.locale)));
    }
    // For "de" the path continues with "/de/LC_MESSAGES/". The catalogue is looked up by the
    // language code, not by the full locale name.
    const QString catalogue =
        QStringLiteral(VELMORA_INSTALLED_LOCALE_DIR "/%1/LC_MESSAGES/" VELMORA_TRANSLATION_DOMAIN ".mo")
            .arg(language.code);
    QVERIFY2(QFileInfo::exists(catalogue), qPrintable(catalogue + QStringLiteral(" is not installed")));
    // Qt works out its locale from the environment separately from setlocale(), so a match above
    // does not prove this one. The decimal commas and month names expected below need both to
    // agree.
    QCOMPARE(QLocale().name().left(2), language.code);
}

void InstalledTranslationTest::labels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the author of a document") << PropertyInfo(Property::Author).displayName() << text("Autor", "Auteur");
    // This label and the one before it share the English text "Author" and differ in context
    // alone. A lookup that dropped the context would give "Autor" for both.
    QTest::newRow("the last translator, the other context of \"Author\"")
        << PropertyInfo(Property::TranslationLastAuthor).displayName() << text("Letzter Übersetzer", "Dernier traducteur");
    QTest::newRow("an EXIF label") << PropertyInfo(Property::PhotoExposureBiasValue).displayName()
                                   << text("Belichtungskorrektur", "Correction d'exposition");
    QTest::newRow("a type label") << TypeInfo(Type::Folder).displayName() << text("Ordner", "Dossier");
}

void InstalledTranslationTest::labels()
{
    QFETCH(QString, label);
    QFETCH(QString, expected);
    QCOMPARE(label, expected);
}

void InstalledTranslationTest::formattedValues_data()
{
    // The property travels as an int, which Qt Test can store without a registered type;
    // formattedValues() casts it back to the enum.
    QTest::addColumn<int>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    // The blank at the end of both texts is part of the expected value. Trimming it here, or in
    // the formatter, makes the row fail.
    QTest::newRow("orientation 6 keeps the trailing blank of its translation")
        << int(Property::ImageOrientation) << QVariant(6)
        << text("Um 90° gegen den Uhrzeigersinn gedreht ", "Pivotée de 90° dans le sens antihoraire ");
    QTest::newRow("orientation 5, transposed, as photo tools say it")
        << int(Property::ImageOrientation) << QVariant(5)
        << text("Horizontal gespiegelt und um 90° gegen den Uhrzeigersinn gedreht",
                "Retournée horizontalement et pivotée de 90° dans le sens antihoraire");
    QTest::newRow("orientation 8 has none") << int(Property::ImageOrientation) << QVariant(8)
                                            << text("Um 270° gegen den Uhrzeigersinn gedreht", "Pivotée de 270° dans le sens antihoraire");
    QTest::newRow("a negative exposure bias fraction") << int(Property::PhotoExposureBiasValue) << QVariant(-0.5)
                                                       << text("-1/2 LW", "-1/2\u00a0IL");
    // 1.6667 is not exactly 5/3 but about 0.00003 above it, so the fraction has to be found with
    // some tolerance. The whole part is split off: 5/3 reads as 1 2/3.
    QTest::newRow("an exposure bias with whole EVs and a fraction") << int(Property::PhotoExposureBiasValue) << QVariant(1.6667)
                                                                    << text("1 2/3 LW", "1\u00a02/3\u00a0IL");
    // The nearest third, 2/3, is about 0.033 away from 0.7. That is too far to be taken for a
    // fraction, so the number stays decimal.
    QTest::newRow("an exposure bias that is no fraction, with a decimal comma")
        << int(Property::PhotoExposureBiasValue) << QVariant(0.7) << text("0,7 LW", "0,7\u00a0IL");
    QTest::newRow("an exposure time as a fraction of a second") << int(Property::PhotoExposureTime) << QVariant(0.004)
                                                                << text("1/250 s", "1/250\u00a0s");
    // 1411200 divided by a million is 1.4112, shown with two decimals. The next row, 128000, comes
    // to exactly 128 in thousands and shows no decimals at all.
    QTest::newRow("a bit rate with a decimal comma") << int(Property::BitRate) << QVariant(1411200) << text("1,41 Mbit/s", "1,41\u00a0Mbit/s");
    QTest::newRow("a whole bit rate") << int(Property::BitRate) << QVariant(128000) << text("128 kbit/s", "128\u00a0kbit/s");
    QTest::newRow("a sample rate") << int(Property::SampleRate) << QVariant(44100) << text("44,1 kHz", "44,1\u00a0kHz");
    QTest::newRow("a focal length") << int(Property::PhotoFocalLength) << QVariant(4.15) << text("4,15 mm", "4,15\u00a0mm");
    QTest::newRow("a frame rate") << int(Property::FrameRate) << QVariant(29.97002997) << text("29,97 Bilder/s", "29,97\u00a0i/s");
    // One text serves both languages: each writes a decimal comma, and no space comes before the
    // degree sign. 48.858222 is rounded to four decimals.
    QTest::newRow("a GPS coordinate") << int(Property::PhotoGpsLatitude) << QVariant(48.858222) << QStringLiteral("48,8582°");
    // In EXIF the lowest bit says whether the flash fired and bits 3 and 4 hold the mode: 25 is 1
    // + 24, fired in automatic mode. The 16 in the next row has the lowest bit clear, so it did
    // not fire.
    QTest::newRow("a flash that fired in automatic mode") << int(Property::PhotoFlash) << QVariant(25)
                                                        << text("Ausgelöst, Blitzautomatik", "Déclenché, mode automatique");
    QTest::newRow("a flash suppressed (\"No, compulsory\")") << int(Property::PhotoFlash) << QVariant(16)
                                                           << text("Nicht ausgelöst, Blitz unterdrückt", "Non déclenché, flash désactivé");
    QTest::newRow("an unknown flash value") << int(Property::PhotoFlash) << QVariant(2) << text("Unbekannt", "Inconnu");
    // Three names are the fewest that show both separators, the comma between the first two and
    // the "und" or "et" before the last.
    QTest::newRow("a list of artists, joined the language's way")
        << int(Property::Artist) << QVariant(QStringList{QStringLiteral("Anna"), QStringLiteral("Ben"), QStringLiteral("Carla")})
        << text("Anna, Ben und Carla", "Anna, Ben et Carla");
}

void InstalledTranslationTest::formattedValues()
{
    QFETCH(int, property);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(PropertyInfo(static_cast<Property::Property>(property)).formatAsDisplayString(value), expected);
}

void InstalledTranslationTest::relativeDates()
{
    const PropertyInfo creationDate(Property::CreationDate);
    const QTime time(9, 30);
    QString today;
    QString yesterday;
    // Asked again should the day change in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // If midnight passes after this line, the formatter already counts from the next day and
        // calls the date "yesterday". The check at the end of the loop notices the changed date
        // and a second round starts from the new one.
        const QDate date = QDate::currentDate();
        today = creationDate.formatAsDisplayString(QDateTime(date, time));
        yesterday = creationDate.formatAsDisplayString(QDateTime(date.addDays(-1), time));
        if (QDate::currentDate() == date) {
            break;
        }
    }
    QCOMPARE(today, text("Heute um 09:30", "Aujourd'hui à 09:30"));
    QCOMPARE(yesterday, text("Gestern um 09:30", "Hier à 09:30"));
    // A date further back is written out in full. 1 March 2021 was a Monday, and the two languages
    // differ in capitals, comma and the dot after the day.
    QCOMPARE(creationDate.formatAsDisplayString(QDateTime(QDate(2021, 3, 1), time)),
             text("Montag, 1. März 2021 um 09:30", "lundi 1 mars 2021 à 09:30"));
}

void InstalledTranslationTest::toolListsTranslatedProperties()
{
    // The columns are separated by tabs: the property's name, which is not translated, its label,
    // its type, and whether it is indexed, with "-" for no. A whole line is compared, so one
    // untranslated column is enough to fail.
    const QStringList lines = runTool({QStringLiteral("properties")}).split(QLatin1Char('\n'));
    QVERIFY(lines.contains(text("author\tAutor\tText\tindiziert", "author\tAuteur\ttexte\tindexée")));
    QVERIFY(lines.contains(text("translationLastAuthor\tLetzter Übersetzer\tText\t-",
                                "translationLastAuthor\tDernier traducteur\ttexte\t-")));

    const QString usage = runTool({QStringLiteral("--help")}).section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(usage, text("Aufruf: velmora BEFEHL [OPTIONEN] [ARGUMENTE]", "Utilisation\u00a0: velmora COMMANDE [OPTIONS] [ARGUMENTS]"));
}

void InstalledTranslationTest::toolExtractsInTheLanguage()
{
#ifdef VELMORA_NO_VIDEO_EXTRACTOR
    // QSKIP returns from the function, so the rest is compiled in such a build but not run.
    QSKIP("the video extractor is not built (FFmpeg or libseccomp missing)");
#endif
    const QString video = QStringLiteral(VELMORA_TEST_DATA_DIR "/video/sample-cover.mp4");
    QVERIFY(QFileInfo::exists(video));
    const QStringList lines = runTool({QStringLiteral("extract"), video}).split(QLatin1Char('\n'));
    // The labels are matched with their two leading blanks, and in French with a non-breaking
    // space before the colon. On failure the whole output is printed, to show what the line
    // became.
    QVERIFY2(lines.contains(text("  MIME-Typ: video/mp4", "  Type MIME\u00a0: video/mp4")), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.contains(text("  Typen: Video", "  Types\u00a0: Vidéo")));
    QVERIFY(lines.contains(text("  Seitenverhältnis: 1,33:1", "  Format d'image\u00a0: 1,33:1")));
    QVERIFY(lines.contains(text("  Bildrate: 25 Bilder/s", "  Fréquence d'images\u00a0: 25\u00a0i/s")));
    // Only the form of the bit rate is fixed, not its figure: digits, a decimal comma, one more
    // digit and the unit.
    const QRegularExpression bitRate(text("^  Bitrate: \\d+,\\d kbit/s$", "^  Débit binaire\u00a0: \\d+,\\d\u00a0kbit/s$"));
    QVERIFY2(!lines.filter(bitRate).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
}

// Usage, help, the parser's errors (Qt's texts) and file errors: nothing left in
// English, and in French no plain space where a non-breaking one belongs.
void InstalledTranslationTest::toolSpeaksNoEnglish_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("values"); // words of the file's own values
    const QString video = QStringLiteral(VELMORA_TEST_DATA_DIR "/video/sample-cover.mp4");
    QTest::newRow("the usage") << QStringList{QStringLiteral("--help")} << QStringList();
    QTest::newRow("the help of a command, with Qt's help options") << QStringList{QStringLiteral("extract"), QStringLiteral("--help")} << QStringList();
    QTest::newRow("the help of a command with option values") << QStringList{QStringLiteral("user"), QStringLiteral("--help")} << QStringList();
    QTest::newRow("an unknown option, reported by Qt's parser") << QStringList{QStringLiteral("extract"), QStringLiteral("--bogus")} << QStringList();
    QTest::newRow("an option without its value") << QStringList{QStringLiteral("extract"), QStringLiteral("--images")} << QStringList();
    QTest::newRow("an unknown command") << QStringList{QStringLiteral("frobnicate")} << QStringList();
    QTest::newRow("a missing file") << QStringList{QStringLiteral("extract"), QStringLiteral("/nonexistent/photo.jpg")} << QStringList();
    QTest::newRow("a file error that Qt words")
        << QStringList{QStringLiteral("cover"), QStringLiteral("get"), QStringLiteral(VELMORA_TEST_DATA_DIR "/audio/tagged.mp3"),
                       QStringLiteral("/nonexistent/cover.jpg")}
        << QStringList();
    // The German output uses "Video" and "Bitrate" itself. If they were not listed as values, the
    // check for words shared with English would report them wherever the English output has them
    // too.
    QTest::newRow("the labelled lines of extract")
        << QStringList{QStringLiteral("extract"), video}
        << QStringList{QStringLiteral("video"), QStringLiteral("kbit"), QStringLiteral("Covered"), QStringLiteral("Pattern"),
                       QStringLiteral("Video"), QStringLiteral("Bitrate")}; // German words, too
}

void InstalledTranslationTest::toolSpeaksNoEnglish()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, values);
    const QString translated = toolOutput(arguments, In::TestLanguage);
    const QString english = toolOutput(arguments, In::English);
    // An empty output has no line with a word in it and would pass the loop below unnoticed, so it
    // is ruled out first.
    QVERIFY(!translated.isEmpty());
    QVERIFY2(translated != english, qPrintable(translated));

    // Names stay as they are in every language: the program, its commands, what
    // the command line holds, the values the tool reads, a few international terms.
    QSet<QString> names = wordsOf(arguments.join(QLatin1Char(' ')), Options::Kept) + QSet<QString>(values.cbegin(), values.cend());
    names += {QStringLiteral("velmora"), QStringLiteral("extract"),    QStringLiteral("mime"), QStringLiteral("user"),
              QStringLiteral("write"),   QStringLiteral("cover"),      QStringLiteral("get"),  QStringLiteral("set"),
              QStringLiteral("plugins"), QStringLiteral("properties"), QStringLiteral("help"), QStringLiteral("NUL"),
              QStringLiteral("JSON"),    QStringLiteral("MIME"),       QStringLiteral("URL"),  QStringLiteral("TEXT")};
    const QStringList englishLines = english.split(QLatin1Char('\n'));
    QStringList englishCollapsed;
    for (const QString &line : englishLines) {
        englishCollapsed.append(collapsed(line));
    }
    for (const QString &line : translated.split(QLatin1Char('\n'))) {
        const QSet<QString> words = wordsOf(line) - names;
        // A line counts as English when it equals a whole line of the English output. Lines made
        // of names, numbers or blanks have no words left and may be the same in both.
        QVERIFY2(words.isEmpty() || !englishCollapsed.contains(collapsed(line)), qPrintable(QStringLiteral("English line: ") + line));
        if (isGerman()) {
            // German shares no word with the English texts.
            const QSet<QString> shared = words & wordsOf(english);
            QVERIFY2(shared.isEmpty(), qPrintable(QStringLiteral("English words %1 in: %2").arg(QStringList(shared.values()).join(QLatin1Char(' ')), line)));
        } else {
            // French spells some words as English does, "options" for one, so shared words prove
            // nothing and the spacing is checked instead. A plain blank before ":" fails, as in
            // "Types : Vidéo", while U+00A0 passes.
            static const QRegularExpression plainSpace(QStringLiteral(" [:;!?\u00bb]|\u00ab "));
            QVERIFY2(!line.contains(plainSpace), qPrintable(QStringLiteral("a plain space where French wants a non-breaking one: ") + line));
        }
    }
}

// This main creates a QCoreApplication, so no display is needed, and its constructor applies the
// locale of the environment that initTestCase() examines.
QTEST_GUILESS_MAIN(InstalledTranslationTest)
#include "installedtranslationtest.moc"
