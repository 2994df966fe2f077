#include "pdfdocument_p.h"
#include "pdfxmp_p.h"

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

// What is read from the catalog beside what the Qt interface gives.
struct CatalogEntries {
    QString language;
    QByteArray xmpPacket;
};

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

// The XMP packet of the catalog's Metadata stream, decompressed no further than
// a packet may be long: a larger one is not read at all.
QByteArray metadataStream(const Object &catalog)
{
    Object metadata = catalog.dictLookup("Metadata");
    if (!metadata.isStream()) {
        return QByteArray();
    }
    Stream *stream = metadata.getStream();
    stream->reset();
    QByteArray packet;
    unsigned char chunk[4096];
    int read = 0;
    while (packet.size() <= MaxXmpPacket && (read = stream->doGetChars(int(sizeof chunk), chunk)) > 0) {
        packet.append(reinterpret_cast<const char *>(chunk), read);
    }
    stream->close();
    return packet.size() > MaxXmpPacket ? QByteArray() : packet;
}

// The Qt interface of poppler leaves the catalog out and decodes the XMP packet
// as if it were a PDF text string, which garbles every character beyond ASCII;
// its core reads the same file again, cross-reference table and catalog only,
// while the Qt document keeps poppler's global parameters alive.
CatalogEntries catalogEntries(PDFDoc &document)
{
    if (!document.isOk() || !document.getXRef()) {
        return {};
    }
    const Object catalog = document.getXRef()->getCatalog();
    if (!catalog.isDict()) {
        return {};
    }
    CatalogEntries entries;
    const Object lang = catalog.dictLookup("Lang");
    if (lang.isString()) {
        entries.language = textString(*lang.getString()).remove(QChar(0)).trimmed();
    }
    entries.xmpPacket = metadataStream(catalog);
    return entries;
}

CatalogEntries catalogEntries(const Poppler::Document &, const QString &path)
{
    PDFDoc document(std::make_unique<GooString>(QFile::encodeName(path).toStdString()));
    return catalogEntries(document);
}

// A long-lived helper opens nothing: the core reads a copy of the handed descriptor
// (with pread, so the Qt document's reading offset is left alone).
CatalogEntries catalogEntries(const Poppler::Document &, int fd)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return {};
    }
    // Owns the copy; declared first, so that the document reading it goes before it.
    const std::unique_ptr<GooFile> file = GooFile::open(copy);
    PDFDoc document(new FileStream(file.get(), 0, false, file->size(), Object(objNull)));
    return catalogEntries(document);
}
#else
// Without poppler's core, no language, and the packet as the Qt interface gives it:
// the structure and ASCII text intact, other characters garbled.
CatalogEntries catalogEntries(const Poppler::Document &document, const QString &)
{
    return {QString(), document.metadata().toUtf8()};
}

CatalogEntries catalogEntries(const Poppler::Document &document, int)
{
    return {QString(), document.metadata().toUtf8()};
}
#endif

// The entry of the document information, else what the XMP packet holds for it.
QString infoOr(const Poppler::Document &document, const char *key, const QString &fallback)
{
    const QString entry = info(document, key);
    return entry.trimmed().isEmpty() ? fallback : entry;
}

QStringList listOr(const QStringList &values, const QStringList &fallback)
{
    for (const QString &value : values) {
        if (!value.trimmed().isEmpty()) {
            return values;
        }
    }
    return fallback;
}

// The program that made the content and the one that wrote the PDF both generated it.
QStringList generators(const Poppler::Document &document, const XmpValues &xmp)
{
    // Ghostscript names the creator it was not told this way in the packet.
    const QString creatorTool = xmp.creatorTool == QLatin1String("UnknownApplication") ? QString() : xmp.creatorTool;
    const QString creator = infoOr(document, "Creator", creatorTool).trimmed();
    const QString producer = infoOr(document, "Producer", xmp.producer).trimmed();
    return producer != creator ? QStringList{creator, producer} : QStringList{creator};
}

// The raw entry is read here because poppler's own date conversion drops the offset.
QDateTime creationDate(const Poppler::Document &document, const XmpValues &xmp)
{
    const QString created = infoOr(document, "CreationDate", xmp.createDate);
    return created.trimmed().isEmpty() ? QDateTime() : pdfDateTime(created);
}

QJsonObject properties(const Poppler::Document &document, const std::function<CatalogEntries()> &readCatalog)
{
    QJsonObject properties{{QStringLiteral("typeInfo"), QStringLiteral("Document")}};
    if (document.isLocked()) {
        return properties;
    }
    const CatalogEntries catalog = readCatalog();
    const XmpValues xmp = readXmpPacket(catalog.xmpPacket);
    const QString subject = info(document, "Subject");
    addStrings(&properties, QStringLiteral("title"), {infoOr(document, "Title", xmp.title)});
    addStrings(&properties, QStringLiteral("subject"), {subject});
    // Writers copy the subject into the packet's description: only another text is one of its own.
    if (xmp.description.trimmed() != subject.trimmed()) {
        addStrings(&properties, QStringLiteral("description"), {xmp.description});
    }
    addStrings(&properties, QStringLiteral("keywords"),
               listOr(keywords(infoOr(document, "Keywords", xmp.keywords)), xmp.subjects));
    // Several authors are written into the one free-form Author entry.
    addStrings(&properties, QStringLiteral("author"),
               listOr(ExtractorPlugin::contactsFromString(info(document, "Author")), xmp.creators));
    addStrings(&properties, QStringLiteral("generator"), generators(document, xmp));
    const QDateTime created = creationDate(document, xmp);
    if (created.isValid()) {
        properties.insert(QStringLiteral("creationDate"), created.toString(Qt::ISODate));
    }
    properties.insert(QStringLiteral("pageCount"), document.numPages());
    addStrings(&properties, QStringLiteral("language"), {catalog.language});
    if (!properties.contains(QStringLiteral("language"))) {
        addStrings(&properties, QStringLiteral("language"), xmp.languages.mid(0, 1));
    }
    addStrings(&properties, QStringLiteral("copyright"), {xmp.rights});
    addStrings(&properties, QStringLiteral("license"), {xmp.usageTerms});
    addStrings(&properties, QStringLiteral("publisher"), xmp.publishers);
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
    return properties(document, [&] { return catalogEntries(document, path); });
}

QJsonObject documentProperties(const Poppler::Document &document, int fd)
{
    return properties(document, [&] { return catalogEntries(document, fd); });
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
