#ifndef VELMORA_PDF_PDFDOCUMENT_P_H
#define VELMORA_PDF_PDFDOCUMENT_P_H

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace Poppler
{
class Document;
}

namespace VelmoraPdf
{
// Characters of page text delivered for one file, separators not counted.
constexpr int TextLimit = 8 * 1024 * 1024;

/**
 * Opens the PDF at @p path with poppler, which then reads the file lazily while
 * its metadata and pages are asked for. Returns null when the file is missing,
 * unreadable or not a PDF. Nothing is rendered and the file is never written.
 */
std::unique_ptr<Poppler::Document> openDocument(const QString &path);

/// The same for an open @p device, which must outlive the document.
std::unique_ptr<Poppler::Document> openDocument(QIODevice *device);

/**
 * Poppler sets up its global parameters (encoding tables, data folders read from
 * disk) with the first open document and tears them down with the last one. A
 * tiny document held until the process ends keeps them for every file; a
 * long-lived helper calls this before it confines itself, while it may still read them.
 */
void keepGlobalParameters();

/**
 * The document's metadata keyed by canonical property names, with "typeInfo"
 * set to "Document": title, subject, keywords, author (an array when the entry
 * names several), generator (the creator, then the producer when it differs: an
 * array when both), creationDate (ISO 8601, with the offset the file gives, "Z"
 * for UTC, none for local clock time), pageCount, and language from the catalog's
 * Lang entry when poppler's core headers were there at build time (the Qt
 * interface does not give it); @p path is the file @p document was opened from.
 * Keywords are one value each, split where the entry separates them by commas
 * or semicolons; trailing NULs of the strings are dropped. What the document
 * information lacks comes from the catalog's XMP packet (see XmpValues): title,
 * authors, keywords, generator, creation date and language, and beside them its
 * description (unless it repeats the subject, as writers copy it), copyright,
 * license (usage terms) and publisher. A document locked by a user
 * password gives "typeInfo" alone: without the password neither its strings nor
 * its pages can be decrypted. One with only an owner password reads as usual.
 */
QJsonObject documentProperties(const Poppler::Document &document, const QString &path);

/// The same for a document read from the descriptor @p fd, which is read again, never opened.
QJsonObject documentProperties(const Poppler::Document &document, int fd);

/**
 * Hands the trimmed text of each page that has any to @p page, pages in order,
 * lines in poppler's reading order, until TextLimit characters were handed over
 * or @p goOn (asked before every page) returns false. Gives nothing for a locked
 * document.
 */
void readPageTexts(const Poppler::Document &document, const std::function<bool()> &goOn,
                   const std::function<void(const QString &)> &page);
}

#endif
