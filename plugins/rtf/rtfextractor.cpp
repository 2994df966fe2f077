// The \info group and the text of RTF documents.

#include "rtfextractor_mimetypes.h"
#include "documentreport.h"
#include "rtfreader.h"

#include "extractorinput_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

namespace Velmora
{
namespace
{
// Documents beyond this size are read in their first part only (pictures make
// RTF files large; their text is rarely more than a few MiB).
constexpr qint64 InputLimit = 64 * 1024 * 1024;

// Hands the values the reader found to the report, then the text one paragraph at a time. A count
// or date is passed on only when the document recorded it, while a recorded count of 0 is still
// reported.
void report(const RtfDocument &document, DocumentReport *report)
{
    report->addType(Type::Document);
    report->addString(Property::Title, document.title);
    report->addString(Property::Subject, document.subject);
    report->addString(Property::Author, document.author);
    report->addKeywords(document.keywords);
    report->addString(Property::Description, document.comment);
    report->addString(Property::Publisher, document.company);
    // "{\*\generator Riched20 10.0.19041;}": the writer's name ends with a semicolon.
    QString generator = document.generator.trimmed();
    if (generator.endsWith(QLatin1Char(';'))) {
        generator.chop(1);
    }
    report->addString(Property::Generator, generator);
    // The date was built as local time, so its ISO form carries no offset, as in
    // 2021-03-04T05:06:00.
    if (document.created.isValid()) {
        report->addDate(Property::CreationDate, document.created.toString(Qt::ISODate));
    }
    if (document.pages >= 0) {
        report->addCount(Property::PageCount, QString::number(document.pages));
    }
    if (document.words >= 0) {
        report->addCount(Property::WordCount, QString::number(document.words));
    }
    // The reader writes a newline for each paragraph, line or row end. split() keeps empty parts,
    // and an empty text gives a single empty string, so paragraph() is also called with empty
    // strings.
    const QStringList paragraphs = document.text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        report->paragraph(paragraph);
    }
}
}

class RtfExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "rtfextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit RtfExtractor(QObject *parent = nullptr)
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
        if (!(flags & (ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText))) {
            return;
        }
        const QByteArray data = RegularFile::readHead(result->inputUrl(), InputLimit);
        // A null array is also empty, so this test must come before the next one: null is reported
        // as unreadable, while an empty file ends quietly.
        if (data.isNull()) {
            ExtractorInput::warn(result, "Cannot read the file");
            return;
        }
        if (data.isEmpty()) {
            return;
        }
        RtfLimits limits;
        // With a text limit of 0 the reader still scans the whole input, because the \info values
        // and counts are wanted, but it stores no body text.
        limits.textSize = (flags & ExtractionResult::ExtractPlainText) ? DocumentReport::TextLimit : 0;
        limits.valueSize = DocumentReport::ValueLimit;
        const RtfDocument document = readRtf(data, limits);
        if (document.status != RtfDocument::Read) {
            ExtractorInput::warn(result, "Not an RTF document");
            return;
        }
        DocumentReport documentReport(result);
        report(document, &documentReport);
    }
};
}

#include "rtfextractor.moc"
