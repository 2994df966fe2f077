#include "pdfdocument_p.h"

#include <velmora/extraction.h>

#include "poppler_p.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#ifdef VELMORA_PDF_CATALOG
#include <Object.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <XRef.h>
#include <goo/GooString.h>
#include <goo/gfile.h>
#endif

#include <fcntl.h>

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
            return match.capturedLength(index) ? match.capturedView(index).toInt() : fallback;
        };
        const QDate date(field(1, 0), field(2, 1), field(3, 1));
        const QTime time(field(4, 0), field(5, 0), field(6, 0));
        if (date.isValid() && time.isValid()) {
            if (match.capturedLength(7)) {
                return QDateTime(date, time, Qt::UTC);
            }
            if (match.capturedLength(8)) {
                const int offset = (field(9, 0) * 60 + field(10, 0)) * 60;
                return QDateTime(date, time, Qt::OffsetFromUTC,
                                 match.capturedView(8) == QLatin1String("-") ? -offset : offset);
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
QString catalogLanguage(PDFDoc &document)
{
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

QString catalogLanguage(const QString &path)
{
    PDFDoc document(std::make_unique<GooString>(QFile::encodeName(path).toStdString()));
    return catalogLanguage(document);
}

// A long-lived helper opens nothing: the core reads a copy of the handed descriptor
// (with pread, so the Qt document's reading offset is left alone).
QString catalogLanguage(int fd)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return QString();
    }
    // Owns the copy; declared first, so that the document reading it goes before it.
    const std::unique_ptr<GooFile> file = GooFile::open(copy);
    PDFDoc document(new FileStream(file.get(), 0, false, file->size(), Object(objNull)));
    return catalogLanguage(document);
}
#else
QString catalogLanguage(const QString &)
{
    return QString();
}

QString catalogLanguage(int)
{
    return QString();
}
#endif

QJsonObject properties(const Poppler::Document &document, const std::function<QString()> &language)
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
    addStrings(&properties, QStringLiteral("language"), {language()});
    return properties;
}
}

std::unique_ptr<Poppler::Document> openDocument(const QString &path)
{
    return std::unique_ptr<Poppler::Document>(Poppler::Document::load(path));
}

std::unique_ptr<Poppler::Document> openDocument(QIODevice *device)
{
    return std::unique_ptr<Poppler::Document>(Poppler::Document::load(device));
}

void keepGlobalParameters()
{
    // The smallest complete PDF: one empty page, with a cross-reference table.
    static const char onePagePdf[] = "%PDF-1.4\n"
                                     "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                     "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                                     "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 1 1]>>endobj\n"
                                     "xref\n"
                                     "0 4\n"
                                     "0000000000 65535 f \n"
                                     "0000000009 00000 n \n"
                                     "0000000052 00000 n \n"
                                     "0000000101 00000 n \n"
                                     "trailer<</Size 4/Root 1 0 R>>\n"
                                     "startxref\n"
                                     "160\n"
                                     "%%EOF\n";
    // Deliberately never deleted: it must outlive every other document, and poppler's statics.
    // (A raw pointer from poppler-qt5, a unique_ptr from poppler-qt6.)
    static Poppler::Document *const keeper =
        std::unique_ptr<Poppler::Document>(
            Poppler::Document::loadFromData(QByteArray::fromRawData(onePagePdf, int(sizeof onePagePdf) - 1)))
            .release();
    Q_UNUSED(keeper);
}

QJsonObject documentProperties(const Poppler::Document &document, const QString &path)
{
    return properties(document, [&path] { return catalogLanguage(path); });
}

QJsonObject documentProperties(const Poppler::Document &document, int fd)
{
    return properties(document, [fd] { return catalogLanguage(fd); });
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
