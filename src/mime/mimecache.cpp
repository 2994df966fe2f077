#include "mime/mimecache_p.h"

#include "pluginsupport/logging_p.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace Velmora
{
namespace
{
// Offsets in the cache header (shared-mime-info's cache format, version 1.1 and 1.2).
constexpr quint32 AliasListOffsetPosition = 4;
constexpr quint32 ParentListOffsetPosition = 8;
constexpr quint32 LiteralListOffsetPosition = 12;
constexpr quint32 SuffixTreeOffsetPosition = 16;
constexpr quint32 GlobListOffsetPosition = 20;
constexpr quint32 MagicListOffsetPosition = 24;
constexpr quint32 NamespaceListOffsetPosition = 28;
constexpr quint32 IconsListOffsetPosition = 32;
constexpr quint32 GenericIconsListOffsetPosition = 36;
constexpr quint32 HeaderSize = 40;
constexpr quint32 MatchSize = 16;
constexpr quint32 MatchletSize = 32;
constexpr quint32 SuffixNodeSize = 12;
// Nested rules in real databases go four levels deep, suffixes as deep as the
// longest pattern; anything deeper is damage.
constexpr int MaxDepth = 32;
constexpr int MaxSuffixDepth = 255;
// Real caches are a few hundred KiB; a larger one is not read at all.
constexpr qint64 MaxCacheSize = 64 * 1024 * 1024;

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

// Takes one step of a walk's budget; false when none is left.
bool spend(quint32 &steps)
{
    if (steps == 0) {
        return false;
    }
    --steps;
    return true;
}

bool isSupportedVersion(quint32 version)
{
    return version == 0x00010001u || version == 0x00010002u;
}

/**
 * Proves that every offset of a cache that QMimeDatabase or MimeCache follows
 * stays inside it, that every string it names ends inside it, and that the
 * magic rules and the suffix tree are trees: no node is reached twice, so no
 * walk can loop or multiply. One pass over the cache.
 */
class CacheCheck
{
public:
    explicit CacheCheck(const QByteArray &cache)
        : m_cache(cache)
        , m_reached(size_t(cache.size()), false)
        , m_lastNul(cache.lastIndexOf('\0'))
    {
    }

    bool sound()
    {
        if (m_cache.size() < int(HeaderSize) || !isSupportedVersion(word(0))) {
            return false;
        }
        return entries(word(AliasListOffsetPosition), 8, 2) && parents()
            && entries(word(LiteralListOffsetPosition), 12, 2) && entries(word(GlobListOffsetPosition), 12, 2)
            && entries(word(NamespaceListOffsetPosition), 12, 3) && entries(word(IconsListOffsetPosition), 8, 2)
            && entries(word(GenericIconsListOffsetPosition), 8, 2) && suffixTree() && magic();
    }

    quint32 matchletCount = 0;
    quint32 suffixNodeCount = 0;

private:
    struct Range {
        quint32 count;
        quint32 first;
        int depth;
    };

    bool inside(quint64 offset, quint64 length) const
    {
        return offset + length <= quint64(m_cache.size());
    }

    quint32 word(quint32 offset) const
    {
        return inside(offset, 4) ? qFromBigEndian<quint32>(m_cache.constData() + offset) : 0;
    }

    bool string(quint32 offset) const
    {
        return offset < quint32(m_cache.size()) && qint64(offset) <= qint64(m_lastNul);
    }

    // A count, then that many entries whose first words are string offsets.
    bool entries(quint32 list, quint32 entrySize, int strings) const
    {
        const quint32 count = word(list);
        if (!inside(list, 4) || !inside(quint64(list) + 4, quint64(count) * entrySize)) {
            return false;
        }
        for (quint32 i = 0; i < count; ++i) {
            for (int k = 0; k < strings; ++k) {
                if (!string(word(list + 4 + i * entrySize + 4 * k))) {
                    return false;
                }
            }
        }
        return true;
    }

    // Each type's name and the list of its parents' names.
    bool parents() const
    {
        const quint32 list = word(ParentListOffsetPosition);
        const quint32 count = word(list);
        if (!inside(list, 4) || !inside(quint64(list) + 4, quint64(count) * 8)) {
            return false;
        }
        for (quint32 i = 0; i < count; ++i) {
            if (!string(word(list + 4 + 8 * i)) || !entries(word(list + 8 + 8 * i), 4, 1)) {
                return false;
            }
        }
        return true;
    }

    // Checks a range of nodes and marks each reached; false when one was already.
    bool reachOnce(const Range &range, quint32 nodeSize, int maxDepth)
    {
        if (range.depth > maxDepth || !inside(range.first, quint64(range.count) * nodeSize)) {
            return false;
        }
        for (quint32 i = 0; i < range.count; ++i) {
            const quint32 node = range.first + i * nodeSize;
            if (m_reached[node]) {
                return false;
            }
            m_reached[node] = true;
        }
        return true;
    }

    bool suffixTree()
    {
        const quint32 tree = word(SuffixTreeOffsetPosition);
        if (!inside(tree, 8)) {
            return false;
        }
        std::vector<Range> pending{{word(tree), word(tree + 4), 0}};
        while (!pending.empty()) {
            const Range range = pending.back();
            pending.pop_back();
            if (!reachOnce(range, SuffixNodeSize, MaxSuffixDepth)) {
                return false;
            }
            suffixNodeCount += range.count;
            for (quint32 i = 0; i < range.count; ++i) {
                const quint32 node = range.first + i * SuffixNodeSize;
                if (word(node) != 0) {
                    pending.push_back({word(node + 4), word(node + 8), range.depth + 1});
                } else if (!string(word(node + 4))) {
                    return false;
                }
            }
        }
        return true;
    }

    bool magic()
    {
        const quint32 list = word(MagicListOffsetPosition);
        const quint32 count = word(list);
        const quint32 first = word(list + 8);
        if (!inside(list, 12) || !inside(first, quint64(count) * MatchSize)) {
            return false;
        }
        std::vector<Range> pending;
        for (quint32 i = 0; i < count; ++i) {
            const quint32 match = first + i * MatchSize;
            if (!string(word(match + 4))) {
                return false;
            }
            pending.push_back({word(match + 8), word(match + 12), 0});
        }
        while (!pending.empty()) {
            const Range range = pending.back();
            pending.pop_back();
            if (!reachOnce(range, MatchletSize, MaxDepth)) {
                return false;
            }
            matchletCount += range.count;
            for (quint32 i = 0; i < range.count; ++i) {
                const quint32 matchlet = range.first + i * MatchletSize;
                const quint32 valueLength = word(matchlet + 12);
                const quint32 mask = word(matchlet + 20);
                if (!inside(word(matchlet + 16), valueLength) || (mask != 0 && !inside(mask, valueLength))) {
                    return false;
                }
                if (const quint32 children = word(matchlet + 24)) {
                    pending.push_back({children, word(matchlet + 28), range.depth + 1});
                }
            }
        }
        return true;
    }

    const QByteArray &m_cache;
    std::vector<bool> m_reached;
    const int m_lastNul;
};

// The cache of one database directory; nothing when it has none, or one that
// is not sound (then @p damaged is set).
QByteArray readCache(const QString &directory, bool &damaged)
{
    QFile file(directory + QLatin1String("/mime.cache"));
    if (!file.exists()) {
        return {};
    }
    QByteArray cache;
    if (file.open(QIODevice::ReadOnly)) {
        cache = file.read(MaxCacheSize + 1);
    }
    if (cache.size() > MaxCacheSize || !CacheCheck(cache).sound()) {
        damaged = true;
        qCWarning(VELMORA_LOG) << "Ignoring a damaged MIME cache; the MIME database reads its sources instead:"
                               << file.fileName();
        return {};
    }
    return cache;
}
}

/*
 * Checks the cache of every database directory Qt reads. QMimeDatabase checks
 * no more than a cache's version, so a damaged one would crash or hang it:
 * then Qt is told to read the directories' sources instead of any cache (before
 * its first lookup, if this runs first), and this matcher stands aside. It
 * serves only where Qt reads exactly one directory, through its cache.
 */
const MimeCache *MimeCache::instance()
{
    static const std::unique_ptr<const MimeCache> magic = [] {
        const bool sourcesOnly = qEnvironmentVariableIsSet("QT_NO_MIME_CACHE");
        const QStringList dirs = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                           QStandardPaths::LocateDirectory);
        bool damaged = false;
        QByteArray cache;
        for (const QString &dir : dirs) {
            cache = readCache(dir, damaged);
        }
        if (damaged && !sourcesOnly) {
            qputenv("QT_NO_MIME_CACHE", "1");
        }
        const bool serves = !damaged && !sourcesOnly && dirs.size() == 1 && !cache.isEmpty();
        return serves ? fromCache(cache) : nullptr;
    }();
    return magic.get();
}

std::unique_ptr<const MimeCache> MimeCache::fromCache(const QByteArray &cache)
{
    CacheCheck check(cache);
    if (!check.sound()) {
        return nullptr;
    }
    return std::unique_ptr<const MimeCache>(new MimeCache(cache, check.matchletCount, check.suffixNodeCount));
}

// Only sound caches get here: every offset followed below is inside.
MimeCache::MimeCache(const QByteArray &cache, quint32 matchletCount, quint32 suffixNodeCount)
    : m_cache(cache)
    , m_matchletCount(matchletCount)
    , m_suffixNodeCount(suffixNodeCount)
{
    const quint32 list = word(MagicListOffsetPosition);
    m_magicCount = word(list);
    m_firstMatch = word(list + 8);
    const quint32 tree = word(SuffixTreeOffsetPosition);
    m_suffixRootCount = word(tree);
    m_firstSuffixRoot = word(tree + 4);
    m_literals = readGlobs(word(LiteralListOffsetPosition));
    m_globs = readGlobs(word(GlobListOffsetPosition));
}

// Patterns are kept as QMimeDatabase builds them for each lookup: lower-cased
// unless case-sensitive; those with wildcards other than one leading or
// trailing star become regular expressions (wildcardFor()).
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
        Glob glob{stringAt(word(entry)), stringAt(word(entry + 4)), int(flagsAndWeight & 0xff),
                  (flagsAndWeight & 0x100) != 0};
        if (!glob.caseSensitive) {
            glob.pattern = glob.pattern.toLower();
        }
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
    // Qt 6 goes on to the next kind of pattern only while nothing matched: a
    // literal name beats every suffix, a suffix every other pattern ("ld.so.8.gz"
    // is gzip). Qt 5 weighs the three kinds together ("ld.so.8.gz" is a library).
    if (QT_VERSION_MAJOR < 6 || match.best.isEmpty()) {
        // A walk reads each node at most once, a binary search's probes among them.
        quint32 steps = 2 * m_suffixNodeCount;
        matchSuffixTree(match, m_suffixRootCount, m_firstSuffixRoot, lower, lower.size() - 1, false, steps);
        if (match.best.isEmpty()) {
            steps = 2 * m_suffixNodeCount;
            matchSuffixTree(match, m_suffixRootCount, m_firstSuffixRoot, fileName, fileName.size() - 1, true, steps);
        }
    }
    if (QT_VERSION_MAJOR < 6 || match.best.isEmpty()) {
        matchGlobs(m_globs, fileName, match);
    }
    match.best.sort();
    return match.best;
}

namespace
{
// The regular expression of a wildcard pattern, built once by each thread: a
// QRegularExpression takes a lock of its own for every match, which the threads
// sharing one object would queue on.
const QRegularExpression &wildcardFor(const QString &pattern)
{
    thread_local QHash<QString, QRegularExpression> built;
    auto it = built.constFind(pattern);
    if (it == built.constEnd()) {
        it = built.insert(pattern, QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)));
    }
    return it.value();
}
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
            matches = name.endsWith(QStringView(pattern).mid(1));
        } else if (plain && stars == 1 && pattern.endsWith(QLatin1Char('*'))) {
            matches = name.startsWith(QStringView(pattern).left(pattern.size() - 1));
        } else {
            matches = wildcardFor(pattern).match(name).hasMatch();
        }
        if (matches) {
            match.add(glob.mimetype, glob.weight, pattern.size());
        }
    }
}

// The cache's tree of reversed suffixes ("*.txt" as t, x, t, ., with leaves of
// character 0 naming the types), walked from the file name's last character
// within a budget of @p steps.
bool MimeCache::matchSuffixTree(GlobMatch &match, quint32 count, quint32 firstEntry, const QString &fileName,
                                int position, bool caseSensitiveCheck, quint32 &steps) const
{
    if (position < 0 || !bytes(firstEntry, quint64(count) * SuffixNodeSize)) {
        return false;
    }
    const QChar wanted = fileName.at(position);
    qint64 low = 0;
    qint64 high = qint64(count) - 1;
    while (low <= high && spend(steps)) {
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
                && matchSuffixTree(match, children, firstChild, fileName, position, caseSensitiveCheck, steps);
            if (!found) {
                for (quint32 i = 0; i < children && spend(steps); ++i) {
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
    // The cache lists its matches by priority, highest first: the first that
    // matches wins. The rules form a tree, so a lookup reads each at most once.
    quint32 steps = m_matchletCount;
    for (quint32 i = 0; i < m_magicCount; ++i) {
        const quint32 match = m_firstMatch + i * MatchSize;
        if (matchesAny(word(match + 8), word(match + 12), data, steps)) {
            const quint32 nameOffset = word(match + 4);
            const char *name = bytes(nameOffset, 1);
            if (name) {
                return QString::fromLatin1(name, int(qstrnlen(name, uint(m_cache.size()) - nameOffset)));
            }
        }
    }
    return isText(data) ? QStringLiteral("text/plain") : QStringLiteral("application/octet-stream");
}

// True when one of the matchlets matches, together with one of its children
// if it has any; each matchlet read costs one of @p steps.
bool MimeCache::matchesAny(quint32 count, quint32 firstMatchlet, const QByteArray &data, quint32 &steps) const
{
    for (quint32 n = 0; n < count && spend(steps); ++n) {
        const quint32 offset = firstMatchlet + n * MatchletSize;
        if (!matchlet(offset, data)) {
            continue;
        }
        const quint32 children = word(offset + 24);
        if (children == 0 || matchesAny(children, word(offset + 28), data, steps)) {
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
