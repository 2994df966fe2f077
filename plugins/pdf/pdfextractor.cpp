// Metadata and text of PDF documents through poppler. The document information
// dictionary gives the metadata, and each page's text is delivered on its own,
// in poppler's reading order. Nothing is rendered and the file is never written.

#include <velmora/extraction.h>

#include <poppler-qt5.h>

#include <QRegularExpression>

#include <memory>

namespace Velmora
{
namespace
{
// Characters of text delivered for one file.
constexpr int TextLimit = 8 * 1024 * 1024;

// Reads a PDF date, "D:YYYYMMDDHHmmSSOHH'mm'", of which everything after the
// year may be missing. The offset is kept as given ("Z" is UTC); without one the
// value is local clock time. Producers that ignore the form fall back to ISO 8601
// and then to the plug-in base's free-form reading.
QDateTime pdfDateTime(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(?:D:)?(\\d{4})(\\d{2})?(\\d{2})?(\\d{2})?(\\d{2})?(\\d{2})?\\s*(?:([Zz])|([+-])(\\d{2})'?(?:(\\d{2})'?)?)?"));
    const QRegularExpressionMatch match = form.match(text);
    if (match.hasMatch() && (match.capturedLength(2) == 2 || match.capturedLength(0) == text.size())) {
        auto field = [&match](int index, int fallback) {
            return match.capturedLength(index) ? match.capturedRef(index).toInt() : fallback;
        };
        const QDate date(field(1, 0), field(2, 1), field(3, 1));
        const QTime time(field(4, 0), field(5, 0), field(6, 0));
        if (date.isValid() && time.isValid()) {
            if (match.capturedLength(7)) {
                return QDateTime(date, time, Qt::UTC);
            }
            if (match.capturedLength(8)) {
                const int offset = (field(9, 0) * 60 + field(10, 0)) * 60;
                return QDateTime(date, time, Qt::OffsetFromUTC, match.capturedRef(8) == QLatin1String("-") ? -offset : offset);
            }
            return QDateTime(date, time, Qt::LocalTime);
        }
    }
    const QDateTime iso = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return iso.isValid() ? iso : ExtractorPlugin::dateTimeFromString(text.trimmed());
}

void addString(ExtractionResult *result, Property::Property property, const QString &value)
{
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty()) {
        result->add(property, trimmed);
    }
}

void extractMetaData(const Poppler::Document &document, ExtractionResult *result)
{
    addString(result, Property::Title, document.info(QStringLiteral("Title")));
    addString(result, Property::Subject, document.info(QStringLiteral("Subject")));
    addString(result, Property::Keywords, document.info(QStringLiteral("Keywords")));
    // Several authors are written into the one free-form Author entry.
    const QStringList authors = ExtractorPlugin::contactsFromString(document.info(QStringLiteral("Author")));
    for (const QString &author : authors) {
        addString(result, Property::Author, author);
    }
    // The program that made the content and the one that wrote the PDF both generated it.
    const QString creator = document.info(QStringLiteral("Creator")).trimmed();
    const QString producer = document.info(QStringLiteral("Producer")).trimmed();
    addString(result, Property::Generator, creator);
    if (producer != creator) {
        addString(result, Property::Generator, producer);
    }
    // The raw entry is read here because poppler's own date conversion drops the offset.
    const QString created = document.info(QStringLiteral("CreationDate"));
    const QDateTime creationDate = created.trimmed().isEmpty() ? QDateTime() : pdfDateTime(created);
    if (creationDate.isValid()) {
        result->add(Property::CreationDate, creationDate);
    }
    result->add(Property::PageCount, document.numPages());
}

// One append per page with text, pages in order, until the text limit.
void extractText(const Poppler::Document &document, ExtractionResult *result)
{
    int left = TextLimit;
    const int pages = document.numPages();
    for (int index = 0; index < pages && left > 0; ++index) {
        const std::unique_ptr<Poppler::Page> page(document.page(index));
        if (!page) {
            continue;
        }
        const QString text = page->text(QRectF()).trimmed();
        if (!text.isEmpty()) {
            result->append(text.left(left));
            left -= qMin(left, int(text.size()));
        }
    }
}
}

class PdfExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.ox.velmora.ExtractorPlugin" FILE "pdfextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit PdfExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {QStringLiteral("application/pdf")};
    }

    // A document locked by a user password shows nothing but its kind: without
    // the password neither its strings nor its pages can be decrypted. One with
    // only an owner password opens as usual; its permission flags restrict what
    // viewers offer to copy or print, not what can be read.
    void extract(ExtractionResult *result) override
    {
        const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(result->inputUrl()));
        if (!document) {
            return;
        }
        result->addType(Type::Document);
        if (document->isLocked()) {
            return;
        }
        if (result->inputFlags() & ExtractionResult::ExtractMetaData) {
            extractMetaData(*document, result);
        }
        if (result->inputFlags() & ExtractionResult::ExtractPlainText) {
            extractText(*document, result);
        }
    }
};
}

#include "pdfextractor.moc"
