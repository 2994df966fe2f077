#ifndef VELMORA_ZIPPACKAGE_H
#define VELMORA_ZIPPACKAGE_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Velmora
{
struct ZipPackagePrivate;

/**
 * Read-only view of a zip-based document (OpenDocument, Office Open XML, EPUB).
 * Entries are decompressed in memory on demand, never extracted to disk, and
 * never read past the caller's limit: the sizes an entry declares are not trusted.
 * Each entry is inflated at most once (a second read of it gives nothing), and
 * all entries together are inflated from no more compressed bytes than the file
 * holds, so that entries sharing one stream cannot multiply its cost. Only a
 * regular file is opened, read-only, and never written. Not thread-safe; one
 * object per file.
 */
class ZipPackage
{
public:
    /**
     * Entries a package may have: every entry of the central directory costs
     * memory as the package is opened, so a package claiming more is not
     * opened (isValid() is false). Documents and books hold a few thousand.
     */
    static constexpr quint64 MaxEntries = 65535;

    /// Opens @p path; isValid() tells whether it is a readable zip file.
    explicit ZipPackage(const QString &path);
    /**
     * Reads the package held in @p bytes, which must outlive this object. A
     * writer's package: it reads a few parts it has located and may read one of
     * them again, so an entry may be inflated more than once, each time charged
     * to a budget of four times the package's size.
     */
    explicit ZipPackage(const QByteArray &bytes);
    ~ZipPackage();
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

    bool isValid() const;
    bool contains(const QString &name) const;
    /// The names of the entries, in the order of the central directory.
    QStringList entryNames() const;
    /// True once reading an entry failed on damage (a wrong checksum, a broken deflate stream).
    bool isDamaged() const;

    /**
     * Up to @p maxBytes of the decompressed entry @p name. A null array when
     * the entry is missing, unreadable or was opened before; a short array when
     * it is damaged.
     */
    QByteArray read(const QString &name, qint64 maxBytes) const;

    /**
     * A source of successive chunks of entry @p name, for BoundedXmlReader.
     * Each call returns at most the number of bytes asked for and an empty
     * array at the end or on error. Returns an empty function when the entry
     * is missing or was opened before. The source must not outlive this package.
     */
    std::function<QByteArray(qint64)> chunks(const QString &name) const;

private:
    std::unique_ptr<ZipPackagePrivate> d;
};

/// Joins a relative reference @p href to the directory of entry @p base ("a/b.xml" + "../c" = "c").
QString resolveEntryPath(const QString &base, const QString &href);
}

#endif
