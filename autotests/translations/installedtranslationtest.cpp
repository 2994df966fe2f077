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
#include <QTest>

#include <clocale>

using namespace Velmora;

namespace
{
struct Language {
    QString code; // "de", "fr"
    QString locale; // the locale LC_ALL names, e.g. "de_DE.UTF-8"
};

Language currentLanguage()
{
    const QString code = QString::fromLocal8Bit(qgetenv("LANGUAGE"));
    const QString locale = QString::fromLocal8Bit(qgetenv("LC_ALL"));
    return {code, locale};
}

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
    QProcess tool;
    tool.start(QStringLiteral(VELMORA_STAGED_TOOL), arguments);
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning() << "velmora" << arguments << "failed:" << tool.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}
}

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
};

void InstalledTranslationTest::initTestCase()
{
    const Language language = currentLanguage();
    QVERIFY2(language.code == QLatin1String("de") || language.code == QLatin1String("fr"),
             "run with LANGUAGE=de or LANGUAGE=fr");
    // QCoreApplication has called setlocale(LC_ALL, ""): it fails, leaving "C",
    // where gettext ignores LANGUAGE, when the locale is not generated.
    const QString active = QString::fromLatin1(setlocale(LC_ALL, nullptr));
    if (active != language.locale) {
        QSKIP(qPrintable(QStringLiteral("the locale %1 is not generated (locale-gen)").arg(language.locale)));
    }
    const QString catalogue = QStringLiteral(VELMORA_INSTALLED_LOCALE_DIR "/%1/LC_MESSAGES/velmora5.mo").arg(language.code);
    QVERIFY2(QFileInfo::exists(catalogue), qPrintable(catalogue + QStringLiteral(" is not installed")));
    QCOMPARE(QLocale().name().left(2), language.code);
}

void InstalledTranslationTest::labels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the author of a document") << PropertyInfo(Property::Author).displayName() << text("Autor", "Auteur");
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
    QTest::addColumn<int>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("orientation 6 keeps the trailing blank of its translation")
        << int(Property::ImageOrientation) << QVariant(6)
        << text("Um 90° gegen den Uhrzeigersinn gedreht ", "Pivotée de 90° dans le sens antihoraire ");
    QTest::newRow("orientation 8 has none") << int(Property::ImageOrientation) << QVariant(8)
                                            << text("Um 270° gegen den Uhrzeigersinn gedreht", "Pivotée de 270° dans le sens antihoraire");
    QTest::newRow("a negative exposure bias fraction") << int(Property::PhotoExposureBiasValue) << QVariant(-0.5)
                                                       << text("-1/2 LW", "-1/2 IL");
    QTest::newRow("an exposure bias with whole EVs and a fraction") << int(Property::PhotoExposureBiasValue) << QVariant(1.6667)
                                                                    << text("1 2/3 LW", "1 2/3 IL");
    QTest::newRow("an exposure bias that is no fraction, with a decimal comma")
        << int(Property::PhotoExposureBiasValue) << QVariant(0.7) << text("0,7 LW", "0,7 IL");
    QTest::newRow("an exposure time as a fraction of a second") << int(Property::PhotoExposureTime) << QVariant(0.004)
                                                                << QStringLiteral("1/250 s");
    QTest::newRow("a bit rate with a decimal comma") << int(Property::BitRate) << QVariant(1411200) << QStringLiteral("1,41 Mbit/s");
    QTest::newRow("a whole bit rate") << int(Property::BitRate) << QVariant(128000) << QStringLiteral("128 kbit/s");
    QTest::newRow("a sample rate") << int(Property::SampleRate) << QVariant(44100) << QStringLiteral("44,1 kHz");
    QTest::newRow("a focal length") << int(Property::PhotoFocalLength) << QVariant(4.15) << QStringLiteral("4,15 mm");
    QTest::newRow("a frame rate") << int(Property::FrameRate) << QVariant(29.97002997) << text("29,97 fps", "29,97 i/s");
    QTest::newRow("a GPS coordinate") << int(Property::PhotoGpsLatitude) << QVariant(48.858222) << QStringLiteral("48,8582°");
    QTest::newRow("a flash value") << int(Property::PhotoFlash) << QVariant(25) << text("Ja, automatisch", "Oui, automatique");
    QTest::newRow("an unknown flash value") << int(Property::PhotoFlash) << QVariant(2) << text("Unbekannt", "Inconnu");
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
        const QDate date = QDate::currentDate();
        today = creationDate.formatAsDisplayString(QDateTime(date, time));
        yesterday = creationDate.formatAsDisplayString(QDateTime(date.addDays(-1), time));
        if (QDate::currentDate() == date) {
            break;
        }
    }
    QCOMPARE(today, text("Heute um 09:30", "Aujourd'hui à 09:30"));
    QCOMPARE(yesterday, text("Gestern um 09:30", "Hier à 09:30"));
    QCOMPARE(creationDate.formatAsDisplayString(QDateTime(QDate(2021, 3, 1), time)),
             text("Montag, 1. März 2021 um 09:30", "lundi 1 mars 2021 à 09:30"));
}

void InstalledTranslationTest::toolListsTranslatedProperties()
{
    const QStringList lines = runTool({QStringLiteral("properties")}).split(QLatin1Char('\n'));
    QVERIFY(lines.contains(text("author\tAutor\tQString\tindiziert", "author\tAuteur\tQString\tindexée")));
    QVERIFY(lines.contains(text("translationLastAuthor\tLetzter Übersetzer\tQString\t-",
                                "translationLastAuthor\tDernier traducteur\tQString\t-")));

    const QString usage = runTool({QStringLiteral("--help")}).section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(usage, text("Aufruf: velmora BEFEHL [OPTIONEN] [ARGUMENTE]", "Utilisation : velmora COMMANDE [OPTIONS] [ARGUMENTS]"));
}

void InstalledTranslationTest::toolExtractsInTheLanguage()
{
#ifdef VELMORA_NO_VIDEO_EXTRACTOR
    QSKIP("the video extractor is not built (FFmpeg or libseccomp missing)");
#endif
    const QString video = QStringLiteral(VELMORA_TEST_DATA_DIR "/video/sample-cover.mp4");
    QVERIFY(QFileInfo::exists(video));
    const QStringList lines = runTool({QStringLiteral("extract"), video}).split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(text("  MIME-Typ: video/mp4", "  Type MIME: video/mp4")), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.contains(text("  Typen: Video", "  Types: Vidéo")));
    QVERIFY(lines.contains(text("  Seitenverhältnis: 1,33:1", "  Rapport d'aspect: 1,33:1")));
    const QRegularExpression bitRate(text("^  Bitrate: \\d+,\\d kbit/s$", "^  Débit binaire: \\d+,\\d kbit/s$"));
    QVERIFY2(!lines.filter(bitRate).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(InstalledTranslationTest)
#include "installedtranslationtest.moc"
