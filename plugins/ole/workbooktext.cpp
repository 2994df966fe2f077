// The shared strings of Excel 97-2003 (BIFF8) workbooks: a record stream of
// 16-bit types and lengths, where the string table (SST) of the workbook's
// globals holds every string a cell shows, continued in CONTINUE records when
// it outgrows one record.

#include "workbooktext_p.h"

#include <QVector>
#include <QtEndian>

namespace VelmoraOle
{
namespace
{
constexpr quint16 BeginOfFile = 0x0809;
constexpr quint16 EndOfFile = 0x000a;
constexpr quint16 FilePass = 0x002f; // what follows is encrypted
constexpr quint16 SharedStrings = 0x00fc;
constexpr quint16 Continue = 0x003c;
constexpr quint16 Biff8 = 0x0600;
constexpr qint64 RecordHeader = 4;

// The bodies of a record and of the CONTINUE records after it, read as one.
class ContinuedRecord
{
public:
    ContinuedRecord(const QByteArray &stream, QVector<QPair<qint64, qint64>> parts)
        : m_stream(stream)
        , m_parts(std::move(parts))
        , m_at(m_parts.isEmpty() ? 0 : m_parts.first().first)
    {
    }

    // Reads @p size bytes into @p value, across the parts: false at the end.
    bool read(char *value, qint64 size)
    {
        for (qint64 i = 0; i < size; ++i) {
            if (!ensureByte()) {
                return false;
            }
            value[i] = m_stream.at(int(m_at++));
        }
        return true;
    }

    template <typename T> bool read(T *value)
    {
        char bytes[sizeof(T)];
        if (!read(bytes, sizeof bytes)) {
            return false;
        }
        *value = qFromLittleEndian<T>(bytes);
        return true;
    }

    bool skip(qint64 size)
    {
        while (size > 0) {
            if (!ensureByte()) {
                return false;
            }
            const qint64 step = qMin(size, m_parts.at(m_part).second - m_at);
            m_at += step;
            size -= step;
        }
        return true;
    }

    /**
     * @p count characters, 16-bit ones with @p wide: where they run on into the
     * next part, it begins with a byte whose lowest bit tells whether the rest are
     * 16-bit. False when the parts end first.
     */
    bool readCharacters(qint64 count, bool wide, QString *text)
    {
        while (count > 0) {
            if (m_part >= m_parts.size()) {
                return false;
            }
            if (m_at == m_parts.at(m_part).second) {
                if (m_part + 1 >= m_parts.size()) {
                    return false;
                }
                m_at = m_parts.at(++m_part).first;
                quint8 flags = 0;
                if (!read(&flags)) {
                    return false;
                }
                wide = flags & 1;
            }
            const qint64 characterSize = wide ? 2 : 1;
            const qint64 available = (m_parts.at(m_part).second - m_at) / characterSize;
            if (available == 0) {
                return false; // half a character at a part's end
            }
            const qint64 taken = qMin(count, available);
            const char *data = m_stream.constData() + m_at;
            for (qint64 i = 0; i < taken; ++i) {
                text->append(wide ? QChar(qFromLittleEndian<quint16>(data + 2 * i)) : QChar(quint8(data[i])));
            }
            m_at += taken * characterSize;
            count -= taken;
        }
        return true;
    }

private:
    // Moves into the next part at the end of one; false after the last.
    bool ensureByte()
    {
        while (m_part < m_parts.size() && m_at == m_parts.at(m_part).second) {
            if (++m_part < m_parts.size()) {
                m_at = m_parts.at(m_part).first;
            }
        }
        return m_part < m_parts.size();
    }

    const QByteArray &m_stream;
    const QVector<QPair<qint64, qint64>> m_parts; // [begin, end) in the stream
    int m_part = 0;
    qint64 m_at;
};

/**
 * Reads the table's strings into @p text, a line each: a count of all and of the
 * unique strings, then each as a 16-bit length, flags (16-bit characters, a
 * phonetic block, formatting runs), the count of runs and the phonetic block's
 * length when flagged, the characters, the runs (4 bytes each), the block.
 */
bool readStrings(ContinuedRecord &record, int limit, QString *text)
{
    quint32 total = 0;
    quint32 unique = 0;
    if (!record.read(&total) || !record.read(&unique)) {
        return false;
    }
    for (quint32 i = 0; i < unique && text->size() < limit; ++i) {
        quint16 length = 0;
        quint8 flags = 0;
        quint16 runs = 0;
        quint32 phonetic = 0;
        if (!record.read(&length) || !record.read(&flags) || ((flags & 0x08) && !record.read(&runs))
            || ((flags & 0x04) && !record.read(&phonetic))) {
            return false;
        }
        QString string;
        if (!record.readCharacters(length, flags & 0x01, &string) || !record.skip(4 * qint64(runs))
            || !record.skip(phonetic)) {
            text->append(string.left(limit - text->size()));
            return false;
        }
        if (!string.isEmpty()) {
            text->append(string.left(limit - text->size()));
            text->append(QLatin1Char('\n'));
        }
    }
    return true;
}
}

WorkbookText readWorkbookText(const QByteArray &stream, int limit, QString *text)
{
    text->clear();
    qint64 at = 0;
    bool biff8 = false;
    while (at + RecordHeader <= stream.size()) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        const qint64 length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        const qint64 body = at + RecordHeader;
        if (length > stream.size() - body) {
            return WorkbookText::Damaged;
        }
        at = body + length;
        if (type == BeginOfFile && !biff8) {
            // The globals' version: Excel 5 and 95 keep no string table.
            if (length < 2 || qFromLittleEndian<quint16>(stream.constData() + body) != Biff8) {
                return WorkbookText::Read;
            }
            biff8 = true;
        } else if (type == FilePass) {
            return WorkbookText::Encrypted;
        } else if (type == EndOfFile) {
            return WorkbookText::Read; // the globals end, and no table
        } else if (type == SharedStrings) {
            QVector<QPair<qint64, qint64>> parts{{body, at}};
            while (at + RecordHeader <= stream.size()
                   && qFromLittleEndian<quint16>(stream.constData() + at) == Continue) {
                const qint64 partLength = qFromLittleEndian<quint16>(stream.constData() + at + 2);
                if (partLength > stream.size() - at - RecordHeader) {
                    break;
                }
                parts.append({at + RecordHeader, at + RecordHeader + partLength});
                at += RecordHeader + partLength;
            }
            ContinuedRecord record(stream, parts);
            return readStrings(record, limit, text) ? WorkbookText::Read : WorkbookText::Damaged;
        }
    }
    return at == stream.size() ? WorkbookText::Read : WorkbookText::Damaged;
}
}
