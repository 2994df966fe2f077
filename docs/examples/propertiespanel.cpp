// What a file properties dialog shows: every property the extractors find, labelled
// and formatted for the user's language, then the user's own tags and rating.
#include <velmora/velmora.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace Velmora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        return 2;
    }
    // A local path, not a URL: take QUrl::toLocalFile() of a "file:" URL.
    const QString path = QFile::decodeName(argv[1]);
    QTextStream out(stdout);

    // The MIME type from the name and the content together.
    const QMimeDatabase mimeDatabase;
    const QString mimeType = MimeUtils::strictMimeType(path, mimeDatabase).name();

    // Every extractor of the type; the collection owns them and must outlive their use.
    const ExtractorCollection extractors;
    SimpleExtractionResult result(path, mimeType, ExtractionResult::ExtractMetaData);
    for (Extractor *extractor : extractors.fetchExtractors(mimeType)) {
        extractor->extract(&result);
    }

    // In the order of the property table, each property's values oldest first:
    // properties() itself keeps the newest value of a property first.
    for (const PropertyValues &entry : propertiesInTableOrder(result.properties())) {
        const PropertyInfo info(entry.first);
        const QVariant value = entry.second.size() == 1 ? entry.second.first() : QVariant(entry.second);
        out << info.displayName() << ": " << info.formatAsDisplayString(value) << '\n';
    }

    // Tags and rating live in the file's extended attributes, not in its content.
    const UserMetaData user(path);
    out << "Tags: " << user.tags().join(QStringLiteral(", ")) << '\n';
    out << "Rating: " << user.rating() << '\n';
    return 0;
}
