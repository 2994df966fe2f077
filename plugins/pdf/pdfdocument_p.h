#ifndef VELMORA_PDF_PDFDOCUMENT_P_H
#define VELMORA_PDF_PDFDOCUMENT_P_H

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

namespace VelmoraPdf
{
// Characters of page text delivered for one file, separators not counted.
constexpr int TextLimit = 8 * 1024 * 1024;

/**
 * Sets up poppler's global parameters (encoding tables, data folders listed on
 * disk) and silences its reports of the repairs it makes to damaged files. Call it
 * once, before the first document is opened; a confined helper calls it before it
 * confines itself, while it may still read poppler's data.
 */
void initializePoppler();

/**
 * A PDF opened with poppler's core, which then reads the file lazily while its
 * metadata and pages are asked for. Nothing is rendered and the file is never written.
 */
class Document
{
public:
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    /**
     * Opens the PDF at @p path. Returns null when the file is missing, unreadable
     * or not a PDF; a document locked by a user password opens (see isLocked()).
     */
    static std::unique_ptr<Document> open(const QString &path);

    /// The same for the open descriptor @p fd, read through a copy with pread: never closed, its offset kept.
    static std::unique_ptr<Document> open(int fd);

    /// Without the user password neither the document's strings nor its pages can be decrypted.
    bool isLocked() const;

    /**
     * The document's metadata keyed by canonical property names, with "typeInfo"
     * set to "Document": title, subject, keywords, author (an array when the entry
     * names several), generator (the creator, then the producer when it differs: an
     * array when both), creationDate (ISO 8601, with the offset the file gives, "Z"
     * for UTC, none for local clock time), pageCount, and language from the
     * catalog's Lang entry. Keywords are one value each, split where the entry
     * separates them by commas or semicolons; trailing NULs of the strings are
     * dropped. What the document information lacks comes from the catalog's XMP
     * packet (see XmpValues): title, authors, keywords, generator, creation date and
     * language, and beside them its description (unless it repeats the subject, as
     * writers copy it), copyright, license (usage terms) and publisher. A locked
     * document gives "typeInfo" alone. One with only an owner password reads as usual.
     */
    QJsonObject properties();

    /**
     * Hands the trimmed text of each page that has any to @p page, pages in order,
     * lines in poppler's reading order, until TextLimit characters were handed over
     * or @p goOn (asked before every page) returns false. Gives nothing for a locked
     * document.
     */
    void readPageTexts(const std::function<bool()> &goOn, const std::function<void(const QString &)> &page);

private:
    struct Private;
    explicit Document(std::unique_ptr<Private> opened);
    std::unique_ptr<Private> d;
};
}

#endif
