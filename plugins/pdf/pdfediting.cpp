// Document information written through qpdf: the Info dictionary and, where
// the document has one, its XMP metadata stream (through exiv2's XMP parser),
// kept saying the same. Every stream is copied as it was (no decoding, no
// recompression), so the document's content stays untouched.

#include "pdfediting_p.h"

#include "writtenvalues_p.h"

#include <exiv2/exiv2.hpp>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>

namespace Velmora
{
namespace PdfEditing
{
namespace
{
using namespace WrittenValues;

// An XMP packet larger than this is no honest document metadata.
constexpr size_t MaxXmpSize = 4 * 1024 * 1024;

const QList<Property::Property> WritableProperties = {
    Property::Author, Property::Keywords, Property::Language, Property::Subject, Property::Title,
};

/// What is written: each entry is an Info key with its new text, empty to remove it.
struct DocumentInfo {
    QList<QPair<QByteArray, QString>> entries;
    QStringList authors;
    QStringList keywords;
    bool hasLanguage = false;
    QString language;
};

DocumentInfo documentInfo(const PropertyValueMap &p)
{
    DocumentInfo info;
    if (p.contains(Property::Title))
        info.entries.append({"/Title", newestText(p, Property::Title)});
    if (p.contains(Property::Subject))
        info.entries.append({"/Subject", newestText(p, Property::Subject)});
    if (p.contains(Property::Author)) {
        info.authors = texts(p, Property::Author);
        info.entries.append({"/Author", info.authors.join(QStringLiteral("; "))});
    }
    if (p.contains(Property::Keywords)) {
        info.keywords = texts(p, Property::Keywords);
        info.entries.append({"/Keywords", info.keywords.join(QStringLiteral(", "))});
    }
    info.hasLanguage = p.contains(Property::Language);
    info.language = newestText(p, Property::Language);
    return info;
}

void writeInfoDictionary(QPDF &pdf, const DocumentInfo &info)
{
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle dictionary = trailer.getKey("/Info");
    if (!dictionary.isDictionary()) {
        dictionary = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", dictionary);
    }
    for (const auto &entry : info.entries) {
        if (entry.second.isEmpty())
            dictionary.removeKey(entry.first.toStdString());
        else
            dictionary.replaceKey(entry.first.toStdString(),
                                  QPDFObjectHandle::newUnicodeString(entry.second.toUtf8().toStdString()));
    }
    if (info.hasLanguage) {
        QPDFObjectHandle root = pdf.getRoot();
        if (info.language.isEmpty())
            root.removeKey("/Lang");
        else
            root.replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(info.language.toUtf8().toStdString()));
    }
}

template<typename Value>
void replaceXmp(Exiv2::XmpData &xmp, const char *key, const Value *value)
{
    const Exiv2::XmpKey xmpKey(key);
    for (auto it = xmp.begin(); it != xmp.end();) {
        if (it->key() == xmpKey.key())
            it = xmp.erase(it);
        else
            ++it;
    }
    if (value)
        xmp.add(xmpKey, value);
}

void setLangAlt(Exiv2::XmpData &xmp, const char *key, const QString &text)
{
    Exiv2::LangAltValue value;
    value.value_["x-default"] = text.toUtf8().toStdString();
    replaceXmp(xmp, key, text.isEmpty() ? nullptr : &value);
}

void setArray(Exiv2::XmpData &xmp, const char *key, Exiv2::TypeId type, const QStringList &items)
{
    Exiv2::XmpArrayValue value(type);
    for (const QString &item : items)
        value.read(item.toUtf8().toStdString());
    replaceXmp(xmp, key, items.isEmpty() ? nullptr : &value);
}

void setText(Exiv2::XmpData &xmp, const char *key, const QString &text)
{
    const Exiv2::XmpTextValue value(text.toUtf8().toStdString());
    replaceXmp(xmp, key, text.isEmpty() ? nullptr : &value);
}

// The XMP counterparts of the Info entries, as PDF writers map them.
void editXmp(Exiv2::XmpData &xmp, const DocumentInfo &info)
{
    for (const auto &entry : info.entries) {
        if (entry.first == "/Title")
            setLangAlt(xmp, "Xmp.dc.title", entry.second);
        else if (entry.first == "/Subject")
            setLangAlt(xmp, "Xmp.dc.description", entry.second);
        else if (entry.first == "/Author")
            setArray(xmp, "Xmp.dc.creator", Exiv2::xmpSeq, info.authors);
        else if (entry.first == "/Keywords") {
            setText(xmp, "Xmp.pdf.Keywords", entry.second);
            setArray(xmp, "Xmp.dc.subject", Exiv2::xmpBag, info.keywords);
        }
    }
    if (info.hasLanguage)
        setArray(xmp, "Xmp.dc.language", Exiv2::xmpBag,
                 info.language.isEmpty() ? QStringList() : QStringList{info.language});
}

// A document without an XMP stream gets none: the Info dictionary is what readers need.
QString writeXmpStream(QPDF &pdf, const DocumentInfo &info)
{
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream())
        return QString();
    const std::shared_ptr<Buffer> data = metadata.getStreamData(qpdf_dl_generalized);
    if (!data || data->getSize() > MaxXmpSize)
        return QStringLiteral("the XMP metadata stream cannot be read");
    const std::string packet(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, packet) != 0)
        return QStringLiteral("the XMP metadata stream is damaged");
    editXmp(xmp, info);
    std::string encoded;
    if (Exiv2::XmpParser::encode(encoded, xmp) != 0)
        return QStringLiteral("the XMP metadata cannot be written");
    // Written uncompressed, as XMP streams are meant to be, so that other tools find it.
    metadata.replaceStreamData(encoded, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    return QString();
}

// A signature covers the bytes of the file it signed (its /ByteRange): a
// rebuilt file moves them, and the signature no longer verifies.
bool isSigned(QPDF &pdf)
{
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (object.isDictionary() && object.hasKey("/ByteRange") && object.hasKey("/Contents"))
            return true;
    }
    return false;
}

// Where the file's last cross-reference section starts, when it is a table
// (not a stream): the only kind an update of ours follows; -1 otherwise.
qint64 lastCrossReferenceTable(const QByteArray &original)
{
    const int at = original.lastIndexOf("startxref");
    if (at < 0)
        return -1;
    bool ok = false;
    const qint64 offset = original.mid(at + 9, 32).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    return ok && offset >= 0 && offset < original.size() && original.mid(int(offset), 4) == "xref" ? offset : -1;
}

QByteArray indirectObject(QPDFObjectHandle object, const QByteArray &body)
{
    return QByteArray::number(object.getObjectID()) + ' ' + QByteArray::number(object.getGeneration()) + " obj\n" + body
        + "\nendobj\n";
}

QByteArray serialised(QPDFObjectHandle object)
{
    if (!object.isStream())
        return QByteArray::fromStdString(object.unparseResolved());
    // Our XMP streams are written uncompressed, their data as it is now.
    const std::shared_ptr<Buffer> data = object.getRawStreamData();
    QPDFObjectHandle dictionary = object.getDict().shallowCopy();
    dictionary.removeKey("/Filter");
    dictionary.removeKey("/DecodeParms");
    dictionary.replaceKey("/Length", QPDFObjectHandle::newInteger(qlonglong(data->getSize())));
    return QByteArray::fromStdString(dictionary.unparseResolved()) + "\nstream\n"
        + QByteArray(reinterpret_cast<const char *>(data->getBuffer()), int(data->getSize())) + "\nendstream";
}

/**
 * The original with the @p changed objects appended in an update section (a
 * cross-reference table and a trailer pointing back to the one before), the
 * way signing tools add a revision: every byte a signature covers stays where
 * it was.
 */
QByteArray incrementalUpdate(QPDF &pdf, const QByteArray &original, qint64 previous, QList<QPDFObjectHandle> changed)
{
    std::sort(changed.begin(), changed.end(),
              [](QPDFObjectHandle a, QPDFObjectHandle b) { return a.getObjectID() < b.getObjectID(); });
    QByteArray out = original;
    if (!out.endsWith('\n'))
        out += '\n';
    QByteArray table = "xref\n";
    int size = int(pdf.getTrailer().getKey("/Size").isInteger() ? pdf.getTrailer().getKey("/Size").getIntValue() : 0);
    for (QPDFObjectHandle object : changed) {
        table += QByteArray::number(object.getObjectID()) + " 1\n"
            + QByteArray::number(out.size()).rightJustified(10, '0') + ' '
            + QByteArray::number(object.getGeneration()).rightJustified(5, '0') + " n \n";
        out += indirectObject(object, serialised(object));
        size = qMax(size, object.getObjectID() + 1);
    }
    const qint64 tableOffset = out.size();
    QPDFObjectHandle trailer = QPDFObjectHandle::newDictionary();
    trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(size));
    for (const char *key : {"/Root", "/Info", "/ID"}) {
        if (pdf.getTrailer().hasKey(key))
            trailer.replaceKey(key, pdf.getTrailer().getKey(key));
    }
    trailer.replaceKey("/Prev", QPDFObjectHandle::newInteger(previous));
    out += table + "trailer\n" + QByteArray::fromStdString(trailer.unparse()) + "\nstartxref\n"
        + QByteArray::number(tableOffset) + "\n%%EOF\n";
    return out;
}

QByteArray rebuilt(QPDF &pdf)
{
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.setObjectStreamMode(qpdf_o_preserve);
    writer.setPreserveEncryption(false);
    writer.write();
    const std::unique_ptr<Buffer> buffer(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), int(buffer->getSize()));
}
}

const QList<Property::Property> &writableProperties()
{
    return WritableProperties;
}

// qpdf reports damage by throwing; nothing it throws leaves here.
WriteStatus edit(const QByteArray &original, const PropertyValueMap &properties, QByteArray *result)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processMemoryFile("document", original.constData(), size_t(original.size()));
        // Rewriting an encrypted document would need its owner password to keep its protection.
        if (pdf.isEncrypted())
            return WrittenValues::refusal(WriteStatus::NotSupported, QStringLiteral("the document is encrypted"));
        // A signed document gets an update section of its own, or nothing.
        const bool isSignedDocument = isSigned(pdf);
        const qint64 previous = isSignedDocument ? lastCrossReferenceTable(original) : -1;
        if (isSignedDocument && previous < 0)
            return WrittenValues::refusal(
                WriteStatus::NotSupported,
                QStringLiteral("the document is signed, and its cross-reference stream is not updated"));
        const DocumentInfo info = documentInfo(properties);
        writeInfoDictionary(pdf, info);
        const QString xmpError = writeXmpStream(pdf, info);
        if (!xmpError.isEmpty())
            return WrittenValues::refusal(WriteStatus::InvalidFile, xmpError);
        if (!isSignedDocument) {
            *result = rebuilt(pdf);
            return WriteStatus();
        }
        QPDFObjectHandle trailer = pdf.getTrailer();
        if (!trailer.getKey("/Info").isIndirect())
            trailer.replaceKey("/Info", pdf.makeIndirectObject(trailer.getKey("/Info")));
        QList<QPDFObjectHandle> changed{trailer.getKey("/Info")};
        if (info.hasLanguage)
            changed.append(pdf.getRoot());
        if (pdf.getRoot().getKey("/Metadata").isStream())
            changed.append(pdf.getRoot().getKey("/Metadata"));
        *result = incrementalUpdate(pdf, original, previous, changed);
        return WriteStatus();
    } catch (const std::exception &error) {
        return WrittenValues::refusal(WriteStatus::InvalidFile, QString::fromLocal8Bit(error.what()));
    }
}
}
}
