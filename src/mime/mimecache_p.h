#ifndef VELMORA_MIMECACHE_P_H
#define VELMORA_MIMECACHE_P_H

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Velmora
{
/**
 * MIME type detection from shared-mime-info's binary cache (mime.cache): the
 * magic rules and the file-name patterns, applied the way QMimeDatabase
 * applies them, without its lock. Qt 5 serialises every QMimeDatabase call in
 * the process on one mutex, and matching is most of what a lookup costs, so
 * threads detecting types at once would wait for each other.
 *
 * Used only where Qt itself reads exactly one database directory, holding a
 * cache of a version it reads; anywhere else instance() is null and callers
 * ask QMimeDatabase. The cache is read once, when first needed: a type
 * installed later is seen after a restart. Every cache is checked first, and
 * a damaged one is kept from QMimeDatabase too (see instance()). Thread-safe.
 */
class MimeCache
{
public:
    /**
     * The matcher of the process, or null when QMimeDatabase must decide.
     * The first call checks the cache of every database directory: when one
     * is damaged (an offset outside it, a string without end, rules that loop
     * or share children), QMimeDatabase is made to read the directories'
     * sources instead of their caches (QT_NO_MIME_CACHE), which takes effect
     * if it has not looked anything up yet. Call it before the first lookup.
     */
    static const MimeCache *instance();

    /// A matcher of @p cache, or null when the cache is not sound.
    static std::unique_ptr<const MimeCache> fromCache(const QByteArray &cache);

    /**
     * The name of the type that QMimeDatabase::mimeTypeForData gives @p data:
     * the first type in the cache's priority order whose rules match, else
     * "text/plain" for text, else "application/octet-stream"; empty data is
     * "application/x-zerosize".
     */
    QString typeNameForData(const QByteArray &data) const;

    /**
     * The names of the types that QMimeDatabase::mimeTypesForFileName gives
     * @p path, in its order; nothing when a pattern that Qt treats in a way of
     * its own could be involved, and the caller must ask the database.
     */
    std::optional<QStringList> typeNamesForFileName(const QString &path) const;

private:
    struct Glob {
        QString pattern;
        QString mimetype;
        int weight;
        bool caseSensitive;
    };
    struct GlobMatch;

    QVector<Glob> readGlobs(quint32 listOffset) const;
    QString stringAt(quint32 offset) const;
    void matchGlobs(const QVector<Glob> &globs, const QString &fileName, GlobMatch &match) const;
    bool matchSuffixTree(GlobMatch &match, quint32 count, quint32 firstEntry, const QString &fileName, int position,
                         bool caseSensitiveCheck, quint32 &steps) const;

    MimeCache(const QByteArray &cache, quint32 matchletCount, quint32 suffixNodeCount);
    quint32 word(quint32 offset) const;
    const char *bytes(quint32 offset, quint32 length) const;
    bool matchesAny(quint32 count, quint32 firstMatchlet, const QByteArray &data, quint32 &steps) const;
    bool matchlet(quint32 offset, const QByteArray &data) const;

    QByteArray m_cache;
    quint32 m_matchletCount;
    quint32 m_suffixNodeCount;
    quint32 m_magicCount = 0;
    quint32 m_firstMatch = 0;
    quint32 m_suffixRootCount = 0;
    quint32 m_firstSuffixRoot = 0;
    QVector<Glob> m_literals;
    QVector<Glob> m_globs;
};
}

#endif
