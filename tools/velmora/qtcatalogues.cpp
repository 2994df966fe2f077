#include "qtcatalogues.h"

#include "translation_p.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QLibraryInfo>
#include <QTranslator>

namespace
{
// Qt's texts that the tool words itself, in Qt's contexts. The command-line
// parser's: Qt's French catalogue lacks the help options and sets a plain space
// before its colons, and both catalogues quote with straight apostrophes where
// our messages use the language's own quotation marks. The system errors that
// Qt words itself: so that they read as the tool's own messages of the same kind.
const char *const qtTexts[][2] = {
    {I18NC_NOOP("QCommandLineParser", "Usage: %1")},
    {I18NC_NOOP("QCommandLineParser", "[options]")},
    {I18NC_NOOP("QCommandLineParser", "Options:")},
    {I18NC_NOOP("QCommandLineParser", "Arguments:")},
    {I18NC_NOOP("QCommandLineParser", "Displays help on commandline options.")},
    {I18NC_NOOP("QCommandLineParser", "Displays help including Qt specific options.")},
    {I18NC_NOOP("QCommandLineParser", "Unknown option '%1'.")},
    {I18NC_NOOP("QCommandLineParser", "Unknown options: %1.")},
    {I18NC_NOOP("QCommandLineParser", "Missing value after '%1'.")},
    {I18NC_NOOP("QCommandLineParser", "Unexpected value after '%1'.")},
    {I18NC_NOOP("QIODevice", "Permission denied")},
    {I18NC_NOOP("QIODevice", "Too many open files")},
    {I18NC_NOOP("QIODevice", "No such file or directory")},
    {I18NC_NOOP("QIODevice", "No space left on device")},
};

// Answers for the texts above from our catalogue, and leaves every other text
// (and one our catalogue lacks) to the translators installed before it.
class QtTextTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override
    {
        return false;
    }

    QString translate(const char *context, const char *sourceText, const char * /*disambiguation*/, int /*n*/) const override
    {
        for (const auto &entry : qtTexts) {
            if (qstrcmp(entry[0], context) == 0 && qstrcmp(entry[1], sourceText) == 0) {
                const QString text = Velmora::Translation::lookup(entry[0], entry[1]);
                return text == QLatin1String(sourceText) ? QString() : text;
            }
        }
        return QString();
    }
};

// Where the Qt the tool runs on keeps its catalogues (Qt 6 renamed the call).
QString qtTranslationsDir()
{
#if QT_VERSION_MAJOR >= 6
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}
}

void loadQtTranslations(QCoreApplication *app)
{
    // Qt's texts follow ours: in the language of the catalogue gettext chose,
    // and in English (nothing loaded) when it chose none.
    const QString language = Velmora::Translation::catalogueLanguage();
    if (language.isEmpty()) {
        return;
    }
    auto *qt = new QTranslator(app);
    // "qt_<language>" gathers the catalogues of Qt's modules, qtbase's among them.
    if (qt->load(QStringLiteral("qt_") + language, qtTranslationsDir())) {
        app->installTranslator(qt);
    } else {
        delete qt;
    }
    // Installed last, asked first.
    app->installTranslator(new QtTextTranslator(app));
}

QString fileErrorText(const QFileDevice &file)
{
    // Qt marks these texts for its catalogue under "QIODevice" without looking
    // them up; texts from the C library come translated already and pass unchanged.
    return QCoreApplication::translate("QIODevice", file.errorString().toUtf8().constData());
}
