#include "pdfdocument_p.h"

#include <velmora/extraction.h>

#include <poppler-qt5.h>

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#ifdef VELMORA_PDF_CATALOG
#include <Object.h>
#include <PDFDoc.h>
#include <XRef.h>
#include <goo/GooString.h>
#endif

namespace VelmoraPdf
{
namespace
{
using Velmora::ExtractorPlugin;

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

// One string, or an array when there are several.
QJsonValue oneOrMany(const QStringList &values)
{
    return values.size() == 1 ? QJsonValue(values.first()) : QJsonValue(QJsonArray::fromStringList(values));
}

void addStrings(QJsonObject *properties, const QString &name, const QStringList &given)
{
    QStringList values;
    for (const QString &value : given) {
        if (!value.trimmed().isEmpty()) {
            values.append(value.trimmed());
        }
    }
    if (!values.isEmpty()) {
        properties->insert(name, oneOrMany(values));
    }
}

// Some producers count a terminating NUL into the string (often in UTF-16).
QString info(const Poppler::Document &document, const char *key)
{
    QString text = document.info(QString::fromLatin1(key));
    while (text.endsWith(QChar(0))) {
        text.chop(1);
    }
    return text;
}

QStringList keywords(const QString &entry)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    return entry.split(separators);
}

#ifdef VELMORA_PDF_CATALOG
// A PDF text string: UTF-16BE after its byte order mark, else PDFDocEncoding,
// which agrees with Latin-1 on everything a language tag can hold.
QString textString(const GooString &bytes)
{
    const std::string &raw = bytes.toStr();
    if (raw.size() >= 2 && uchar(raw[0]) == 0xfe && uchar(raw[1]) == 0xff) {
        QString text;
        for (size_t i = 2; i + 1 < raw.size(); i += 2) {
            text.append(QChar(ushort(uchar(raw[i]) << 8 | uchar(raw[i + 1]))));
        }
        return text;
    }
    return QString::fromLatin1(raw.data(), int(raw.size()));
}

// The Qt interface of poppler leaves the catalog out; its core reads the same
// file again, cross-reference table and catalog only, while the Qt document
// keeps poppler's global parameters alive.
QString catalogLanguage(const QString &path)
{
    PDFDoc document(std::make_unique<GooString>(QFile::encodeName(path).toStdString()));
    if (!document.isOk() || !document.getXRef()) {
        return QString();
    }
    const Object catalog = document.getXRef()->getCatalog();
    if (!catalog.isDict()) {
        return QString();
    }
    const Object lang = catalog.dictLookup("Lang");
    return lang.isString() ? textString(*lang.getString()).remove(QChar(0)).trimmed() : QString();
}
#else
QString catalogLanguage(const QString &)
{
    return QString();
}
#endif
}

std::unique_ptr<Poppler::Document> openDocument(const QString &path)
{
    return std::unique_ptr<Poppler::Document>(Poppler::Document::load(path));
}

QJsonObject documentProperties(const Poppler::Document &document, const QString &path)
{
    QJsonObject properties{{QStringLiteral("typeInfo"), QStringLiteral("Document")}};
    if (document.isLocked()) {
        return properties;
    }
    addStrings(&properties, QStringLiteral("title"), {info(document, "Title")});
    addStrings(&properties, QStringLiteral("subject"), {info(document, "Subject")});
    addStrings(&properties, QStringLiteral("keywords"), keywords(info(document, "Keywords")));
    // Several authors are written into the one free-form Author entry.
    addStrings(&properties, QStringLiteral("author"), ExtractorPlugin::contactsFromString(info(document, "Author")));
    // The program that made the content and the one that wrote the PDF both generated it.
    const QString creator = info(document, "Creator").trimmed();
    const QString producer = info(document, "Producer").trimmed();
    addStrings(&properties, QStringLiteral("generator"), producer != creator ? QStringList{creator, producer} : QStringList{creator});
    // The raw entry is read here because poppler's own date conversion drops the offset.
    const QString created = info(document, "CreationDate");
    const QDateTime creationDate = created.trimmed().isEmpty() ? QDateTime() : pdfDateTime(created);
    if (creationDate.isValid()) {
        properties.insert(QStringLiteral("creationDate"), creationDate.toString(Qt::ISODate));
    }
    properties.insert(QStringLiteral("pageCount"), document.numPages());
    addStrings(&properties, QStringLiteral("language"), {catalogLanguage(path)});
    return properties;
}

void readPageTexts(const Poppler::Document &document, const std::function<bool()> &goOn,
                   const std::function<void(const QString &)> &page)
{
    if (document.isLocked()) {
        return;
    }
    int left = TextLimit;
    const int pages = document.numPages();
    for (int index = 0; index < pages && left > 0 && goOn(); ++index) {
        const std::unique_ptr<Poppler::Page> current(document.page(index));
        if (!current) {
            continue;
        }
        const QString text = current->text(QRectF()).trimmed();
        if (text.isEmpty()) {
            continue;
        }
        page(text.left(left));
        left -= qMin(left, int(text.size()));
    }
}
}
