// One write of a zip-based document, the same for every package format: the
// package is read into memory, its metadata part edited, the package rebuilt
// with every other entry copied as it was, and the result put in the place of
// the original in one step.

#include "packagemetadatawriting.h"

#include "textdecoder.h"
#include "zipentryreplacement.h"
#include "zippackage.h"

#include "filereplacement_p.h"
#include "readback_p.h"
#include "writerpluginbase_p.h"

#include <QRegularExpression>

namespace Velmora
{
namespace PackageMetadataWriting
{
namespace
{
// As much of a metadata part as the extractors read.
constexpr qint64 MaxPartSize = 4 * 1024 * 1024;

// How a metadata part is encoded; it is written back the same way.
struct PartEncoding {
    QByteArray codec = "UTF-8";
    QByteArray byteOrderMark;
};

// The encoding named in the part's XML declaration, lower-cased; UTF-8 when it names none.
QByteArray declaredEncoding(const QByteArray &start)
{
    // One per thread: a QRegularExpression takes a lock for every match.
    thread_local const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*?encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(start.left(256)));
    return match.hasMatch() ? match.captured(1).toLatin1().toLower() : QByteArray("utf-8");
}

/**
 * The text of @p bytes and how it is encoded: UTF-8, or UTF-16 told by its
 * byte-order mark or its first characters. False, with @p error set, for any
 * other declared encoding and for bytes that are not what they declare:
 * decoding them as UTF-8 would damage every element the write leaves alone.
 */
bool decodePart(const QByteArray &bytes, QString *text, PartEncoding *encoding, QString *error)
{
    const bool littleEndian = bytes.startsWith("\xff\xfe") || bytes.startsWith(QByteArray("<\0?\0", 4));
    const bool bigEndian = bytes.startsWith("\xfe\xff") || bytes.startsWith(QByteArray("\0<\0?", 4));
    if (littleEndian || bigEndian) {
        encoding->codec = littleEndian ? "UTF-16LE" : "UTF-16BE";
        encoding->byteOrderMark =
            bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff") ? bytes.left(2) : QByteArray();
        const std::optional<QString> decoded =
            decodeStrictly(bytes.mid(encoding->byteOrderMark.size()), encoding->codec.constData());
        if (decoded && declaredEncoding(decoded->toLatin1()).startsWith("utf-16")) {
            *text = *decoded;
            return true;
        }
    } else {
        encoding->byteOrderMark = bytes.startsWith("\xef\xbb\xbf") ? bytes.left(3) : QByteArray();
        const QByteArray declared = declaredEncoding(bytes);
        if (declared != "utf-8" && declared != "utf8") {
            *error = QStringLiteral("the metadata part is encoded in %1, which is not written")
                         .arg(QString::fromLatin1(declared));
            return false;
        }
        const std::optional<QString> decoded = decodeStrictly(bytes.mid(encoding->byteOrderMark.size()), "UTF-8");
        if (decoded) {
            *text = *decoded;
            return true;
        }
    }
    *error = QStringLiteral("the metadata part is not valid text in the encoding it declares");
    return false;
}

QByteArray encodePart(const QString &text, const PartEncoding &encoding)
{
    return encoding.byteOrderMark + encodeText(text, encoding.codec.constData());
}
}

WriteStatus rebuild(const QByteArray &original, const Planner &plan, QByteArray *result)
{
    const ZipPackage package(original);
    const Target target = package.isValid() ? plan(package) : Target();
    if (target.part.isEmpty() || !package.contains(target.part))
        return WrittenValues::refusal(WriteStatus::InvalidFile, QStringLiteral("not a document package with a metadata part"));
    const QByteArray oldPart = package.read(target.part, MaxPartSize + 1);
    if (oldPart.size() > MaxPartSize)
        return WrittenValues::refusal(WriteStatus::NotSupported, QStringLiteral("the metadata part is too large"));
    QString text;
    PartEncoding encoding;
    QString error;
    if (!decodePart(oldPart, &text, &encoding, &error))
        return WrittenValues::refusal(WriteStatus::NotSupported, error);
    MetadataXmlEditor editor(text, target.container);
    target.edit(editor);
    const QString newPart = editor.result();
    if (newPart.isEmpty())
        return WrittenValues::refusal(WriteStatus::InvalidFile, editor.errorString());
    const QString reason = replaceZipEntry(original, target.part, encodePart(newPart, encoding), result);
    return reason.isEmpty() ? WriteStatus() : WrittenValues::refusal(WriteStatus::InvalidFile, reason);
}

WriteStatus write(const WriteData &data, const Planner &plan)
{
    return FileReplacement::rewrite(
        data.inputUrl(), MaxRewrittenSize,
        [&plan](const QByteArray &original, QByteArray *edited) { return rebuild(original, plan, edited); },
        ReadBack::checkFor(data));
}
}
}
