// Lightweight markup (Markdown, reStructuredText, Org, txt2tags, setext,
// MagicPoint) and mail text with formatting commands: the document's own title,
// authors, date, language and keywords where the format has them, and the text
// without its markup, whose lines and words are counted.

#include "markupextractor_mimetypes.h"
#include "documentreport.h"
#include "markupdocument.h"
#include "textdecoder.h"

#include "extractorinput_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

namespace Velmora
{
namespace
{
// The text read of a file, as for plain text: a longer file gives its first MiB,
// and no counts, which would be those of a part.
constexpr qint64 MaxInputBytes = 1024 * 1024;

using Reader = MarkupDocument (*)(const QString &);

// The reader for an exact MIME type, or a null pointer when the table has none, which callers must
// test before calling it. Without VELMORA_HAVE_CMARK, Markdown is such a type.
Reader readerFor(const QString &mimetype)
{
    static const QHash<QString, Reader> readers = {
#ifdef VELMORA_HAVE_CMARK
        {QStringLiteral("text/markdown"), readMarkdown},
#endif
        {QStringLiteral("text/x-rst"), readRestructuredText},
        {QStringLiteral("text/org"), readOrg},
        {QStringLiteral("text/x-txt2tags"), readTxt2tags},
        {QStringLiteral("text/x-setext"), readSetext},
        {QStringLiteral("application/x-magicpoint"), readMagicPoint},
        {QStringLiteral("text/enriched"), readEnriched},
        {QStringLiteral("text/richtext"), readRichtext},
        {QStringLiteral("text/vnd.rn-realtext"), readRealText},
    };
    return readers.value(mimetype);
}

// Relies on MarkupDocument::addLine: with no empty lines and single blanks between words, "a b c"
// has two blanks and so three words. An empty line would wrongly count as one.
int wordsIn(const QStringList &lines)
{
    int words = 0;
    for (const QString &line : lines) {
        words += line.count(QLatin1Char(' ')) + 1; // the lines are simplified
    }
    return words;
}

void report(const MarkupDocument &document, bool complete, DocumentReport *report)
{
    report->addType(Type::Document);
    if (report->wantsMetaData()) {
        report->addString(Property::Title, document.title);
        for (const QString &author : document.authors) {
            report->addString(Property::Author, author);
        }
        report->addDate(Property::CreationDate, document.date);
        report->addString(Property::Language, document.language);
        report->addString(Property::Description, document.description);
        report->addString(Property::Copyright, document.copyright);
        for (const QString &keywords : document.keywords) {
            report->addKeywords(keywords);
        }
        // Zero is a real count, as from a MagicPoint file without "%page" lines; only the default
        // of -1 means that the format declares no pages.
        if (document.pages >= 0) {
            report->addCount(Property::PageCount, QString::number(document.pages));
        }
        // Lines and words are those kept by the reader, so blank lines and dropped markup are not
        // counted.
        if (complete) {
            report->addCount(Property::LineCount, QString::number(document.lines.size()));
            report->addCount(Property::WordCount, QString::number(wordsIn(document.lines)));
        }
    }
    // Handed over whether or not metadata is wanted, since text may be all that was asked for.
    report->paragraph(document.lines.join(QLatin1Char('\n')));
}
}

// Holds no state of its own: each extract call picks a reader, loads the file, decodes it and
// reports the result. As Q_OBJECT stands in a source file, the moc include at the end is needed.
class MarkupExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "markupextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit MarkupExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    // A type listed here also needs an entry in readerFor; without one, extract returns silently.
    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        // The cheap tests come first, so the file is not read when no reader fits or neither
        // metadata nor text is requested.
        const Reader reader = readerFor(result->inputMimetype());
        if (!reader
            || !(result->inputFlags() & (ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText))
            || !RegularFile::isRegular(result->inputUrl())) {
            return;
        }
        // One byte beyond the limit tells a longer file from one that just fits: 1048576 bytes are
        // complete, while 1048577 are cut back to the limit and lose their counts.
        QByteArray data = RegularFile::readHead(result->inputUrl(), MaxInputBytes + 1);
        if (data.isNull()) {
            ExtractorInput::warn(result, "Cannot read the file");
            return;
        }
        const bool complete = data.size() <= MaxInputBytes;
        data.truncate(int(MaxInputBytes));
        // The byte order mark is tested first because UTF-16 text can be full of zero bytes;
        // without a mark, the first 64 KiB decide.
        if (!TextDecoder::hasByteOrderMark(data) && looksBinary(data.left(64 * 1024))) {
            ExtractorInput::warn(result, "Not a text file");
            return;
        }
        const MarkupDocument document = reader(TextDecoder::forText(data).decode(data));
        DocumentReport documentReport(result);
        report(document, complete, &documentReport);
    }
};
}

#include "markupextractor.moc"
