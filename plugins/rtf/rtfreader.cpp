// RTF is read in one pass over the bytes: groups push and pop a small state
// (where their text goes, how many fallback characters follow a \u escape),
// control words change it. No maintained RTF library exists to do this for us.

#include "rtfreader.h"

#include <QVector>

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace Velmora
{
namespace
{
// Where the text of a group goes.
enum class Destination {
    Body,
    Skipped,
    Title,
    Subject,
    Author,
    Keywords,
    Comment,
    Company,
    Generator,
    Created, // the \creatim group: its numbers, no text
    Info, // the \info group: no text of its own, its destinations read
};

// Copied from the enclosing group when a group opens and dropped when it closes, so a change made
// inside a group ends with it. Thus in "{\title {\b A}B}" both letters reach the title.
struct GroupState {
    Destination destination = Destination::Body;
    int fallbackCount = 1; // \ucN: characters standing in for each \uN
};

// Destinations whose content is no text of the document.
bool isSkippedDestination(const QByteArray &word)
{
    static const char *const skipped[] = {
        "fonttbl",
        "colortbl",
        "stylesheet",
        "listtable",
        "listoverridetable",
        "revtbl",
        "rsidtbl",
        "pict",
        "object",
        "objdata",
        "fldinst",
        "themedata",
        "colorschememapping",
        "datastore",
        "latentstyles",
        "xmlnstbl",
        "filetbl",
        "header",
        "footer",
        "headerl",
        "headerr",
        "headerf",
        "footerl",
        "footerr",
        "footerf",
        "pgdsctbl",
        "shpinst",
        "nonshppict",
        "bkmkstart",
        "bkmkend",
        "operator",
        "mmathPr",
        "wgrffmtfilter",
        "pnseclvl",
        "private",
        "defchp",
        "defpap",
        "listpicture",
        "pntext",
        "listtext",
    };
    for (const char *name : skipped) {
        if (word == name) {
            return true;
        }
    }
    return false;
}

// Maps a group's opening word to the value it fills, with Body meaning that the word names none.
// It is asked for groups outside \info too, which is how "{\*\generator ...}" is found there.
Destination infoDestination(const QByteArray &word)
{
    if (word == "title") {
        return Destination::Title;
    }
    if (word == "subject") {
        return Destination::Subject;
    }
    if (word == "author") {
        return Destination::Author;
    }
    if (word == "keywords") {
        return Destination::Keywords;
    }
    if (word == "doccomm") {
        return Destination::Comment;
    }
    if (word == "company") {
        return Destination::Company;
    }
    if (word == "generator") {
        return Destination::Generator;
    }
    if (word == "creatim") {
        return Destination::Created;
    }
    return Destination::Body;
}

// Bytes of the document's ANSI code page, decoded through iconv.
class CodePageDecoder
{
public:
    ~CodePageDecoder()
    {
        close();
    }

    // Replaces the converter. A code page iconv does not know, such as one from a nonsensical
    // \ansicpg value, falls back to CP1252; if that fails too, m_iconv stays at -1 and decode()
    // reads the bytes as Latin-1.
    void setCodePage(int codePage)
    {
        close();
        const QByteArray name = "CP" + QByteArray::number(codePage);
        m_iconv = iconv_open("UTF-16LE", name.constData());
        if (m_iconv == iconv_t(-1)) {
            m_iconv = iconv_open("UTF-16LE", "CP1252");
        }
    }

    // Decodes one whole run of bytes, since characters of multi-byte code pages need their bytes
    // together. Without an earlier setCodePage() the run is read as CP1252.
    QString decode(const QByteArray &bytes)
    {
        if (m_iconv == iconv_t(-1)) {
            setCodePage(1252);
        }
        if (m_iconv == iconv_t(-1)) {
            return QString::fromLatin1(bytes);
        }
        QString result;
        // Four output bytes for each input byte hold two UTF-16 units. Should the buffer still
        // fill up, iconv reports E2BIG with the input pointer advanced, and the next turn of the
        // loop goes on from there.
        std::vector<char> out(size_t(bytes.size()) * 4 + 8);
        char *in = const_cast<char *>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        while (inLeft > 0) {
            char *outPointer = out.data();
            size_t outLeft = out.size();
            const size_t done = iconv(m_iconv, &in, &inLeft, &outPointer, &outLeft);
            result +=
                QString::fromUtf16(reinterpret_cast<const char16_t *>(out.data()), int((out.size() - outLeft) / 2));
            // Other failures leave the input pointer at an invalid byte or at a sequence cut short
            // by the end of the run. One U+FFFD is written and one byte passed over, so the loop
            // makes progress and ends.
            if (done == size_t(-1) && errno != E2BIG) {
                // A byte the code page lacks stands for itself.
                result += QChar(0xfffd);
                ++in;
                --inLeft;
            }
        }
        // Puts the converter back into its initial state, so nothing of this run affects the next.
        iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
        return result;
    }

private:
    void close()
    {
        if (m_iconv != iconv_t(-1)) {
            iconv_close(m_iconv);
            m_iconv = iconv_t(-1);
        }
    }

    iconv_t m_iconv = iconv_t(-1);
};

// Holds the state of one pass over the data. read() sends braces to openGroup() and closeGroup(),
// backslashes to control() and the rest to character(); decoded text leaves through append().
// Bytes that need the code page wait in m_bytes, which must be flushed before other text is
// appended or the group changes, or the text would end up out of order or in the wrong
// destination.
class Reader
{
public:
    Reader(const QByteArray &data, const RtfLimits &limits)
        : m_data(data)
        , m_limits(limits)
    {
    }

    RtfDocument read()
    {
        int start = 0;
        while (start < m_data.size() && QChar::isSpace(uchar(m_data.at(start)))) {
            ++start;
        }
        if (!m_data.mid(start, 5).startsWith("{\\rtf")) {
            return m_document;
        }
        m_document.status = RtfDocument::Read;
        // Starting on the brace itself lets openGroup() push the first state; without one,
        // skipping() would drop all text.
        m_position = start;
        while (m_position < m_data.size()) {
            const char c = m_data.at(m_position++);
            if (c == '{') {
                openGroup();
            } else if (c == '}') {
                closeGroup();
            } else if (c == '\\') {
                control();
            } else if (c != '\r' && c != '\n') {
                character(c);
            }
        }
        // Data that ends inside a group, as a file cut at a size limit does, still yields its last
        // bytes and the values read so far.
        flushBytes();
        finishCreated();
        m_document.text = m_text.trimmed();
        return m_document;
    }

private:
    GroupState &state()
    {
        return m_states.last();
    }

    void openGroup()
    {
        // The waiting bytes belong to the enclosing group, so they are written before the state
        // changes.
        flushBytes();
        m_newDestination = true;
        // Past the limit only a counter grows. With a depth of 512, the 513th nested group makes
        // m_overflow 1 and its closing brace brings it back to 0, so later braces still match the
        // right state.
        if (m_states.size() >= m_limits.depth || m_overflow > 0) {
            ++m_overflow;
            return;
        }
        m_states.append(m_states.isEmpty() ? GroupState() : state());
    }

    void closeGroup()
    {
        flushBytes();
        m_newDestination = false;
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (!m_states.isEmpty()) {
            m_states.removeLast();
        }
    }

    // True where text is dropped, which includes anything after the outermost group closed.
    // Created and Info are listed for their text alone: controlWord() still reads their numbers,
    // and groups nested in them can choose a destination of their own.
    bool skipping() const
    {
        if (m_overflow > 0 || m_states.isEmpty()) {
            return true;
        }
        const Destination destination = m_states.last().destination;
        return destination == Destination::Skipped || destination == Destination::Created
            || destination == Destination::Info;
    }

    void character(char c)
    {
        m_newDestination = false;
        if (m_fallbackLeft > 0) {
            --m_fallbackLeft;
            return;
        }
        if (skipping()) {
            return;
        }
        if (uchar(c) >= 0x80) {
            m_bytes.append(c);
            return;
        }
        flushBytes();
        append(QString(QLatin1Char(c)));
    }

    QString *target()
    {
        switch (m_states.last().destination) {
        case Destination::Body:
            return &m_text;
        case Destination::Title:
            return &m_document.title;
        case Destination::Subject:
            return &m_document.subject;
        case Destination::Author:
            return &m_document.author;
        case Destination::Keywords:
            return &m_document.keywords;
        case Destination::Comment:
            return &m_document.comment;
        case Destination::Company:
            return &m_document.company;
        case Destination::Generator:
            return &m_document.generator;
        case Destination::Skipped:
        case Destination::Created:
        case Destination::Info:
            break;
        }
        return nullptr;
    }

    void append(const QString &text)
    {
        if (skipping()) {
            return;
        }
        QString *into = target();
        if (!into) {
            return;
        }
        // Text beyond the limit is cut, not refused: with a limit of 10 and 8 characters stored, a
        // piece of 5 adds its first 2. A limit of 0 keeps nothing.
        const int limit = into == &m_text ? m_limits.textSize : m_limits.valueSize;
        if (into->size() < limit) {
            into->append(text.left(limit - into->size()));
        }
    }

    void flushBytes()
    {
        if (!m_bytes.isEmpty()) {
            const QByteArray bytes = m_bytes;
            m_bytes.clear();
            append(m_decoder.decode(bytes));
        }
    }

    // The letters of a control word (at most 32) and its numeric parameter (at
    // most 10 digits; longer ones are read and ignored), then the space ending it.
    void control()
    {
        if (m_position >= m_data.size()) {
            return;
        }
        const char first = m_data.at(m_position);
        if (!isLetter(first)) {
            ++m_position;
            symbol(first);
            return;
        }
        const int start = m_position;
        while (m_position < m_data.size() && isLetter(m_data.at(m_position)) && m_position - start < 32) {
            ++m_position;
        }
        const QByteArray word = m_data.mid(start, m_position - start);
        while (m_position < m_data.size() && isLetter(m_data.at(m_position))) {
            ++m_position;
        }
        bool hasParameter = false;
        bool negative = false;
        qint64 parameter = 0;
        if (m_position < m_data.size() && m_data.at(m_position) == '-') {
            negative = true;
            ++m_position;
        }
        int digits = 0;
        while (m_position < m_data.size() && isDigit(m_data.at(m_position))) {
            if (digits++ < 10) {
                parameter = parameter * 10 + (m_data.at(m_position) - '0');
            }
            hasParameter = true;
            ++m_position;
        }
        if (m_position < m_data.size() && m_data.at(m_position) == ' ') {
            ++m_position;
        }
        const qint64 value = negative ? -parameter : parameter;
        controlWord(word, hasParameter, int(qBound(qint64(-2147483647), value, qint64(2147483647))));
    }

    static bool isLetter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    static bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    static int hexValue(char c)
    {
        if (isDigit(c)) {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    void symbol(char c)
    {
        const bool startsDestination = m_newDestination;
        m_newDestination = false;
        switch (c) {
        case '\'': {
            // Two hex digits give one byte: for "\'e9" high is 14 and low is 9, so 14 * 16 + 9 =
            // 233. The byte is queued even when below 0x80, because it may be the second half of a
            // multi-byte character.
            const int high = m_position < m_data.size() ? hexValue(m_data.at(m_position)) : -1;
            const int low = m_position + 1 < m_data.size() ? hexValue(m_data.at(m_position + 1)) : -1;
            if (high < 0 || low < 0) {
                // A broken escape: its hex digit is no text either.
                m_position += high < 0 ? 0 : 1;
                return;
            }
            m_position += 2;
            if (m_fallbackLeft > 0) {
                --m_fallbackLeft;
            } else if (!skipping()) {
                m_bytes.append(char(high * 16 + low));
            }
            return;
        }
        case '*':
            // An ignorable destination: skipped unless it is one we read.
            m_ignorable = startsDestination;
            // Keeping the flag lets the word after "\*" still count as the group's first.
            m_newDestination = startsDestination;
            return;
        case '~':
            textControl(QString(QChar(0xa0)));
            return;
        case '_':
            textControl(QString(QChar(0x2011)));
            return;
        case '-':
            return;
        case '\n':
        case '\r':
            paragraph();
            return;
        default:
            // \\, \{, \} and anything else escaped stand for themselves.
            character(c);
        }
    }

    // Writes a character that the document spells as a control. The fallback test serves the calls
    // from symbol(), as controlWord() has done its own before calling.
    void textControl(const QString &text)
    {
        if (m_fallbackLeft > 0) {
            --m_fallbackLeft;
            return;
        }
        flushBytes();
        append(text);
    }

    // Adds a newline to the body only; a break within a title or another value adds nothing.
    // skipping() is asked first because it also covers an empty m_states, where last() is not
    // allowed.
    void paragraph()
    {
        flushBytes();
        if (!skipping() && m_states.last().destination == Destination::Body) {
            append(QStringLiteral("\n"));
        }
    }

    // Acts on one complete control word. Words with no case here, such as font changes, pass
    // without flushing m_bytes, so a multi-byte character whose bytes they separate still decodes
    // whole.
    void controlWord(const QByteArray &word, bool hasParameter, int parameter)
    {
        const bool startsDestination = m_newDestination;
        const bool ignorable = m_ignorable;
        m_newDestination = false;
        m_ignorable = false;
        if (m_overflow > 0 || m_states.isEmpty()) {
            return;
        }
        // Only the first word of a group can name its destination. When it names none it must
        // still be handled below, as in "{\nofpages3}", whose opening word carries the value
        // itself.
        if (startsDestination) {
            if (destination(word, ignorable)) {
                return;
            }
        }
        if (m_fallbackLeft > 0) {
            // A control word in the fallback of \uN counts as one character.
            --m_fallbackLeft;
            return;
        }
        if (word == "u" && hasParameter) {
            unicode(parameter);
        } else if (word == "uc" && hasParameter) {
            state().fallbackCount = qBound(0, parameter, 16);
        } else if (word == "ansicpg" && hasParameter) {
            m_decoder.setCodePage(parameter);
        } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            paragraph();
        } else if (word == "tab" || word == "cell") {
            textControl(QStringLiteral("\t"));
        } else if (word == "bin" && hasParameter) {
            // Binary data of the given length, which is no text.
            m_position += int(qBound(qint64(0), qint64(parameter), qint64(m_data.size() - m_position)));
        } else if (word == "emdash") {
            textControl(QString(QChar(0x2014)));
        } else if (word == "endash") {
            textControl(QString(QChar(0x2013)));
        } else if (word == "lquote") {
            textControl(QString(QChar(0x2018)));
        } else if (word == "rquote") {
            textControl(QString(QChar(0x2019)));
        } else if (word == "ldblquote") {
            textControl(QString(QChar(0x201c)));
        } else if (word == "rdblquote") {
            textControl(QString(QChar(0x201d)));
        } else if (word == "bullet") {
            textControl(QString(QChar(0x2022)));
        } else if (state().destination == Destination::Created && hasParameter) {
            createdField(word, parameter);
        } else if (word == "nofpages" && hasParameter) {
            m_document.pages = qMax(0, parameter);
        } else if (word == "nofwords" && hasParameter) {
            m_document.words = qMax(0, parameter);
        }
    }

    // Sets the destination of the group @p word opens; false when it is no destination.
    bool destination(const QByteArray &word, bool ignorable)
    {
        // Nothing inside a skipped group is read, whatever it is.
        const bool inSkipped = state().destination == Destination::Skipped;
        const Destination info = word == "info" ? Destination::Info : infoDestination(word);
        if (info != Destination::Body) {
            flushBytes();
            state().destination = inSkipped ? Destination::Skipped : info;
            return true;
        }
        // After "\*" an unknown word skips the group; without it the group keeps the inherited
        // destination and its text is read.
        if (ignorable || isSkippedDestination(word)) {
            flushBytes();
            state().destination = Destination::Skipped;
            return true;
        }
        return false;
    }

    // The parameter is one UTF-16 unit, often written as a signed 16-bit number. -10179 becomes
    // 55357 (0xd83d), a high surrogate that is held back, and -8704 becomes 56832 (0xde00), its
    // low half; together they append U+1F600. A low surrogate with no high one held is dropped.
    void unicode(int parameter)
    {
        if (parameter < -32768 || parameter > 65535) {
            m_fallbackLeft = state().fallbackCount;
            return;
        }
        const char16_t unit = char16_t(parameter < 0 ? parameter + 65536 : parameter);
        flushBytes();
        if (QChar::isHighSurrogate(unit)) {
            m_highSurrogate = unit;
        } else if (QChar::isLowSurrogate(unit) && m_highSurrogate) {
            const QChar pair[2] = {QChar(m_highSurrogate), QChar(unit)};
            append(QString(pair, 2));
            m_highSurrogate = 0;
        } else if (!QChar::isSurrogate(unit)) {
            append(QString(QChar(unit)));
        }
        m_fallbackLeft = state().fallbackCount;
    }

    void createdField(const QByteArray &word, int value)
    {
        if (word == "yr") {
            m_created[0] = value;
        } else if (word == "mo") {
            m_created[1] = value;
        } else if (word == "dy") {
            m_created[2] = value;
        } else if (word == "hr") {
            m_created[3] = value;
        } else if (word == "min") {
            m_created[4] = value;
        } else if (word == "sec") {
            m_created[5] = value;
        }
    }

    // RTF records local clock time, without a zone.
    void finishCreated()
    {
        // Fields never set stay 0: without a month or day the date is invalid and created stays
        // unset, while a missing hour, minute or second reads as zero. Thus yr2021, mo3, dy4, hr5
        // and min6 give 05:06:00 on 4 March 2021.
        const QDate date(m_created[0], m_created[1], m_created[2]);
        const QTime time(m_created[3], m_created[4], m_created[5]);
        if (date.isValid() && time.isValid()) {
            m_document.created = QDateTime(date, time, Qt::LocalTime);
        }
    }

    // A reference, so the data must outlive the Reader, as it does in readRtf().
    const QByteArray &m_data;
    const RtfLimits m_limits;
    RtfDocument m_document;
    QString m_text;
    QVector<GroupState> m_states;
    int m_overflow = 0; // groups opened past the depth limit
    int m_position = 0;
    int m_fallbackLeft = 0;
    // First half of a surrogate pair, waiting for the second; 0 when none is held.
    char16_t m_highSurrogate = 0;
    bool m_newDestination = false;
    bool m_ignorable = false;
    QByteArray m_bytes; // \'hh bytes not yet decoded
    CodePageDecoder m_decoder;
    int m_created[6] = {0, 0, 0, 0, 0, 0};
};
}

RtfDocument readRtf(const QByteArray &data, const RtfLimits &limits)
{
    return Reader(data, limits).read();
}
}
