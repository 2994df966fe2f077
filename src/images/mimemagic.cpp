#include "images/mimemagic_p.h"

#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

#include <cstring>

namespace Velmora
{
namespace
{
// Offsets in the cache header (shared-mime-info's cache format, version 1.1 and 1.2).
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

const MimeMagic *MimeMagic::instance()
{
    static const MimeMagic magic(readSoleCache());
    return magic.m_usable ? &magic : nullptr;
}

// Versions 1.1 and 1.2 are those Qt reads; every match entry must lie inside the file.
MimeMagic::MimeMagic(const QByteArray &cache)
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
    m_usable = m_magicCount <= quint32(m_cache.size()) / MatchSize && bytes(m_firstMatch, m_magicCount * MatchSize);
}

// A 32-bit big-endian word of the cache, 0 outside it.
quint32 MimeMagic::word(quint32 offset) const
{
    const char *p = bytes(offset, 4);
    return p ? qFromBigEndian<quint32>(p) : 0;
}

const char *MimeMagic::bytes(quint32 offset, quint32 length) const
{
    const auto size = quint64(m_cache.size());
    return quint64(offset) + length <= size ? m_cache.constData() + offset : nullptr;
}

QString MimeMagic::typeNameForData(const QByteArray &data) const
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
bool MimeMagic::matchesAny(quint32 count, quint32 firstMatchlet, const QByteArray &data, int depth) const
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
bool MimeMagic::matchlet(quint32 offset, const QByteArray &data) const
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
