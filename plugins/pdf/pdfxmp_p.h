#ifndef VELMORA_PDF_PDFXMP_P_H
#define VELMORA_PDF_PDFXMP_P_H

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace VelmoraPdf
{
/// Packets larger than this are not read: real ones hold a few kilobytes.
constexpr int MaxXmpPacket = 4 * 1024 * 1024;

/**
 * The values of a document's XMP packet that its document information and
 * catalog have no entry for (rights, licence terms, publisher) or may leave
 * out (the others). Language alternatives give their default language's
 * text, else their first one.
 */
struct XmpValues {
    QString title; ///< dc:title
    QString description; ///< dc:description
    QString rights; ///< dc:rights
    QString usageTerms; ///< xmpRights:UsageTerms
    QStringList creators; ///< dc:creator
    QStringList subjects; ///< dc:subject, the keywords one each
    QString keywords; ///< pdf:Keywords, one text
    QStringList publishers; ///< dc:publisher
    QStringList languages; ///< dc:language
    QString creatorTool; ///< xmp:CreatorTool
    QString producer; ///< pdf:Producer
    QString createDate; ///< xmp:CreateDate, ISO 8601
};

/**
 * Reads @p packet, the bytes of the document's metadata stream, through exiv2's XMP parser.
 * Gives nothing for an empty, oversized or unparsable packet, or one that declares
 * a document type (which no XMP packet has: it is how entity expansion starts).
 */
XmpValues readXmpPacket(const QByteArray &packet);

/// Sets up exiv2's XMP parser; a long-lived helper calls it before it confines itself.
void initializeXmpParser();
}

#endif
