#ifndef VELMORA_MIMEMAGIC_P_H
#define VELMORA_MIMEMAGIC_P_H

#include <QByteArray>
#include <QString>

namespace Velmora
{
/**
 * The content half of MIME type detection: the magic rules of
 * shared-mime-info's binary cache (mime.cache), applied the way QMimeDatabase
 * applies them, without its lock. Qt 5 serialises every QMimeDatabase call in
 * the process on one mutex, and matching the magic rules is most of what a
 * lookup costs, so threads detecting types at once would wait for each other.
 *
 * Used only where Qt itself reads exactly one database directory, holding a
 * cache of a version it reads; anywhere else instance() is null and callers
 * ask QMimeDatabase. The cache is read once, when first needed: a type
 * installed later is seen after a restart. Thread-safe.
 */
class MimeMagic
{
public:
    /// The matcher of the process, or null when QMimeDatabase must decide.
    static const MimeMagic *instance();

    /**
     * The name of the type that QMimeDatabase::mimeTypeForData gives @p data:
     * the first type in the cache's priority order whose rules match, else
     * "text/plain" for text, else "application/octet-stream"; empty data is
     * "application/x-zerosize".
     */
    QString typeNameForData(const QByteArray &data) const;

private:
    explicit MimeMagic(const QByteArray &cache);
    quint32 word(quint32 offset) const;
    const char *bytes(quint32 offset, quint32 length) const;
    bool matchesAny(quint32 count, quint32 firstMatchlet, const QByteArray &data, int depth) const;
    bool matchlet(quint32 offset, const QByteArray &data) const;

    QByteArray m_cache;
    quint32 m_magicCount = 0;
    quint32 m_firstMatch = 0;
    bool m_usable = false;
};
}

#endif
