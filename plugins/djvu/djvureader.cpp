#include "djvureader_p.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

#include <libdjvu/ddjvuapi.h>
#include <libdjvu/miniexp.h>

#include <cstdlib>
#include <ctime>

namespace VelmoraDjvu
{
namespace
{
// The longest metadata value kept, in characters; longer ones are cut.
constexpr int MaxValueLength = 64 * 1024;
// Text-layer expressions nest a few levels (page, column, region, paragraph,
// line, word, character); deeper ones are not walked.
constexpr int MaxTextDepth = 16;
// CPU time the text layer may take, counted from the start of the call; the
// pages read by then are kept.
constexpr double TextCpuSeconds = 4.0;

double cpuSecondsSince(std::clock_t start)
{
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

// One document read from its file, counting the errors djvulibre reported. By
// name, not as a stream we feed: djvulibre runs its parsing as the data comes
// in, on the feeding thread, and a component that claims more bytes than the
// stream holds then waits forever for the rest.
class Session
{
public:
    explicit Session(const QString &path)
        : m_context(ddjvu_context_create("velmora"))
        , m_document(m_context ? ddjvu_document_create_by_filename_utf8(m_context, path.toUtf8().constData(), FALSE)
                               : nullptr)
    {
    }
    ~Session()
    {
        if (m_document) {
            ddjvu_document_release(m_document);
        }
        if (m_context) {
            ddjvu_context_release(m_context);
        }
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    ddjvu_document_t *document() const
    {
        return m_document;
    }
    // Handles djvulibre's messages until the document is decoded or has failed.
    void waitForDocument()
    {
        drainMessages();
        while (!ddjvu_document_decoding_done(m_document)) {
            ddjvu_message_wait(m_context);
            drainMessages();
        }
    }

    /**
     * Handles djvulibre's messages until @p done holds; false when an error came
     * first. A page that cannot be decoded reports an error and stays pending,
     * decoded again at each asking, so an error ends the wait.
     */
    template <typename Done> bool waitFor(Done done)
    {
        const int errorsBefore = m_errorCount;
        drainMessages();
        while (!done()) {
            if (m_errorCount != errorsBefore) {
                return false;
            }
            ddjvu_message_wait(m_context);
            drainMessages();
        }
        return true;
    }

private:
    void drainMessages()
    {
        while (const ddjvu_message_t *message = ddjvu_message_peek(m_context)) {
            if (message->m_any.tag == DDJVU_ERROR) {
                ++m_errorCount;
            }
            ddjvu_message_pop(m_context);
        }
    }

    ddjvu_context_t *m_context;
    ddjvu_document_t *m_document;
    int m_errorCount = 0;
};

// An expression the document owns, released with it.
class Expression
{
public:
    Expression(ddjvu_document_t *document, miniexp_t value)
        : m_document(document)
        , m_value(value)
    {
    }
    ~Expression()
    {
        ddjvu_miniexp_release(m_document, m_value);
    }
    Expression(const Expression &) = delete;
    Expression &operator=(const Expression &) = delete;

    miniexp_t value() const
    {
        return m_value;
    }
    // Neither nothing nor the symbol of a failed or stopped job.
    bool holdsData() const
    {
        return miniexp_consp(m_value);
    }

private:
    ddjvu_document_t *m_document;
    miniexp_t m_value;
};

// The document's shared annotations or, when @p page is 0 or more, that page's.
miniexp_t annotations(Session &session, int page)
{
    miniexp_t anno = miniexp_dummy;
    session.waitFor([&] {
        anno = page < 0 ? ddjvu_document_get_anno(session.document(), TRUE)
                        : ddjvu_document_get_pageanno(session.document(), page);
        return anno != miniexp_dummy;
    });
    return anno;
}

miniexp_t pageText(Session &session, int page)
{
    miniexp_t text = miniexp_dummy;
    session.waitFor([&] {
        text = ddjvu_document_get_pagetext(session.document(), page, "page");
        return text != miniexp_dummy;
    });
    return text;
}

// Reads a date as the metadata annotations write it: the PDF form
// "D:YYYYMMDDHHmmSSOHH'mm'" (everything after the year optional) or ISO 8601.
QDateTime annotationDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*D:(\\d{4})(\\d{2})?(\\d{2})?(\\d{2})?(\\d{2})?(\\d{2})?"
                                                        "\\s*(?:([Zz])|([+-])(\\d{2})'?(?:(\\d{2})'?)?)?\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return QDateTime::fromString(text.trimmed(), Qt::ISODate);
    }
    auto field = [&match](int index, int fallback) {
        return match.capturedLength(index) ? match.capturedView(index).toInt() : fallback;
    };
    const QDate date(field(1, 0), field(2, 1), field(3, 1));
    const QTime time(field(4, 0), field(5, 0), field(6, 0));
    if (!date.isValid() || !time.isValid()) {
        return QDateTime();
    }
    if (match.capturedLength(7)) {
        return QDateTime(date, time, Qt::UTC);
    }
    if (match.capturedLength(8)) {
        const int offset = (field(9, 0) * 60 + field(10, 0)) * 60;
        return QDateTime(date, time, Qt::OffsetFromUTC, match.capturedView(8) == QLatin1String("-") ? -offset : offset);
    }
    return QDateTime(date, time, Qt::LocalTime);
}

// Adds @p value under @p name; a second value of a property (a producer beside
// the creator) makes it an array.
void addValue(QJsonObject *properties, const QString &name, const QJsonValue &value)
{
    const QJsonValue present = properties->value(name);
    if (present.isUndefined()) {
        properties->insert(name, value);
        return;
    }
    QJsonArray values = present.isArray() ? present.toArray() : QJsonArray{present};
    if (!values.contains(value)) {
        values.append(value);
    }
    properties->insert(name, values);
}

// The metadata keys read (BibTeX's and the PDF document information's, in any
// case) and their properties; a property's values are reported in this order.
const struct {
    const char *key;
    const char *property;
} MetadataKeys[] = {
    {"title", "title"},       {"author", "author"},      {"subject", "subject"},     {"keywords", "keywords"},
    {"creator", "generator"}, {"producer", "generator"}, {"publisher", "publisher"}, {"creationdate", "creationDate"},
    {"year", "releaseYear"},
};

void addMetadataValue(QJsonObject *properties, const QString &property, const QString &value)
{
    if (property == QLatin1String("creationDate")) {
        const QDateTime date = annotationDate(value);
        if (date.isValid()) {
            addValue(properties, property, date.toString(Qt::ISODate));
        }
    } else if (property == QLatin1String("releaseYear")) {
        bool isNumber = false;
        const int year = value.toInt(&isNumber);
        if (isNumber && year > 0 && year < 10000) {
            addValue(properties, property, year);
        }
    } else {
        addValue(properties, property, value.left(MaxValueLength));
    }
}

// Adds what the metadata annotations of @p anno say; false when they say nothing.
bool addMetadataOf(const Expression &anno, QJsonObject *properties)
{
    if (!anno.holdsData()) {
        return false;
    }
    QHash<QString, QString> values;
    miniexp_t *keys = ddjvu_anno_get_metadata_keys(anno.value());
    for (miniexp_t *key = keys; key && *key; ++key) {
        values.insert(QString::fromUtf8(miniexp_to_name(*key)).toLower(),
                      QString::fromUtf8(ddjvu_anno_get_metadata(anno.value(), *key)).trimmed());
    }
    std::free(keys);
    for (const auto &known : MetadataKeys) {
        const QString value = values.value(QLatin1String(known.key));
        if (!value.isEmpty()) {
            addMetadataValue(properties, QLatin1String(known.property), value);
        }
    }
    return !values.isEmpty();
}

// The document's metadata or, where it has none (a single page document's
// metadata is the page's), the first page's.
void addMetadata(Session &session, QJsonObject *properties)
{
    if (!addMetadataOf(Expression(session.document(), annotations(session, -1)), properties)) {
        addMetadataOf(Expression(session.document(), annotations(session, 0)), properties);
    }
}

// The strings of a text-layer expression, in order, until @p text holds TextLimit characters.
void collectText(miniexp_t expression, int depth, QString *text)
{
    for (miniexp_t item = expression; miniexp_consp(item) && text->size() < TextLimit; item = miniexp_cdr(item)) {
        const miniexp_t element = miniexp_car(item);
        if (miniexp_stringp(element)) {
            text->append(QString::fromUtf8(miniexp_to_str(element)));
        } else if (miniexp_consp(element) && depth < MaxTextDepth) {
            collectText(element, depth + 1, text);
        }
    }
}

QString textLayer(Session &session, int pageCount, std::clock_t start)
{
    QString text;
    for (int page = 0; page < pageCount && text.size() < TextLimit; ++page) {
        if (cpuSecondsSince(start) > TextCpuSeconds) {
            break;
        }
        Expression layer(session.document(), pageText(session, page));
        if (!layer.holdsData()) {
            continue;
        }
        QString pageText;
        collectText(layer.value(), 0, &pageText);
        pageText = pageText.replace(QLatin1String(" \n"), QLatin1String("\n")).trimmed();
        if (!pageText.isEmpty()) {
            text.append(pageText).append(QLatin1Char('\n'));
        }
    }
    text.truncate(TextLimit);
    return text.trimmed();
}

bool addFirstPageSize(Session &session, QJsonObject *properties)
{
    ddjvu_pageinfo_t info{};
    ddjvu_status_t status = DDJVU_JOB_NOTSTARTED;
    session.waitFor([&] {
        status = ddjvu_document_get_pageinfo(session.document(), 0, &info);
        return status >= DDJVU_JOB_OK;
    });
    if (status != DDJVU_JOB_OK || info.width <= 0 || info.height <= 0) {
        return false;
    }
    properties->insert(QStringLiteral("width"), info.width);
    properties->insert(QStringLiteral("height"), info.height);
    return true;
}

bool isSingleFile(const Session &session)
{
    const ddjvu_document_type_t type = ddjvu_document_get_type(session.document());
    return type == DDJVU_DOCTYPE_SINGLEPAGE || type == DDJVU_DOCTYPE_BUNDLED;
}

QString failure()
{
    // djvulibre's own reason comes from its decoding thread and may arrive before
    // or after the failure does, so the same file would be warned about in two
    // ways from run to run; the warning stays the same every time instead.
    return QStringLiteral("cannot read the file as a DjVu document");
}
}

void prepareDecoder()
{
    if (ddjvu_context_t *context = ddjvu_context_create("velmora")) {
        ddjvu_context_release(context);
    }
}

bool extractDjvuMetadata(const QString &path, bool withText, QJsonObject *properties, QString *error)
{
    const std::clock_t start = std::clock();
    Session session(path);
    if (!session.document()) {
        *error = QStringLiteral("cannot open the file");
        return false;
    }
    session.waitForDocument();
    const int pageCount = ddjvu_document_get_pagenum(session.document());
    if (ddjvu_document_decoding_status(session.document()) != DDJVU_JOB_OK || pageCount < 1) {
        *error = failure();
        return false;
    }
    QJsonObject found{{QStringLiteral("typeInfo"), QStringLiteral("Document")},
                      {QStringLiteral("pageCount"), pageCount}};
    // The pages and annotations of an indirect document are files of their own,
    // named by the index: never opened, whatever it names.
    if (isSingleFile(session)) {
        addFirstPageSize(session, &found);
        addMetadata(session, &found);
        if (withText) {
            const QString text = textLayer(session, pageCount, start);
            if (!text.isEmpty()) {
                found.insert(QStringLiteral("text"), text);
            }
        }
    }
    *properties = found;
    return true;
}
}
