#include "pdfdocument_p.h"
#include "pdfxmp_p.h"

#include <velmora/extraction.h>

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <Error.h>
#include <GlobalParams.h>
#include <Object.h>
#include <PDFDoc.h>
#include <PDFDocEncoding.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <XRef.h>
#include <goo/GooString.h>
#include <goo/gfile.h>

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

QStringList keywords(const QString &entry)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    return entry.split(separators);
}

// A PDF text string: UTF-16 after its byte order mark (big-endian as the format
// says, little-endian as some producers write it), else PDFDocEncoding. A lone
// last byte of UTF-16 is read as if a NUL followed it.
QString textString(const GooString &bytes)
{
    const std::string &raw = bytes.toStr();
    const bool bigEndian = GooString::hasUnicodeMarker(raw);
    if (!bigEndian && !GooString::hasUnicodeMarkerLE(raw)) {
        QString text;
        text.reserve(int(raw.size()));
        for (const char byte : raw) {
            text.append(QChar(ushort(pdfDocEncoding[uchar(byte)])));
        }
        return text;
    }
    QString text;
    text.reserve(int(raw.size() / 2));
    for (size_t i = 2; i < raw.size(); i += 2) {
        const uchar first = uchar(raw[i]);
        const uchar second = i + 1 < raw.size() ? uchar(raw[i + 1]) : 0;
        text.append(QChar(bigEndian ? ushort(first << 8 | second) : ushort(second << 8 | first)));
    }
    return text;
}

// An entry of the document information; some producers count a terminating NUL
// into the string (often in UTF-16).
QString infoEntry(PDFDoc &document, const char *key)
{
    const std::unique_ptr<GooString> entry = document.getDocInfoStringEntry(key);
    if (!entry) {
        return QString();
    }
    QString text = textString(*entry);
    while (text.endsWith(QChar(0))) {
        text.chop(1);
    }
    return text;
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

// What the catalog holds beside the document information.
struct CatalogEntries {
    QString language;
    QByteArray xmpPacket;
};

CatalogEntries catalogEntries(PDFDoc &document)
{
    if (!document.getXRef()) {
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

// The entries of the document information, and the page count.
struct DocumentInfo {
    QString title;
    QString subject;
    QString keywords;
    QString author;
    QString creator;
    QString producer;
    QString creationDate;
    int pageCount = 0;
};

// Read before anything of the catalog: in a damaged file, reading its streams can
// make poppler rebuild the cross-reference table, which may then lose the
// trailer's Info entry.
DocumentInfo documentInfo(PDFDoc &document)
{
    DocumentInfo read;
    read.title = infoEntry(document, "Title");
    read.subject = infoEntry(document, "Subject");
    read.keywords = infoEntry(document, "Keywords");
    read.author = infoEntry(document, "Author");
    read.creator = infoEntry(document, "Creator");
    read.producer = infoEntry(document, "Producer");
    read.creationDate = infoEntry(document, "CreationDate");
    read.pageCount = document.getNumPages();
    return read;
}

// The entry of the document information, else what the XMP packet holds for it.
QString infoOr(const QString &entry, const QString &fallback)
{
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
QStringList generators(const DocumentInfo &info, const XmpValues &xmp)
{
    // Ghostscript names the creator it was not told this way in the packet.
    const QString creatorTool = xmp.creatorTool == QLatin1String("UnknownApplication") ? QString() : xmp.creatorTool;
    const QString creator = infoOr(info.creator, creatorTool).trimmed();
    const QString producer = infoOr(info.producer, xmp.producer).trimmed();
    return producer != creator ? QStringList{creator, producer} : QStringList{creator};
}

// Read from the raw entry, whose offset a conversion to a point in time would lose.
QDateTime creationDate(const DocumentInfo &info, const XmpValues &xmp)
{
    const QString created = infoOr(info.creationDate, xmp.createDate);
    return created.trimmed().isEmpty() ? QDateTime() : pdfDateTime(created);
}

// The text of the page at @p index (from 0) in poppler's reading order, as laid
// out within its crop box; empty for a page that cannot be read.
QString pageText(PDFDoc &document, int index)
{
    Page *page = document.getPage(index + 1);
    if (!page) {
        return QString();
    }
    TextOutputDev output(nullptr, false, 0, false, false);
    // At 72 dpi, unrotated, the annotations' appearances included; the page is
    // drawn with a copy of the cross-reference table, so what a damaged page
    // makes poppler repair stays with that page.
    document.displayPageSlice(&output, index + 1, 72, 72, 0, false, true, false, -1, -1, -1, -1, nullptr, nullptr,
                              nullptr, nullptr, true);
    const PDFRectangle *box = page->getCropBox();
    const std::unique_ptr<GooString> text(output.getText(box->x1, box->y1, box->x2, box->y2));
    // Up to the first NUL, as poppler's C string ends there.
    return text ? QString::fromUtf8(text->c_str()) : QString();
}
}

struct Document::Private {
    // Owns the copy of the descriptor a document was opened from; declared
    // first, so that the document reading it goes before it.
    std::unique_ptr<GooFile> file;
    std::unique_ptr<PDFDoc> pdf;
};

Document::Document(std::unique_ptr<Private> opened)
    : d(std::move(opened))
{
}

Document::~Document() = default;

void initializePoppler()
{
    if (!globalParams) {
        globalParams = std::make_unique<GlobalParams>();
    }
    // Poppler reports every repair it makes to a damaged file; nobody reads them.
    setErrorCallback([](ErrorCategory, Goffset, const char *) {});
}

namespace
{
// A document poppler could read, or one it could not decrypt; null for anything else.
std::unique_ptr<PDFDoc> readable(std::unique_ptr<PDFDoc> pdf)
{
    return pdf->isOk() || pdf->getErrorCode() == errEncrypted ? std::move(pdf) : nullptr;
}
}

std::unique_ptr<Document> Document::open(const QString &path)
{
    auto d = std::make_unique<Private>();
    d->pdf = readable(std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(path).toStdString())));
    return d->pdf ? std::unique_ptr<Document>(new Document(std::move(d))) : nullptr;
}

std::unique_ptr<Document> Document::open(int fd)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return nullptr;
    }
    auto d = std::make_unique<Private>();
    d->file = GooFile::open(copy);
    d->pdf =
        readable(std::make_unique<PDFDoc>(new FileStream(d->file.get(), 0, false, d->file->size(), Object(objNull))));
    return d->pdf ? std::unique_ptr<Document>(new Document(std::move(d))) : nullptr;
}

bool Document::isLocked() const
{
    return !d->pdf->isOk();
}

QJsonObject Document::properties()
{
    QJsonObject properties{{QStringLiteral("typeInfo"), QStringLiteral("Document")}};
    if (isLocked()) {
        return properties;
    }
    const DocumentInfo info = documentInfo(*d->pdf);
    const CatalogEntries catalog = catalogEntries(*d->pdf);
    const XmpValues xmp = readXmpPacket(catalog.xmpPacket);
    const QString &subject = info.subject;
    addStrings(&properties, QStringLiteral("title"), {infoOr(info.title, xmp.title)});
    addStrings(&properties, QStringLiteral("subject"), {subject});
    // Writers copy the subject into the packet's description: only another text is one of its own.
    if (xmp.description.trimmed() != subject.trimmed()) {
        addStrings(&properties, QStringLiteral("description"), {xmp.description});
    }
    addStrings(&properties, QStringLiteral("keywords"),
               listOr(keywords(infoOr(info.keywords, xmp.keywords)), xmp.subjects));
    // Several authors are written into the one free-form Author entry.
    addStrings(&properties, QStringLiteral("author"),
               listOr(ExtractorPlugin::contactsFromString(info.author), xmp.creators));
    addStrings(&properties, QStringLiteral("generator"), generators(info, xmp));
    const QDateTime created = creationDate(info, xmp);
    if (created.isValid()) {
        properties.insert(QStringLiteral("creationDate"), created.toString(Qt::ISODate));
    }
    properties.insert(QStringLiteral("pageCount"), info.pageCount);
    addStrings(&properties, QStringLiteral("language"), {catalog.language});
    if (!properties.contains(QStringLiteral("language"))) {
        addStrings(&properties, QStringLiteral("language"), xmp.languages.mid(0, 1));
    }
    addStrings(&properties, QStringLiteral("copyright"), {xmp.rights});
    addStrings(&properties, QStringLiteral("license"), {xmp.usageTerms});
    addStrings(&properties, QStringLiteral("publisher"), xmp.publishers);
    return properties;
}

void Document::readPageTexts(const std::function<bool()> &goOn, const std::function<void(const QString &)> &page)
{
    if (isLocked()) {
        return;
    }
    int left = TextLimit;
    const int pages = d->pdf->getNumPages();
    for (int index = 0; index < pages && left > 0 && goOn(); ++index) {
        const QString text = pageText(*d->pdf, index).trimmed();
        if (text.isEmpty()) {
            continue;
        }
        page(text.left(left));
        left -= qMin(left, int(text.size()));
    }
}
}
