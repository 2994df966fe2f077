// E-mail messages, news articles (and the first message of an mbox) through
// GMime: the subject as title, the sender as author, the date as creation date,
// and the text of the plain-text parts that are no attachments. An article's
// groups have no place in the vocabulary and are not reported.

#include "emailextractor_mimetypes.h"

#include "extractorinput_p.h"

#include <velmora/extraction.h>

#include <QDateTime>

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <memory>

namespace Velmora
{
namespace
{
// Larger than any message a mail client keeps as one file with its attachments.
constexpr qint64 MaxInputBytes = 64 * 1024 * 1024;
// Characters of body text delivered for one message.
constexpr int MaxTextCharacters = 8 * 1024 * 1024;
// GMime parses nested multiparts and attached messages recursively, without a
// limit of its own; real mail nests a handful of levels.
constexpr int MaxNestingMarks = 256;

template <typename T> struct GObjectDeleter {
    void operator()(T *object) const
    {
        g_object_unref(object);
    }
};
template <typename T> using GObjectPointer = std::unique_ptr<T, GObjectDeleter<T>>;

struct GFreeDeleter {
    void operator()(char *text) const
    {
        g_free(text);
    }
};
using GString = std::unique_ptr<char, GFreeDeleter>;

// Every level of nesting is declared by a multipart or message content type;
// counting the words bounds the depth before GMime recurses into it.
bool nestsTooDeeply(const QByteArray &data)
{
    int marks = 0;
    for (const char *word : {"multipart/", "message/"}) {
        const QByteArray needle(word);
        for (int at = 0; (at = data.indexOf(needle, at)) >= 0; at += needle.size()) {
            if (++marks > MaxNestingMarks) {
                return true;
            }
        }
    }
    return false;
}

QDateTime dateOf(GMimeMessage *message)
{
    GDateTime *date = g_mime_message_get_date(message);
    if (!date) {
        return QDateTime();
    }
    const int offset = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
    return QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::OffsetFromUTC, offset);
}

struct TextCollector {
    QString text;
    bool full = false;
};

// Plain-text parts in the order of the message; attachments are files of their own.
void collectText(GMimeObject * /*parent*/, GMimeObject *part, gpointer data)
{
    auto *collector = static_cast<TextCollector *>(data);
    if (collector->full || !GMIME_IS_TEXT_PART(part)) {
        return;
    }
    GMimeContentType *type = g_mime_object_get_content_type(part);
    GMimeContentDisposition *disposition = g_mime_object_get_content_disposition(part);
    if (!g_mime_content_type_is_type(type, "text", "plain")
        || (disposition && g_mime_content_disposition_is_attachment(disposition))) {
        return;
    }
    const GString text(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
    if (!text) {
        return;
    }
    if (!collector->text.isEmpty()) {
        collector->text += QLatin1Char('\n');
    }
    collector->text += QString::fromUtf8(text.get());
    if (collector->text.size() >= MaxTextCharacters) {
        collector->text.truncate(MaxTextCharacters);
        collector->full = true;
    }
}

void reportMessage(GMimeMessage *message, ExtractionResult *result)
{
    result->addType(Type::Text);
    if (result->inputFlags() & ExtractionResult::ExtractMetaData) {
        const QString subject = QString::fromUtf8(g_mime_message_get_subject(message)).trimmed();
        if (!subject.isEmpty()) {
            result->add(Property::Title, subject);
        }
        InternetAddressList *from = g_mime_message_get_from(message);
        const GString sender(from ? internet_address_list_to_string(from, nullptr, FALSE) : nullptr);
        const QString author = sender ? QString::fromUtf8(sender.get()).trimmed() : QString();
        if (!author.isEmpty()) {
            result->add(Property::Author, author);
        }
        const QDateTime date = dateOf(message);
        if (date.isValid()) {
            result->add(Property::CreationDate, date);
        }
    }
    if (result->inputFlags() & ExtractionResult::ExtractPlainText) {
        TextCollector collector;
        g_mime_message_foreach(message, collectText, &collector);
        if (!collector.text.isEmpty()) {
            result->append(collector.text);
        }
    }
}

// A message has at least one header; GMime otherwise makes one of any bytes.
bool hasHeaders(GMimeMessage *message)
{
    GMimeHeaderList *headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    return headers && g_mime_header_list_get_count(headers) > 0;
}
}

class EmailExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "emailextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit EmailExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
        // Process-wide set-up, once: plug-in constructors never run at once.
        g_mime_init();
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        if (!(result->inputFlags() & (ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText))) {
            return;
        }
        const QByteArray data =
            ExtractorInput::read(result, MaxInputBytes, "The message is too large to read", "Cannot read the message");
        if (data.isNull()) {
            return;
        }
        if (nestsTooDeeply(data)) {
            ExtractorInput::warn(result, "The message nests more parts than any real one");
            return;
        }
        const bool mbox = result->inputMimetype() == QLatin1String("application/mbox");
        GObjectPointer<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data.constData(), size_t(data.size())));
        GObjectPointer<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        g_mime_parser_set_format(parser.get(), mbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
        GObjectPointer<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
        if (!message || !hasHeaders(message.get())) {
            ExtractorInput::warn(result, mbox ? "Not a readable mailbox" : "Not a readable e-mail message");
            return;
        }
        reportMessage(message.get(), result);
    }
};
}

#include "emailextractor.moc"
