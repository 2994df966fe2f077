// The body text of Word 97-2003 (and 6/95) documents through wvWare's libwv.
// libwv is old C that takes the file's offsets and lengths on trust: a
// formatting page or a text piece beyond the end of its stream made it read
// freed or unmapped memory. So the tables it walks are checked against the
// streams first, libwv reads a private copy of the file, and it runs only in
// the confined helper, whose CPU limit ends a request that loops.

// Before Qt's headers, whose "signals" keyword GIO uses as a name.
#include <gsf/gsf.h>

#include "gsfpointer_p.h"
#include "olereader_p.h"
#include "wordtext_p.h"

#include <QVector>
#include <QtEndian>

#include <cstdio>
#include <memory>

// After Qt's headers: it defines its integer types (U8, U16) as macros.
#include <wv.h>

namespace VelmoraOle
{
namespace
{
constexpr quint32 PageSize = WV_PAGESIZE;
bool libwvRan = false;
// The deepest nesting of fields followed; deeper ones are still counted.
constexpr int MaxFieldDepth = 64;

// What the handlers libwv calls see: the text so far and the state it is in.
class TextCollector
{
public:
    TextCollector(int limit, bool word97)
        : m_limit(limit)
        , m_word97(word97)
    {
    }

    void character(quint16 unit, bool eightBit, quint16 language)
    {
        if (isFieldMark(unit)) {
            fieldMark(unit);
            return;
        }
        if (m_skipped || !visible()) {
            return;
        }
        if (unit < 0x20) {
            control(unit);
            return;
        }
        if (eightBit) {
            // Word 97 keeps eight-bit pieces in code page 1252, Word 6 and 95 in
            // the one of the text's language.
            const char *charset = m_word97 ? "CP1252" : wvLIDToCodePageConverter(language);
            if (charset != m_pendingCharset) {
                flushPending();
                m_pendingCharset = charset;
            }
            m_pending.append(char(unit & 0xff));
            return;
        }
        flushPending();
        append(QChar(unit));
    }

    // Pictures, footnote marks and fields' marks: only the marks count.
    void special(quint16 unit)
    {
        if (isFieldMark(unit)) {
            fieldMark(unit);
        }
    }

    void characterProperties(const CHP &properties)
    {
        m_skipped = properties.fVanish || properties.fRMarkDel;
    }

    void paragraph(const PAP &properties)
    {
        m_rowEnd = properties.fTtp;
    }

    QString finish()
    {
        flushPending();
        return m_text;
    }

private:
    static bool isFieldMark(quint16 unit)
    {
        return unit == FieldBegin || unit == FieldSeparator || unit == FieldEnd;
    }

    // A field shows its result (after the separator), never its code.
    void fieldMark(quint16 unit)
    {
        flushPending();
        if (unit == FieldBegin) {
            if (m_fields.size() < MaxFieldDepth) {
                m_fields.append(true);
            } else {
                ++m_deeperFields;
            }
        } else if (m_deeperFields > 0) {
            if (unit == FieldEnd) {
                --m_deeperFields;
            }
        } else if (!m_fields.isEmpty()) {
            if (unit == FieldSeparator) {
                m_fields.last() = false;
            } else {
                m_fields.removeLast();
            }
        }
    }

    bool visible() const
    {
        return m_deeperFields == 0 && !m_fields.contains(true);
    }

    void control(quint16 unit)
    {
        flushPending();
        switch (unit) {
        case ParagraphEnd:
        case LineBreak:
        case PageBreak:
            newLine();
            break;
        case Tab:
            append(QLatin1Char('\t'));
            break;
        case CellEnd:
            // A row ends with a mark of its own, after its last cell's.
            if (m_rowEnd) {
                if (m_text.endsWith(QLatin1Char('\t'))) {
                    m_text.chop(1);
                }
                newLine();
            } else {
                append(QLatin1Char('\t'));
            }
            break;
        case NonBreakingHyphen:
            append(QLatin1Char('-'));
            break;
        default: // optional hyphens, marks of pictures, footnotes, comments
            break;
        }
    }

    // Empty paragraphs (a section's last, those of empty headers) leave one blank line at most.
    void newLine()
    {
        if (!m_text.endsWith(QLatin1String("\n\n"))) {
            append(QLatin1Char('\n'));
        }
    }

    void flushPending()
    {
        if (!m_pending.isEmpty()) {
            append(decodeCodePage(m_pending, m_pendingCharset));
            m_pending.clear();
        }
    }

    void append(const QString &text)
    {
        m_text.append(text.left(m_limit - m_text.size()));
    }

    void append(QChar character)
    {
        if (m_text.size() < m_limit) {
            m_text.append(character);
        }
    }

    static constexpr quint16 Tab = 0x09;
    static constexpr quint16 CellEnd = 0x07;
    static constexpr quint16 LineBreak = 0x0b;
    static constexpr quint16 PageBreak = 0x0c;
    static constexpr quint16 ParagraphEnd = 0x0d;
    static constexpr quint16 FieldBegin = 0x13;
    static constexpr quint16 FieldSeparator = 0x14;
    static constexpr quint16 FieldEnd = 0x15;
    static constexpr quint16 NonBreakingHyphen = 0x1e;

    const int m_limit;
    const bool m_word97;
    QString m_text;
    QByteArray m_pending; // eight-bit characters not yet decoded
    const char *m_pendingCharset = nullptr;
    QVector<bool> m_fields; // per open field: whether its code is being read
    int m_deeperFields = 0;
    bool m_skipped = false; // hidden or deleted text
    bool m_rowEnd = false;
};

TextCollector *collectorOf(wvParseStruct *ps)
{
    return static_cast<TextCollector *>(ps->userData);
}

int onCharacter(wvParseStruct *ps, U16 unit, U8 charType, U16 language)
{
    collectorOf(ps)->character(unit, charType != 0, language);
    return 0;
}

int onSpecialCharacter(wvParseStruct *ps, U16 unit, CHP *)
{
    collectorOf(ps)->special(unit);
    return 0;
}

int onElement(wvParseStruct *ps, wvTag tag, void *properties, int)
{
    if (!properties) {
        return 0;
    }
    if (tag == CHARPROPBEGIN) {
        collectorOf(ps)->characterProperties(*static_cast<const CHP *>(properties));
    } else if (tag == PARABEGIN) {
        collectorOf(ps)->paragraph(*static_cast<const PAP *>(properties));
    }
    return 0;
}

int onDocument(wvParseStruct *, wvTag)
{
    return 0;
}

// libwv prints to standard output in places, where the helper's answers go: while
// it runs, what it prints goes to standard error.
class StandardOutputAside
{
public:
    StandardOutputAside()
        : m_saved(stdout)
    {
        std::fflush(stdout);
        stdout = stderr;
    }

    ~StandardOutputAside()
    {
        std::fflush(stdout);
        stdout = m_saved;
    }

    StandardOutputAside(const StandardOutputAside &) = delete;
    StandardOutputAside &operator=(const StandardOutputAside &) = delete;

private:
    FILE *m_saved;
};

// The streams of the document, from the copy libwv reads too.
struct WordStreams {
    QByteArray main;
    QByteArray table;
};

bool readWholeStream(GsfInfile *storage, const char *name, QByteArray *data)
{
    GsfPointer<GsfInput> stream{gsf_infile_child_by_name(storage, name)};
    if (!stream) {
        return false;
    }
    const gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0 || size > WordFileLimit) {
        return false;
    }
    data->resize(int(size));
    return size == 0 || gsf_input_read(stream.get(), size_t(size), reinterpret_cast<guint8 *>(data->data()));
}

// Ranges of a stream, checked before libwv trusts them.
class Extent
{
public:
    explicit Extent(const QByteArray &data)
        : m_data(data)
    {
    }

    bool holds(quint64 offset, quint64 length) const
    {
        const quint64 size = quint64(m_data.size());
        return offset <= size && length <= size - offset;
    }

    quint32 u32(quint64 offset) const
    {
        return qFromLittleEndian<quint32>(m_data.constData() + offset);
    }

    quint16 u16(quint64 offset) const
    {
        return qFromLittleEndian<quint16>(m_data.constData() + offset);
    }

    quint8 u8(quint64 offset) const
    {
        return quint8(m_data.at(int(offset)));
    }

private:
    const QByteArray &m_data;
};

// The tables libwv reads, each an offset and a length in the table stream.
using FibField = S32 FIB::*;
using FibLength = U32 FIB::*;
struct FibTable {
    FibField offset;
    FibLength length;
};
constexpr FibTable FibTables[] = {
    {&FIB::fcStshf, &FIB::lcbStshf},
    {&FIB::fcPlcffndRef, &FIB::lcbPlcffndRef},
    {&FIB::fcPlcffndTxt, &FIB::lcbPlcffndTxt},
    {&FIB::fcPlcfandRef, &FIB::lcbPlcfandRef},
    {&FIB::fcPlcfandTxt, &FIB::lcbPlcfandTxt},
    {&FIB::fcPlcfsed, &FIB::lcbPlcfsed},
    {&FIB::fcPlcfhdd, &FIB::lcbPlcfhdd},
    {&FIB::fcPlcfbteChpx, &FIB::lcbPlcfbteChpx},
    {&FIB::fcPlcfbtePapx, &FIB::lcbPlcfbtePapx},
    {&FIB::fcSttbfffn, &FIB::lcbSttbfffn},
    {&FIB::fcPlcffldMom, &FIB::lcbPlcffldMom},
    {&FIB::fcPlcffldHdr, &FIB::lcbPlcffldHdr},
    {&FIB::fcPlcffldFtn, &FIB::lcbPlcffldFtn},
    {&FIB::fcPlcffldAtn, &FIB::lcbPlcffldAtn},
    {&FIB::fcSttbfbkmk, &FIB::lcbSttbfbkmk},
    {&FIB::fcPlcfbkf, &FIB::lcbPlcfbkf},
    {&FIB::fcPlcfbkl, &FIB::lcbPlcfbkl},
    {&FIB::fcDop, &FIB::lcbDop},
    {&FIB::fcSttbfAssoc, &FIB::lcbSttbfAssoc},
    {&FIB::fcClx, &FIB::lcbClx},
    {&FIB::fcGrpXstAtnOwners, &FIB::lcbGrpXstAtnOwners},
    {&FIB::fcSttbfAtnbkmk, &FIB::lcbSttbfAtnbkmk},
    {&FIB::fcPlcdoaMom, &FIB::lcbPlcdoaMom},
    {&FIB::fcPlcdoaHdr, &FIB::lcbPlcdoaHdr},
    {&FIB::fcPlcspaMom, &FIB::lcbPlcspaMom},
    {&FIB::fcPlcspaHdr, &FIB::lcbPlcspaHdr},
    {&FIB::fcPlcfAtnbkf, &FIB::lcbPlcfAtnbkf},
    {&FIB::fcPlcfAtnbkl, &FIB::lcbPlcfAtnbkl},
    {&FIB::fcPlcfendRef, &FIB::lcbPlcfendRef},
    {&FIB::fcPlcfendTxt, &FIB::lcbPlcfendTxt},
    {&FIB::fcPlcffldEdn, &FIB::lcbPlcffldEdn},
    {&FIB::fcSttbfRMark, &FIB::lcbSttbfRMark},
    {&FIB::fcPlcftxbxTxt, &FIB::lcbPlcftxbxTxt},
    {&FIB::fcPlcffldTxbx, &FIB::lcbPlcffldTxbx},
    {&FIB::fcPlcfhdrtxbxTxt, &FIB::lcbPlcfhdrtxbxTxt},
    {&FIB::fcPlcffldHdrTxbx, &FIB::lcbPlcffldHdrTxbx},
    {&FIB::fcPlcfLst, &FIB::lcbPlcfLst},
    {&FIB::fcPlfLfo, &FIB::lcbPlfLfo},
    {&FIB::fcPlcftxbxBkd, &FIB::lcbPlcftxbxBkd},
    {&FIB::fcPlcftxbxHdrBkd, &FIB::lcbPlcftxbxHdrBkd},
    {&FIB::fcSttbListNames, &FIB::lcbSttbListNames},
};

bool tablesInside(const FIB &fib, const Extent &table)
{
    for (const FibTable &field : FibTables) {
        const quint32 length = fib.*field.length;
        if (length > 0 && (fib.*field.offset < 0 || !table.holds(quint32(fib.*field.offset), length))) {
            return false;
        }
    }
    return true;
}

// The two kinds of formatting pages: of characters' properties, of paragraphs'.
enum class PageKind { Characters, Paragraphs };

// A run of text in the main stream, of one- or two-byte characters.
struct Piece {
    quint64 start;
    quint64 end;
    quint64 characterSize;
};

// The main stream and its text pieces, against which the tables are checked.
class Layout
{
public:
    Layout(const QByteArray &main, bool word97)
        : m_main(main)
        , m_size(quint64(main.size()))
        , m_word97(word97)
    {
    }

    const Extent &main() const
    {
        return m_main;
    }

    quint64 size() const
    {
        return m_size;
    }

    bool word97() const
    {
        return m_word97;
    }

    /**
     * Reads the piece table in @p clx of @p table: property runs (1, a 16-bit
     * length, the bytes), then 2, a 32-bit length, n + 1 character positions and n
     * descriptors of 8 bytes holding where the piece begins (in Word 97, a flag for
     * eight-bit text with its offset doubled). False when a piece lies beyond the
     * main stream.
     */
    bool readPieces(const Extent &table, quint64 offset, quint64 length)
    {
        quint64 at = offset;
        const quint64 end = offset + length;
        while (at < end && table.u8(at) == 1) {
            if (at + 3 > end) {
                return false;
            }
            at += 3 + table.u16(at + 1);
        }
        if (at + 5 > end || table.u8(at) != 2) {
            return false;
        }
        const quint64 plcLength = table.u32(at + 1);
        at += 5;
        if (plcLength < 4 || plcLength > end - at) {
            return false;
        }
        const quint64 pieces = (plcLength - 4) / 12;
        for (quint64 i = 0; i < pieces; ++i) {
            const quint32 first = table.u32(at + 4 * i);
            const quint32 next = table.u32(at + 4 * (i + 1));
            const quint32 position = table.u32(at + 4 * (pieces + 1) + 8 * i + 2);
            const bool eightBit = !m_word97 || (position & 0x40000000);
            const quint64 start = m_word97 && eightBit ? (position & ~0x40000000u) / 2 : position;
            const quint64 characterSize = eightBit ? 1 : 2;
            if (next < first || !m_main.holds(start, quint64(next - first) * characterSize)) {
                return false;
            }
            m_pieces.append({start, start + quint64(next - first) * characterSize, characterSize});
        }
        return true;
    }

    // Whether @p position falls between characters: in a piece of two-byte
    // characters, libwv stepping through the text never meets an odd one and
    // freed a formatting page twice looking for it.
    bool betweenCharacters(quint64 position) const
    {
        for (const Piece &piece : m_pieces) {
            if (position > piece.start && position < piece.end && (position - piece.start) % piece.characterSize != 0) {
                return false;
            }
        }
        return true;
    }

    /**
     * Whether the formatting page @p page is laid out within itself: its last byte
     * counts its n runs, which begin with n + 1 ascending positions in the main stream, then one
     * entry a run (a byte, or for paragraphs 13 bytes in Word 97 and 7 in Word 6
     * and 95) whose first byte, doubled, is where its properties lie in the page,
     * each a length and that many bytes (for paragraphs counted in words). libwv
     * takes all of it on trust: positions out of order made it read far beyond its
     * arrays.
     */
    bool pageIsConsistent(quint64 page, PageKind kind) const
    {
        if (page >= m_size / PageSize) {
            return false;
        }
        const quint64 start = page * PageSize;
        const quint64 end = start + PageSize - 1; // the run count
        const quint32 runs = m_main.u8(end);
        const quint32 entrySize = kind == PageKind::Characters ? 1 : (m_word97 ? 13 : 7);
        const quint64 entries = start + 4 * (quint64(runs) + 1);
        const quint64 entriesEnd = entries + quint64(runs) * entrySize;
        if (runs == 0 || entriesEnd > end) {
            return false;
        }
        const quint32 last = m_main.u32(start + 4 * quint64(runs));
        if (last > m_size || !betweenCharacters(last)) {
            return false;
        }
        for (quint32 i = 0; i < runs; ++i) {
            const quint32 position = m_main.u32(start + 4 * i);
            if (position >= m_main.u32(start + 4 * (i + 1)) || !betweenCharacters(position)) {
                return false;
            }
            const quint64 offset = 2 * quint64(m_main.u8(entries + quint64(i) * entrySize));
            if (offset != 0 && !propertiesInside(start + offset, entriesEnd, end, kind)) {
                return false;
            }
        }
        return true;
    }

    // Whether the runs of the page @p page, consistent, begin at @p first and end at
    // @p end, as the bin table naming it says: a page that runs on made libwv read
    // beyond its runs looking for the text's positions.
    bool pageSpans(quint64 page, quint32 first, quint32 end) const
    {
        const quint64 start = page * PageSize;
        const quint32 runs = m_main.u8(start + PageSize - 1);
        return m_main.u32(start) == first && m_main.u32(start + 4 * quint64(runs)) == end;
    }

private:
    // Whether the properties at @p at, a length and the bytes, lie between @p first and @p end.
    bool propertiesInside(quint64 at, quint64 first, quint64 end, PageKind kind) const
    {
        if (at < first || at >= end) {
            return false;
        }
        quint64 length = m_main.u8(at++);
        if (kind == PageKind::Paragraphs && length != 0) {
            length = 2 * length - 1;
        } else if (kind == PageKind::Paragraphs) {
            // A length of 0: the count of words is in the next byte.
            if (at >= end) {
                return false;
            }
            length = 2 * quint64(m_main.u8(at++));
        }
        return at + length <= end;
    }

    Extent m_main;
    quint64 m_size;
    bool m_word97;
    QVector<Piece> m_pieces;
};

/**
 * Whether the bin table at @p offset (@p length bytes of @p table) names one
 * formatting page at least, and every page it names is consistent: a list of
 * n + 1 ascending positions in the main stream, then n page numbers of 4 bytes
 * (2 in Word 6 and 95). Word 6 and 95 may list fewer pages than @p pages, the
 * count of pages libwv then takes in a row after the last one listed.
 */
bool pagesInside(const Extent &table, quint64 offset, quint64 length, PageKind kind, quint32 pages,
                 const Layout &layout)
{
    const quint64 entrySize = layout.word97() ? 4 : 2;
    const quint64 entries = length < 4 ? 0 : (length - 4) / (4 + entrySize);
    // libwv looks up every character's page here, and read before its list of none.
    if (entries == 0) {
        return false;
    }
    for (quint64 i = 0; i < entries; ++i) {
        const quint32 next = table.u32(offset + 4 * (i + 1));
        if (table.u32(offset + 4 * i) >= next || next > layout.size() || !layout.betweenCharacters(next)) {
            return false;
        }
    }
    quint64 last = 0;
    for (quint64 i = 0; i < entries; ++i) {
        const quint64 at = offset + 4 * (entries + 1) + i * entrySize;
        const quint64 page = layout.word97() ? table.u32(at) & 0x3fffff : table.u16(at);
        if (!layout.pageIsConsistent(page, kind)
            || !layout.pageSpans(page, table.u32(offset + 4 * i), table.u32(offset + 4 * (i + 1)))) {
            return false;
        }
        last = qMax(last, page);
    }
    for (quint64 page = last + 1; pages > entries && page <= last + (pages - entries); ++page) {
        if (!layout.pageIsConsistent(page, kind)) {
            return false;
        }
    }
    return true;
}

// Whether each section's properties, 12-byte descriptors after n + 1 positions, lie in @p main.
bool sectionsInside(const Extent &table, quint64 offset, quint64 length, const Extent &main)
{
    if (length < 4) {
        return length == 0;
    }
    const quint64 sections = (length - 4) / 16;
    for (quint64 i = 0; i < sections; ++i) {
        const quint32 properties = table.u32(offset + 4 * (sections + 1) + 12 * i + 2);
        if (properties == 0xffffffff) {
            continue;
        }
        if (!main.holds(properties, 2) || !main.holds(quint64(properties) + 2, main.u16(properties))) {
            return false;
        }
    }
    return true;
}

// A table of text positions: n + 1 of them, then n entries of a size of their own.
struct PositionTable {
    FibField offset;
    FibLength length;
    quint32 entrySize;
    bool word97Only; // laid out otherwise in Word 6 and 95
};
constexpr PositionTable PositionTables[] = {
    {&FIB::fcPlcfsed, &FIB::lcbPlcfsed, 12, false},        {&FIB::fcPlcfhdd, &FIB::lcbPlcfhdd, 0, false},
    {&FIB::fcPlcffndRef, &FIB::lcbPlcffndRef, 2, false},   {&FIB::fcPlcffndTxt, &FIB::lcbPlcffndTxt, 0, false},
    {&FIB::fcPlcffldMom, &FIB::lcbPlcffldMom, 2, false},   {&FIB::fcPlcffldHdr, &FIB::lcbPlcffldHdr, 2, false},
    {&FIB::fcPlcffldFtn, &FIB::lcbPlcffldFtn, 2, false},   {&FIB::fcPlcffldAtn, &FIB::lcbPlcffldAtn, 2, false},
    {&FIB::fcPlcfbkf, &FIB::lcbPlcfbkf, 4, false},         {&FIB::fcPlcfbkl, &FIB::lcbPlcfbkl, 0, false},
    {&FIB::fcPlcfandRef, &FIB::lcbPlcfandRef, 30, true},   {&FIB::fcPlcfandTxt, &FIB::lcbPlcfandTxt, 0, true},
    {&FIB::fcPlcfendRef, &FIB::lcbPlcfendRef, 2, true},    {&FIB::fcPlcfendTxt, &FIB::lcbPlcfendTxt, 0, true},
    {&FIB::fcPlcftxbxTxt, &FIB::lcbPlcftxbxTxt, 22, true}, {&FIB::fcPlcfhdrtxbxTxt, &FIB::lcbPlcfhdrtxbxTxt, 22, true},
    {&FIB::fcPlcspaMom, &FIB::lcbPlcspaMom, 26, true},
};

/**
 * Whether the positions of every table of text positions ascend and stay within
 * the document's text: a header's position a million characters beyond it made
 * libwv allocate memory by the gigabyte.
 */
bool positionsInside(const FIB &fib, bool word97, const Extent &table)
{
    // All the document's stories, each counted in characters.
    const qint64 characters = qint64(fib.ccpText) + qMax<S32>(fib.ccpFtn, 0) + qMax<S32>(fib.ccpHdr, 0)
        + qMax<S32>(fib.ccpMcr, 0) + qMax<S32>(fib.ccpAtn, 0) + qMax<S32>(fib.ccpEdn, 0) + qMax<S32>(fib.ccpTxbx, 0)
        + qMax<S32>(fib.ccpHdrTxbx, 0) + 1;
    for (const PositionTable &positions : PositionTables) {
        const quint32 length = fib.*positions.length;
        if (length == 0 || (positions.word97Only && !word97)) {
            continue;
        }
        const quint64 offset = quint32(fib.*positions.offset);
        const quint64 count = length < 4 ? 0 : (length - 4) / (4 + positions.entrySize) + 1;
        qint64 previous = 0;
        for (quint64 i = 0; i < count; ++i) {
            const qint64 position = table.u32(offset + 4 * i);
            if (position < previous || position > characters) {
                return false;
            }
            previous = position;
        }
    }
    return true;
}

/**
 * Whether the lists' tables hold the entries they count: the list formats a
 * 16-bit count and 28 bytes each, the overrides a 32-bit count and 16 bytes each.
 * libwv allocates what the count says: a length made the overrides' table read
 * from elsewhere, and memory allocated by the gigabyte.
 */
bool listsInside(const FIB &fib, const Extent &table)
{
    if (fib.lcbPlcfLst > 0
        && (fib.lcbPlcfLst < 2 || 2 + 28 * quint64(table.u16(quint32(fib.fcPlcfLst))) > fib.lcbPlcfLst)) {
        return false;
    }
    return fib.lcbPlfLfo == 0
        || (fib.lcbPlfLfo >= 4 && 4 + 16 * quint64(table.u32(quint32(fib.fcPlfLfo))) <= fib.lcbPlfLfo);
}

/**
 * Whether the style sheet holds the styles it counts, each based on a style that
 * is there, without a loop: a 16-bit length and the sheet's header (its count of
 * styles and the size of a style's fixed part among it), then each style as a
 * 16-bit length and its bytes, the style it is based on in the upper 12 bits of
 * its second word (0xfff for none). libwv builds each style from its base, and
 * with a fixed part of no size read styles of any length: it copied from null.
 */
bool stylesInside(const FIB &fib, const Extent &table)
{
    constexpr quint32 NoBase = 0xfff;
    const quint64 start = quint32(fib.fcStshf);
    const quint64 end = start + fib.lcbStshf;
    if (fib.lcbStshf < 6) {
        return false;
    }
    const quint64 headerSize = table.u16(start);
    const quint32 count = table.u16(start + 2);
    const quint64 fixedSize = table.u16(start + 4);
    if (headerSize < 4 || headerSize > fib.lcbStshf - 2 || fixedSize < 8) {
        return false;
    }
    QVector<quint32> bases(int(count), NoBase);
    QVector<bool> present(int(count), false);
    quint64 at = start + 2 + headerSize;
    for (quint32 i = 0; i < count; ++i) {
        if (at + 2 > end) {
            return false;
        }
        const quint64 size = table.u16(at);
        if (size > end - at - 2 || (size > 0 && size < fixedSize)) {
            return false;
        }
        if (size > 0) {
            present[int(i)] = true;
            bases[int(i)] = table.u16(at + 4) >> 4;
        }
        at += 2 + size;
    }
    for (quint32 i = 0; i < count; ++i) {
        quint32 steps = 0;
        for (quint32 base = present.at(int(i)) ? bases.at(int(i)) : NoBase; base != NoBase;
             base = bases.at(int(base))) {
            if (base >= count || !present.at(int(base)) || ++steps > count) {
                return false;
            }
        }
    }
    return true;
}

// Why libwv must not read the document's text, or nothing when it may.
QString layoutProblem(const FIB &fib, bool word97, const WordStreams &streams)
{
    static const QString Damaged = QStringLiteral("the document's text or its tables are cut off or damaged");
    Layout layout(streams.main, word97);
    const Extent &main = layout.main();
    const Extent table(streams.table);
    if (fib.fcMin > fib.fcMac || !main.holds(fib.fcMin, fib.fcMac - fib.fcMin) || !tablesInside(fib, table)) {
        return Damaged;
    }
    const quint32 chpPages = word97 ? 0 : quint32(qMax<S16>(fib.cpnBteChp_W6, 0));
    const quint32 papPages = word97 ? 0 : quint32(qMax<S16>(fib.cpnBtePap_W6, 0));
    if ((fib.lcbClx > 0 && !layout.readPieces(table, quint32(fib.fcClx), fib.lcbClx))
        || !pagesInside(table, quint32(fib.fcPlcfbteChpx), fib.lcbPlcfbteChpx, PageKind::Characters, chpPages, layout)
        || !pagesInside(table, quint32(fib.fcPlcfbtePapx), fib.lcbPlcfbtePapx, PageKind::Paragraphs, papPages, layout)
        || !sectionsInside(table, quint32(fib.fcPlcfsed), fib.lcbPlcfsed, main) || !positionsInside(fib, word97, table)
        || (word97 && !listsInside(fib, table)) || !stylesInside(fib, table)) {
        return Damaged;
    }
    return QString();
}

const char *tableStreamName(const FIB &fib, bool word97)
{
    if (!word97) {
        return "WordDocument";
    }
    return fib.fWhichTblStm ? "1Table" : "0Table";
}

// The part of libwv's set-up of a document that can fail, with the message to give.
QString openingProblem(int status, wvParseStruct *ps)
{
    if (status & 0x8000) {
        return QStringLiteral("the document is encrypted");
    }
    if (status != 0) {
        return QStringLiteral("not a Word document, or a damaged one");
    }
    const int version = wvQuerySupported(&ps->fib, nullptr) & 0x7fff;
    if (version != WORD8 && version != WORD7 && version != WORD6) {
        return QStringLiteral("a version of Word whose text is not read");
    }
    return QString();
}
}

bool libwvHasRun()
{
    return libwvRan;
}

void prepareWordText()
{
    static const bool initialized = [] {
        wvInit();
        return true;
    }();
    (void)initialized;
}

bool readWordText(const QByteArray &file, int limit, QString *text, QString *error)
{
    prepareWordText();
    text->clear();
    GsfPointer<GsfInput> input{
        gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()), file.size(), FALSE)};
    GError *gsfError = nullptr;
    GsfPointer<GsfInfile> storage{gsf_infile_msole_new(input.get(), &gsfError)};
    g_clear_error(&gsfError);
    WordStreams streams;
    // The smallest header libwv reads: Word 6's.
    if (!storage || !readWholeStream(storage.get(), "WordDocument", &streams.main) || streams.main.size() < cb6FIB) {
        *error = QStringLiteral("not a Word document, or a damaged one");
        return false;
    }
    wvParseStruct ps;
    QString problem;
    libwvRan = true;
    {
        const StandardOutputAside aside;
        problem = openingProblem(wvInitParser_gsf(&ps, input.get()), &ps);
    }
    const bool word97 = problem.isEmpty() && (wvQuerySupported(&ps.fib, nullptr) & 0x7fff) == WORD8;
    if (problem.isEmpty() && word97 && streams.main.size() < cbFIB) {
        problem = QStringLiteral("not a Word document, or a damaged one");
    }
    if (problem.isEmpty()
        && (!readWholeStream(storage.get(), tableStreamName(ps.fib, word97), &streams.table)
            || !(problem = layoutProblem(ps.fib, word97, streams)).isEmpty())) {
        if (problem.isEmpty()) {
            problem = QStringLiteral("the document's tables are missing (a damaged file)");
        }
    }
    if (!problem.isEmpty()) {
        wvOLEFree(&ps);
        *error = problem;
        return false;
    }
    TextCollector collector(limit, word97);
    ps.userData = &collector;
    wvSetCharHandler(&ps, onCharacter);
    wvSetSpecialCharHandler(&ps, onSpecialCharacter);
    wvSetElementHandler(&ps, onElement);
    wvSetDocumentHandler(&ps, onDocument);
    {
        const StandardOutputAside aside;
        wvText(&ps);
    }
    wvOLEFree(&ps);
    *text = collector.finish();
    return true;
}
}
