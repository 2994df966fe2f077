// Uses the installed library the way an application does, with nothing in the environment.
#include <velmora/extraction.h>
#include <velmora/vocabulary.h>

#include <QCoreApplication>

#include <cstdio>

using namespace Velmora;

namespace
{
bool check(bool condition, const char *what)
{
    std::printf("%s: %s\n", condition ? "ok" : "FAILED", what);
    return condition;
}
}

int main(int argc, char **argv)
{
    // Sets the locale from the environment, as applications do, for the catalogue check.
    QCoreApplication app(argc, argv);
    const QString mimetype = QStringLiteral("text/x-velmora-installcheck");
    ExtractorCollection collection;
    const QList<Extractor *> extractors = collection.fetchExtractors(mimetype);

    SimpleExtractionResult result(QStringLiteral("/nonexistent/file.installcheck"), mimetype, ExtractionResult::ExtractEverything);
    for (Extractor *extractor : extractors) {
        extractor->extract(&result);
    }

    bool good = check(extractors.size() == 2, "the helper and the plug-in are found");
    good &= check(result.properties().value(Property::Title) == QStringLiteral("from the plug-in"), "plug-in property");
    good &= check(result.properties().value(Property::Author) == QStringLiteral("from the helper"), "helper property");
    good &= check(result.types() == QList<Type::Type>{Type::Text, Type::Document}, "types, the helper's first");
    good &= check(result.text() == QStringLiteral("helper text plug-in text "), "text");
    good &= check(result.imageData().value(EmbeddedImageData::FrontCover) == QByteArray("cover bytes"), "image");
    // With a language and its locale set, a label from the installed catalogue.
    const QString label = qEnvironmentVariable("VELMORA_EXPECTED_TITLE_LABEL");
    if (!label.isEmpty()) {
        good &= check(PropertyInfo(Property::Title).displayName() == label, "translated label");
    }
    return good ? 0 : 1;
}
