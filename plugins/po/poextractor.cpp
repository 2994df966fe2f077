// Translation statistics and header fields of gettext catalogues (PO and POT
// files), read by a reader of our own that counts what gettext's would count.

#include "poextractor_mimetypes.h"
#include "poreader.h"

#include "extractorinput_p.h"
#include "textdecoder.h"

#include <velmora/extraction.h>

#include <QRegularExpression>

namespace Velmora
{
namespace
{
// Why a catalogue is refused unread; null when it was read.
const char *refusal(PoCatalogue::Status status)
{
    switch (status) {
    case PoCatalogue::Read:
        break;
    case PoCatalogue::TooLarge:
        return "The catalogue is too large to read";
    case PoCatalogue::TooManyEntries:
        return "The catalogue has more entries than any real one";
    case PoCatalogue::LineTooLong:
        return "The catalogue has a line longer than any real one";
    case PoCatalogue::TooManyContinuations:
        return "The catalogue continues a text over more lines than any real one";
    case PoCatalogue::TooManyPluralForms:
        return "The catalogue has a message with more plural forms than any language";
    }
    return nullptr;
}

QByteArray headerField(const QByteArray &header, const char *name)
{
    return poHeaderField(header, name).trimmed();
}

// Header texts are in the catalogue's declared charset, UTF-8 when it names none Qt knows.
QString decodeField(const QByteArray &value, const QByteArray &header)
{
    // One per thread: a QRegularExpression takes a lock for every match.
    thread_local const QRegularExpression charsetPattern(QStringLiteral("charset=([A-Za-z0-9_.:-]+)"));
    const QString contentType = QString::fromLatin1(headerField(header, "Content-Type"));
    const QRegularExpressionMatch match = charsetPattern.match(contentType);
    TextDecoder decoder = TextDecoder::forCharset(match.hasMatch() ? match.captured(1).toLatin1() : QByteArray());
    return decoder.isValid() ? decoder.decode(value) : QString::fromUtf8(value);
}

// A date and a clock time as ISO 8601 text: with the zone when there is one
// (sign, hours, minutes), else local clock time. Empty for an impossible value.
QString isoText(const QDate &date, const QTime &time, QStringView sign, int hours, int minutes)
{
    if (!date.isValid() || !time.isValid()) {
        return QString();
    }
    if (sign.isEmpty()) {
        return QDateTime(date, time, Qt::LocalTime).toString(Qt::ISODate);
    }
    if (hours > 14 || minutes >= 60) {
        return QString();
    }
    const int offset = (hours * 60 + minutes) * 60 * (sign == QLatin1String("-") ? -1 : 1);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toString(Qt::ISODate);
}

// The ctime spelling some editors write: "Tue Mar 12 09:05:30 2024", maybe with a zone.
QString ctimeDate(const QString &text)
{
    thread_local const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z]{3}\\s+([A-Za-z]{3})\\s+(\\d{1,2})\\s+(\\d\\d):(\\d\\d)(?::(\\d\\d))?\\s+(\\d{4})"
                       "(?:\\s*([+-])(\\d\\d):?(\\d\\d))?$"));
    static const QStringList months = {
        QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
        QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
        QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec"),
    };
    const QRegularExpressionMatch match = pattern.match(text);
    const int month = match.hasMatch() ? months.indexOf(match.captured(1).toLower()) + 1 : 0;
    if (month == 0) {
        return QString();
    }
    const auto number = [&match](int group) { return match.capturedView(group).toInt(); };
    return isoText(QDate(number(6), month, number(2)), QTime(number(3), number(4), number(5)), match.capturedView(7),
                   number(8), number(9));
}

// PO dates look like "2024-03-10 14:15+0200"; they are reported as ISO 8601
// text that keeps the zone, or local clock time when there is none. An empty
// field and placeholders without a digit (xgettext's "YEAR-MO-DA HO:MI+ZONE",
// "YYYY-MM-DD HH:MM:SS") give nothing, and no warning: templates carry them.
QString isoDate(const QString &field)
{
    thread_local const QRegularExpression digit(QStringLiteral("\\d"));
    const QString text = field.trimmed();
    if (!text.contains(digit)) {
        return QString();
    }
    thread_local const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d\\d)-(\\d\\d)[ T](\\d\\d):(\\d\\d)(?::(\\d\\d))?\\s*(?:([+-])(\\d\\d):?(\\d\\d))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch()) {
        const auto number = [&match](int group) { return match.capturedView(group).toInt(); };
        return isoText(QDate(number(1), number(2), number(3)), QTime(number(4), number(5), number(6)),
                       match.capturedView(7), number(8), number(9));
    }
    const QString ctime = ctimeDate(text);
    if (!ctime.isEmpty()) {
        return ctime;
    }
    const QDateTime parsed = ExtractorPlugin::dateTimeFromString(text);
    return parsed.isValid() ? parsed.toString(Qt::ISODate) : QString();
}

void addText(ExtractionResult *result, Property::Property property, const QString &value)
{
    if (!value.isEmpty()) {
        result->add(property, value);
    }
}

void reportHeader(ExtractionResult *result, const QByteArray &header)
{
    const QString translator = decodeField(headerField(header, "Last-Translator"), header);
    // xgettext and msginit leave these placeholders where no translator is known.
    if (translator != QLatin1String("FULL NAME <EMAIL@ADDRESS>")
        && translator != QLatin1String("Automatically generated")) {
        addText(result, Property::TranslationLastAuthor, translator);
    }
    addText(result, Property::TranslationLastUpDate,
            isoDate(QString::fromLatin1(headerField(header, "PO-Revision-Date"))));
    addText(result, Property::TranslationTemplateDate,
            isoDate(QString::fromLatin1(headerField(header, "POT-Creation-Date"))));
    // The catalogue's language as gettext names it ("de", "pt_BR"); empty in a template.
    addText(result, Property::Language, decodeField(headerField(header, "Language"), header));
}

void readCatalogueInto(const QByteArray &data, ExtractionResult *result)
{
    const PoCatalogue catalogue = readPoCatalogue(data);
    if (const char *reason = refusal(catalogue.status)) {
        ExtractorInput::warn(result, reason);
        return;
    }
    // Text in which the reader found errors and nothing else is no catalogue.
    if (catalogue.errors > 0 && catalogue.total == 0 && !catalogue.hasHeader) {
        ExtractorInput::warn(result, "Not a readable catalogue");
        return;
    }
    result->addType(Type::Text);
    result->add(Property::TranslationUnitsTotal, catalogue.total);
    result->add(Property::TranslationUnitsWithTranslation, catalogue.translated);
    result->add(Property::TranslationUnitsWithDraftTranslation, catalogue.fuzzy);
    reportHeader(result, catalogue.header);
}
}

class PoExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "poextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit PoExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        if (!(result->inputFlags() & ExtractionResult::ExtractMetaData)) {
            return;
        }
        // Only regular files of sane size, read once through a buffer: a FIFO or device may never end.
        const QByteArray data = ExtractorInput::read(result, PoLimits().inputSize, "The catalogue is too large to read",
                                                     "Cannot read the catalogue");
        if (!data.isNull()) {
            readCatalogueInto(data, result);
        }
    }
};
}

#include "poextractor.moc"
