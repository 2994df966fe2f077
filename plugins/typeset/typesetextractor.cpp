// Typesetting sources: the metadata their markup gives and their text without it.

#include "documentreport.h"
#include "textdecoder.h"
#include "typesetdocument.h"
#include "typesetextractor_mimetypes.h"

#include "extractorinput_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

namespace Velmora
{
namespace
{
// Sources are rarely more than a few MiB; larger files are read in their first part.
constexpr qint64 InputLimit = 16 * 1024 * 1024;

using Reader = TypesetDocument (*)(const QString &, const TypesetLimits &);

struct Format {
    const char *mimetype;
    Reader reader;
    const char *notThisFormat; ///< the warning for a file that is none of the format
};

// Several types share one reader. A type that mimetypes() announces needs a row here too, because
// extract() returns without a warning when formatFor() finds none.
const Format formats[] = {
    {"application/x-troff-man", readTroff, "Not a troff document"},
    {"text/troff", readTroff, "Not a troff document"},
    {"text/x-troff-me", readTroff, "Not a troff document"},
    {"text/x-troff-mm", readTroff, "Not a troff document"},
    {"text/x-troff-ms", readTroff, "Not a troff document"},
    {"text/x-tex", readTex, "Not a TeX document"},
    {"text/x-texinfo", readTexinfo, "Not a Texinfo document"},
    {"application/x-lyx", readLyx, "Not a LyX document"},
    {"text/sgml", readSgml, "Not an SGML document"},
};

// The match is exact and case-sensitive. The result points into the static table, so it stays
// valid and must not be deleted; it is null for an unknown type.
const Format *formatFor(const QString &mimetype)
{
    for (const Format &format : formats) {
        if (mimetype == QLatin1String(format.mimetype)) {
            return &format;
        }
    }
    return nullptr;
}

void report(const TypesetDocument &document, DocumentReport *report)
{
    report->addType(Type::Document);
    report->addString(Property::Title, document.title);
    for (const QString &author : document.authors) {
        report->addString(Property::Author, author);
    }
    report->addString(Property::Subject, document.subject);
    report->addString(Property::Description, document.description);
    report->addString(Property::Publisher, document.publisher);
    report->addString(Property::Generator, document.generator);
    report->addString(Property::Copyright, document.copyright);
    report->addString(Property::Language, document.language);
    for (const QString &keyword : document.keywords) {
        report->addString(Property::Keywords, keyword);
    }
    // The reader hands over the date as written; one that isoDate() cannot parse is left out of
    // the report.
    const QString date = isoDate(document.date);
    if (!date.isEmpty()) {
        report->addDate(Property::CreationDate, date);
    }
    // The 64-bit count is capped at INT_MAX before it is turned into text.
    report->addCount(Property::WordCount, QString::number(qMin<qint64>(document.words, INT_MAX)));
    for (const QString &paragraph : document.paragraphs) {
        report->paragraph(paragraph);
    }
}
}

class TypesetExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "typesetextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit TypesetExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        const auto flags = result->inputFlags();
        const Format *format = formatFor(result->inputMimetype());
        // Without a request for metadata or plain text the file is not even opened.
        if (!format || !(flags & (ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText))) {
            return;
        }
        const QByteArray data = RegularFile::readHead(result->inputUrl(), InputLimit);
        // The null test has to precede the empty one, since a null QByteArray is empty as well:
        // null means a failed read and warns, while an empty file ends quietly.
        if (data.isNull()) {
            ExtractorInput::warn(result, "Cannot read the file");
            return;
        }
        if (data.isEmpty()) {
            return;
        }
        // Judges the first 64 KiB of raw bytes, before up to 16 MiB are decoded and parsed for
        // nothing.
        if (isBinaryData(data.left(64 * 1024))) {
            ExtractorInput::warn(result, format->notThisFormat);
            return;
        }
        TypesetLimits limits;
        // When only metadata is wanted the text limit is 0; the reader still goes through the
        // source, as title, authors and word count come from the same pass.
        limits.textSize = (flags & ExtractionResult::ExtractPlainText) ? DocumentReport::TextLimit : 0;
        limits.valueSize = DocumentReport::ValueLimit;
        const TypesetDocument document = format->reader(TextDecoder::forText(data).decode(data), limits);
        // Text that passed the binary test can still lack the marks of its format. The reader says
        // so through the status, and nothing of the document is reported then.
        if (document.status != TypesetDocument::Read) {
            ExtractorInput::warn(result, format->notThisFormat);
            return;
        }
        DocumentReport documentReport(result);
        report(document, &documentReport);
    }
};
}

#include "typesetextractor.moc"
