#include "mime/mimecache_p.h"

#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

#include <cstring>

namespace Velmora
{
namespace
{
// Offsets in the cache header (shared-mime-info's cache format, version 1.1 and 1.2).
constexpr quint32 LiteralListOffsetPosition = 12;
constexpr quint32 SuffixTreeOffsetPosition = 16;
constexpr quint32 GlobListOffsetPosition = 20;
constexpr quint32 MagicListOffsetPosition = 24;
constexpr quint32 MatchSize = 16;
constexpr quint32 MatchletSize = 32;
// Nested rules in real databases go four levels deep; a damaged cache may loop.
constexpr int MaxDepth = 32;

// As QMimeDatabase decides: a byte-order mark, or no control characters but
// tab, line feed and carriage return among the first 128 bytes.
bool isText(const QByteArray &data)
{
    if (data.startsWith("\xFE\xFF") || data.startsWith("\xFF\xFE")) {
        return true;
    }
    const int end = qMin(128, data.size());
    for (int i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(data.at(i));
        if (c < 32 && c != 9 && c != 10 && c != 13) {
            return false;
        }
    }
    return true;
}

QByteArray readSoleCache()
{
    const QStringList dirs =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"), QStandardPaths::LocateDirectory);
    if (dirs.size() != 1) {
        return {};
    }
    QFile file(dirs.first() + QLatin1String("/mime.cache"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

const MimeCache *MimeCache::instance()
{
    static const MimeCache magic(readSoleCache());
    return magic.m_usable ? &magic : nullptr;
}

// Versions 1.1 and 1.2 are those Qt reads; every match entry must lie inside the file.
MimeCache::MimeCache(const QByteArray &cache)
    : m_cache(cache)
{
    if (m_cache.size() < 40 || (word(0) != 0x00010001u && word(0) != 0x00010002u)) {
        return;
    }
    const quint32 list = word(MagicListOffsetPosition);
    if (!bytes(list, 12)) {
        return;
    }
    m_magicCount = word(list);
    m_firstMatch = word(list + 8);
    const quint32 tree = word(SuffixTreeOffsetPosition);
    m_suffixRootCount = word(tree);
    m_firstSuffixRoot = word(tree + 4);
    m_literals = readGlobs(word(LiteralListOffsetPosition));
    m_globs = readGlobs(word(GlobListOffsetPosition));
    m_usable = m_magicCount <= quint32(m_cache.size()) / MatchSize && bytes(m_firstMatch, m_magicCount * MatchSize)
        && bytes(tree, 8);
}

// Patterns are kept as QMimeDatabase builds them for each lookup: lower-cased
// unless case-sensitive, and those with wildcards other than one leading or
// trailing star as a regular expression (built here once).
QVector<MimeCache::Glob> MimeCache::readGlobs(quint32 listOffset) const
{
    QVector<Glob> globs;
    const quint32 count = word(listOffset);
    if (count > quint32(m_cache.size()) / 12) {
        return globs;
    }
    for (quint32 i = 0; i < count; ++i) {
        const quint32 entry = listOffset + 4 + 12 * i;
        const quint32 flagsAndWeight = word(entry + 8);
        Glob glob{stringAt(word(entry)), stringAt(word(entry + 4)), int(flagsAndWeight & 0xff), (flagsAndWeight & 0x100) != 0, {}};
        if (!glob.caseSensitive) {
            glob.pattern = glob.pattern.toLower();
        }
        glob.wildcard = QRegularExpression(QRegularExpression::wildcardToRegularExpression(glob.pattern));
        globs.append(glob);
    }
    return globs;
}

QString MimeCache::stringAt(quint32 offset) const
{
    const char *text = bytes(offset, 1);
    return text ? QString::fromLatin1(text, int(qstrnlen(text, uint(m_cache.size() - offset)))) : QString();
}

// A 32-bit big-endian word of the cache, 0 outside it.
quint32 MimeCache::word(quint32 offset) const
{
    const char *p = bytes(offset, 4);
    return p ? qFromBigEndian<quint32>(p) : 0;
}

const char *MimeCache::bytes(quint32 offset, quint32 length) const
{
    const auto size = quint64(m_cache.size());
    return quint64(offset) + length <= size ? m_cache.constData() + offset : nullptr;
}

// The matches of one file name, kept as QMimeDatabase keeps them: only those
// of the highest weight, and among those of the longest pattern.
struct MimeCache::GlobMatch {
    QStringList best;
    QStringList all;
    int weight = 0;
    int patternLength = 0;

    void add(const QString &mimetype, int matchWeight, int length)
    {
        if (all.contains(mimetype)) {
            return;
        }
        if (matchWeight < weight) {
            all.append(mimetype);
            return;
        }
        bool replace = matchWeight > weight;
        if (!replace) {
            if (length < patternLength) {
                return;
            }
            replace = length > patternLength;
        }
        if (replace) {
            best.clear();
            patternLength = length;
            weight = matchWeight;
        }
        if (!best.contains(mimetype)) {
            best.append(mimetype);
            all.append(mimetype);
        }
    }
};

std::optional<QStringList> MimeCache::typeNamesForFileName(const QString &path) const
{
    if (path.endsWith(QLatin1Char('/'))) {
        return QStringList{QStringLiteral("inode/directory")};
    }
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (fileName.isEmpty()) {
        return QStringList();
    }
    const QString lower = fileName.toLower();
    // Qt reads "*.anim[1-9j]" and "[0-9][0-9][0-9].vdr" with rules of its own.
    if (lower.contains(QLatin1String(".anim")) || lower.endsWith(QLatin1String(".vdr"))) {
        return std::nullopt;
    }
    GlobMatch match;
    matchGlobs(m_literals, fileName, match);
    matchSuffixTree(match, m_suffixRootCount, m_firstSuffixRoot, lower, lower.size() - 1, false, 0);
    if (match.best.isEmpty()) {
        matchSuffixTree(match, m_suffixRootCount, m_firstSuffixRoot, fileName, fileName.size() - 1, true, 0);
    }
    // The patterns with other wildcards count whatever matched before ("ld.so.8.gz" is a library).
    matchGlobs(m_globs, fileName, match);
    match.best.sort();
    return match.best;
}

void MimeCache::matchGlobs(const QVector<Glob> &globs, const QString &fileName, GlobMatch &match) const
{
    const QString lower = fileName.toLower();
    for (const Glob &glob : globs) {
        const QString &name = glob.caseSensitive ? fileName : lower;
        const QString &pattern = glob.pattern;
        const int stars = pattern.count(QLatin1Char('*'));
        const bool plain = !pattern.contains(QLatin1Char('[')) && !pattern.contains(QLatin1Char('?'));
        bool matches = false;
        if (pattern.isEmpty()) {
            matches = false;
        } else if (plain && stars == 0) {
            matches = name == pattern;
        } else if (plain && stars == 1 && pattern.startsWith(QLatin1Char('*'))) {
            matches = name.endsWith(pattern.midRef(1));
        } else if (plain && stars == 1 && pattern.endsWith(QLatin1Char('*'))) {
            matches = name.startsWith(pattern.leftRef(pattern.size() - 1));
        } else {
            matches = glob.wildcard.match(name).hasMatch();
        }
        if (matches) {
            match.add(glob.mimetype, glob.weight, pattern.size());
        }
    }
}

// The cache's tree of reversed suffixes ("*.txt" as t, x, t, ., with leaves of
// character 0 naming the types), walked from the file name's last character.
bool MimeCache::matchSuffixTree(GlobMatch &match, quint32 count, quint32 firstEntry, const QString &fileName, int position,
                                bool caseSensitiveCheck, int depth) const
{
    if (position < 0 || depth > 255 || !bytes(firstEntry, count * 12)) {
        return false;
    }
    const QChar wanted = fileName.at(position);
    qint64 low = 0;
    qint64 high = qint64(count) - 1;
    while (low <= high) {
        const qint64 middle = (low + high) / 2;
        const quint32 entry = firstEntry + quint32(12 * middle);
        const QChar character(ushort(word(entry)));
        if (character < wanted) {
            low = middle + 1;
        } else if (character > wanted) {
            high = middle - 1;
        } else {
            --position;
            const quint32 children = word(entry + 4);
            const quint32 firstChild = word(entry + 8);
            bool found = position > 0
                && matchSuffixTree(match, children, firstChild, fileName, position, caseSensitiveCheck, depth + 1);
            if (!found) {
                for (quint32 i = 0; i < children && bytes(firstChild + 12 * i, 12); ++i) {
                    const quint32 child = firstChild + 12 * i;
                    if (word(child) != 0) {
                        break;
                    }
                    const quint32 flagsAndWeight = word(child + 8);
                    if (caseSensitiveCheck || !(flagsAndWeight & 0x100)) {
                        match.add(stringAt(word(child + 4)), int(flagsAndWeight & 0xff), fileName.size() - position);
                        found = true;
                    }
                }
            }
            return found;
        }
    }
    return false;
}

QString MimeCache::typeNameForData(const QByteArray &data) const
{
    if (data.isEmpty()) {
        return QStringLiteral("application/x-zerosize");
    }
    // The cache lists its matches by priority, highest first: the first that matches wins.
    for (quint32 i = 0; i < m_magicCount; ++i) {
        const quint32 match = m_firstMatch + i * MatchSize;
        if (matchesAny(word(match + 8), word(match + 12), data, 0)) {
            const quint32 nameOffset = word(match + 4);
            const char *name = bytes(nameOffset, 1);
            if (name) {
                return QString::fromLatin1(name, int(qstrnlen(name, uint(m_cache.size()) - nameOffset)));
            }
        }
    }
    return isText(data) ? QStringLiteral("text/plain") : QStringLiteral("application/octet-stream");
}

// True when one of the matchlets matches, together with one of its children if it has any.
bool MimeCache::matchesAny(quint32 count, quint32 firstMatchlet, const QByteArray &data, int depth) const
{
    if (depth > MaxDepth || count > quint32(m_cache.size()) / MatchletSize) {
        return false;
    }
    for (quint32 n = 0; n < count; ++n) {
        const quint32 offset = firstMatchlet + n * MatchletSize;
        if (!matchlet(offset, data)) {
            continue;
        }
        const quint32 children = word(offset + 24);
        if (children == 0 || matchesAny(children, word(offset + 28), data, depth + 1)) {
            return true;
        }
    }
    return false;
}

// The value (under its mask, if any) at one of the positions of the range.
bool MimeCache::matchlet(quint32 offset, const QByteArray &data) const
{
    if (!bytes(offset, MatchletSize)) {
        return false;
    }
    const quint32 rangeStart = word(offset);
    const quint32 rangeLength = word(offset + 4);
    const quint32 valueLength = word(offset + 12);
    const char *value = bytes(word(offset + 16), valueLength);
    const quint32 maskOffset = word(offset + 20);
    const char *mask = maskOffset ? bytes(maskOffset, valueLength) : nullptr;
    if (!value || (maskOffset && !mask)) {
        return false;
    }
    // The positions where the whole value fits into the data.
    const qint64 first = rangeStart;
    const qint64 last = qMin<qint64>(qint64(rangeStart) + rangeLength - 1, qint64(data.size()) - valueLength);
    if (rangeLength == 0 || last < first) {
        return false;
    }
    const char *contents = data.constData();
    if (!mask) {
        if (valueLength == 0) {
            return true;
        }
        // Most values are short: find their first byte, then compare the rest.
        for (qint64 i = first; i <= last; ++i) {
            const auto *hit = static_cast<const char *>(std::memchr(contents + i, value[0], size_t(last - i + 1)));
            if (!hit) {
                return false;
            }
            i = hit - contents;
            if (std::memcmp(value + 1, hit + 1, valueLength - 1) == 0) {
                return true;
            }
        }
        return false;
    }
    for (qint64 i = first; i <= last; ++i) {
        quint32 k = 0;
        while (k < valueLength && ((contents[i + k] & mask[k]) == (value[k] & mask[k]))) {
            ++k;
        }
        if (k == valueLength) {
            return true;
        }
    }
    return false;
}
}
