// A gettext catalogue read in one pass over its bytes, the way gettext's own
// reader reads it, without that reader's process-wide state and its character
// set conversion of every message: only the counts and the header are wanted.

#include "poreader.h"

#include <QSet>

#include <cstring>

namespace Velmora
{
namespace
{
enum class Token {
    End,
    Comment,
    Previous,
    Domain,
    Msgctxt,
    Msgid,
    MsgidPlural,
    Msgstr,
    OpenBracket,
    CloseBracket,
    Number,
    String,
    Junk,
};

struct Lexeme {
    Token token = Token::End;
    bool obsolete = false;
    QByteArray text; // a string's value, a comment's line, a number's digits
};

// Character sets whose second byte of a character can be an ASCII quote or
// backslash: there such a byte belongs to the character, not to the syntax.
enum class Bytes { Single, DoubleByte, ShiftJis };

Bytes bytesOfCharset(const QByteArray &header)
{
    const QByteArray contentType = poHeaderField(header, "Content-Type").toUpper();
    const int at = contentType.indexOf("CHARSET=");
    if (at < 0) {
        return Bytes::Single;
    }
    QByteArray charset = contentType.mid(at + 8);
    const int end = charset.indexOf(';');
    charset = (end < 0 ? charset : charset.left(end)).trimmed();
    for (const char *name : {"BIG5", "BIG5-HKSCS", "GBK", "GB18030", "JOHAB"}) {
        if (charset == name) {
            return Bytes::DoubleByte;
        }
    }
    return charset == "SHIFT_JIS" || charset == "SJIS" ? Bytes::ShiftJis : Bytes::Single;
}

bool isLeadByte(Bytes bytes, unsigned char c)
{
    switch (bytes) {
    case Bytes::Single:
        return false;
    case Bytes::DoubleByte:
        return c >= 0x81 && c != 0xFF;
    case Bytes::ShiftJis:
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    }
    return false;
}

bool isKeywordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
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

// Splits the catalogue into tokens. A line starting "#~" holds the tokens of an
// obsolete entry; "#|" lines (the previous source text) are skipped whole.
class Lexer
{
public:
    Lexer(const QByteArray &data, int maxLineLength)
        : m_data(data.constData())
        , m_end(data.constData() + data.size())
        , m_maxLineLength(maxLineLength)
        , m_lineStart(m_data)
    {
    }

    Lexeme next(int *errors);
    bool lineTooLong() const
    {
        return m_lineTooLong;
    }
    void setBytes(Bytes bytes)
    {
        m_bytes = bytes;
    }

private:
    void newLine(const char *at);
    const char *lineEnd() const;
    QByteArray readString(int *errors);
    char escape(int *errors);
    void skipLine()
    {
        m_at = lineEnd();
    }

    const char *m_at = nullptr;
    const char *const m_data;
    const char *const m_end;
    const int m_maxLineLength;
    const char *m_lineStart;
    bool m_obsolete = false;
    bool m_lineTooLong = false;
    Bytes m_bytes = Bytes::Single;
};

void Lexer::newLine(const char *at)
{
    m_lineStart = at;
    m_obsolete = false;
    if (lineEnd() - at > m_maxLineLength) {
        m_lineTooLong = true;
    }
}

const char *Lexer::lineEnd() const
{
    if (m_at >= m_end) {
        return m_end;
    }
    const char *eol = static_cast<const char *>(std::memchr(m_at, '\n', size_t(m_end - m_at)));
    return eol ? eol : m_end;
}

char Lexer::escape(int *errors)
{
    const char c = m_at < m_end ? *m_at : '\0';
    // The letter after the backslash and the byte it stands for.
    static const char simpleEscapes[][2] = {{'n', '\n'}, {'t', '\t'},  {'b', '\b'}, {'r', '\r'},
                                            {'f', '\f'}, {'v', '\v'},  {'a', '\a'}, {'\\', '\\'},
                                            {'"', '"'},  {'\'', '\''}, {'?', '?'}};
    for (const auto &pair : simpleEscapes) {
        if (c == pair[0]) {
            ++m_at;
            return pair[1];
        }
    }
    if (c >= '0' && c <= '7') {
        int value = 0;
        for (int digits = 0; digits < 3 && m_at < m_end && *m_at >= '0' && *m_at <= '7'; ++digits) {
            value = value * 8 + (*m_at++ - '0');
        }
        return char(value);
    }
    if (c == 'x' && m_at + 1 < m_end && hexValue(m_at[1]) >= 0) {
        ++m_at;
        int value = 0;
        while (m_at < m_end && hexValue(*m_at) >= 0) {
            value = (value * 16 + hexValue(*m_at++)) & 0xFF;
        }
        return char(value);
    }
    ++*errors; // an unknown escape stands for a space
    return ' ';
}

// From just after the opening quote to the closing one; a string left open
// ends with its line (an error).
QByteArray Lexer::readString(int *errors)
{
    QByteArray value;
    while (m_at < m_end) {
        if (m_bytes == Bytes::Single) {
            // The bytes up to the next quote, backslash or line end, in one piece.
            const char *plain = m_at;
            while (plain < m_end && *plain != '"' && *plain != '\\' && *plain != '\n') {
                ++plain;
            }
            value.append(m_at, int(plain - m_at));
            m_at = plain;
            if (m_at == m_end) {
                break;
            }
        }
        const char c = *m_at;
        if (c == '"') {
            ++m_at;
            return value;
        }
        if (c == '\n') {
            break;
        }
        ++m_at;
        if (c == '\\') {
            value += escape(errors);
        } else if (isLeadByte(m_bytes, static_cast<unsigned char>(c)) && m_at < m_end && *m_at != '\n') {
            value += c;
            value += *m_at++;
        } else {
            value += c;
        }
    }
    ++*errors;
    return value;
}

Lexeme Lexer::next(int *errors)
{
    if (!m_at) {
        m_at = m_data;
        newLine(m_at);
    }
    while (m_at < m_end) {
        const char c = *m_at++;
        switch (c) {
        case '\n':
            newLine(m_at);
            continue;
        case ' ':
        case '\t':
        case '\r':
        case '\f':
        case '\v':
            continue;
        case '#':
            if (m_at < m_end && *m_at == '~') {
                ++m_at;
                m_obsolete = true;
                if (m_at < m_end && *m_at == '|') {
                    skipLine();
                    return {Token::Previous, true, {}};
                }
                continue;
            }
            if (m_at < m_end && *m_at == '|') {
                skipLine();
                return {Token::Previous, m_obsolete, {}};
            } else {
                // Only flag lines ("#,") are looked at again.
                const char *start = m_at;
                skipLine();
                return {Token::Comment, m_obsolete,
                        start < m_end && *start == ',' ? QByteArray(start, int(m_at - start)) : QByteArray()};
            }
        case '"':
            return {Token::String, m_obsolete, readString(errors)};
        case '[':
            return {Token::OpenBracket, m_obsolete, {}};
        case ']':
            return {Token::CloseBracket, m_obsolete, {}};
        default:
            break;
        }
        const char *start = m_at - 1;
        if (c >= '0' && c <= '9') {
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9') {
                ++m_at;
            }
            return {Token::Number, m_obsolete, QByteArray(start, int(m_at - start))};
        }
        if (!isKeywordChar(c)) {
            return {Token::Junk, m_obsolete, {}};
        }
        while (m_at < m_end && isKeywordChar(*m_at)) {
            ++m_at;
        }
        const QByteArray word = QByteArray::fromRawData(start, int(m_at - start));
        static const struct {
            const char *name;
            Token token;
        } keywords[] = {{"domain", Token::Domain},
                        {"msgctxt", Token::Msgctxt},
                        {"msgid", Token::Msgid},
                        {"msgid_plural", Token::MsgidPlural},
                        {"msgstr", Token::Msgstr}};
        for (const auto &keyword : keywords) {
            if (word == keyword.name) {
                return {keyword.token, m_obsolete, {}};
            }
        }
        ++*errors; // an unknown keyword
        return {Token::Junk, m_obsolete, {}};
    }
    return {Token::End, false, {}};
}

// The grammar: [msgctxt STRING...] msgid STRING... then msgstr STRING..., or
// msgid_plural STRING... and msgstr[N] STRING... forms. An entry with a syntax
// error is dropped; reading goes on at the next comment or keyword that can
// start something, as gettext's parser recovers.
class Parser
{
public:
    Parser(const QByteArray &data, const PoLimits &limits)
        : m_lexer(data, limits.lineLength)
        , m_limits(limits)
    {
        advance();
    }

    PoCatalogue read();

private:
    struct Entry {
        bool obsolete = false;
        bool hasContext = false;
        QByteArray context;
        QByteArray msgid;
        QByteArray firstTranslation;
    };

    void advance()
    {
        m_current = m_lexer.next(&m_result.errors);
        if (m_lexer.lineTooLong()) {
            fail(PoCatalogue::LineTooLong);
        }
    }
    void fail(PoCatalogue::Status status)
    {
        if (m_result.status == PoCatalogue::Read) {
            m_result.status = status;
        }
        m_current = {};
    }
    bool strings(QByteArray *value);
    bool pluralForms(QByteArray *first);
    void entry();
    void add(const Entry &entry);
    void syntaxError();

    Lexer m_lexer;
    const PoLimits m_limits;
    Lexeme m_current;
    PoCatalogue m_result;
    QByteArray m_domain = QByteArrayLiteral("messages");
    bool m_fuzzy = false;
    int m_entries = 0;
    QSet<QByteArray> m_seen;
};

// One or more strings, concatenated. False, with nothing taken, when there is none.
bool Parser::strings(QByteArray *value)
{
    if (m_current.token != Token::String) {
        return false;
    }
    int count = 0;
    while (m_current.token == Token::String) {
        if (++count > m_limits.continuations) {
            fail(PoCatalogue::TooManyContinuations);
            return false;
        }
        *value += m_current.text;
        advance();
    }
    return true;
}

// msgstr[N] forms; the first form's text into @p first. False on a syntax error.
// A form out of sequence is an error but no syntax error: the entry stays.
bool Parser::pluralForms(QByteArray *first)
{
    int forms = 0;
    while (m_current.token == Token::Msgstr) {
        advance();
        if (m_current.token != Token::OpenBracket) {
            return false;
        }
        advance();
        if (m_current.token != Token::Number) {
            return false;
        }
        if (m_current.text != QByteArray::number(forms)) {
            ++m_result.errors;
        }
        advance();
        if (m_current.token != Token::CloseBracket) {
            return false;
        }
        advance();
        QByteArray text;
        if (!strings(&text)) {
            return false;
        }
        if (++forms > m_limits.pluralForms) {
            fail(PoCatalogue::TooManyPluralForms);
            return false;
        }
        if (forms == 1) {
            *first = text;
        }
    }
    return forms > 0;
}

void Parser::syntaxError()
{
    ++m_result.errors;
    for (;;) {
        switch (m_current.token) {
        case Token::End:
        case Token::Comment:
        case Token::Previous:
        case Token::Domain:
        case Token::Msgctxt:
        case Token::Msgid:
            return;
        default:
            advance();
        }
    }
}

void Parser::entry()
{
    Entry entry;
    entry.obsolete = m_current.obsolete;
    if (m_current.token == Token::Msgctxt) {
        advance();
        entry.hasContext = true;
        if (!strings(&entry.context) || m_current.token != Token::Msgid) {
            return syntaxError();
        }
    }
    advance();
    if (!strings(&entry.msgid)) {
        return syntaxError();
    }
    switch (m_current.token) {
    case Token::Msgstr:
        advance();
        if (m_current.token == Token::OpenBracket) {
            // Plural forms without msgid_plural: the entry is dropped.
            ++m_result.errors;
            return syntaxError();
        }
        if (!strings(&entry.firstTranslation)) {
            return syntaxError();
        }
        return add(entry);
    case Token::MsgidPlural: {
        advance();
        QByteArray plural;
        if (!strings(&plural)) {
            return syntaxError();
        }
        if (m_current.token != Token::Msgstr) {
            ++m_result.errors; // no msgstr[N]: the entry is dropped
            return;
        }
        if (!pluralForms(&entry.firstTranslation)) {
            return syntaxError();
        }
        return add(entry);
    }
    default:
        ++m_result.errors; // no msgstr: the entry is dropped
        return;
    }
}

void Parser::add(const Entry &entry)
{
    const bool fuzzy = m_fuzzy;
    m_fuzzy = false;
    if (++m_entries > m_limits.entries) {
        return fail(PoCatalogue::TooManyEntries);
    }
    QByteArray key = m_domain;
    key += '\0';
    if (entry.hasContext) {
        key += entry.context;
        key += '\4';
    } else {
        key += '\5';
    }
    key += entry.msgid;
    if (m_seen.contains(key)) {
        ++m_result.errors; // a duplicate: the first definition stands
        return;
    }
    m_seen.insert(key);
    const bool header = !entry.hasContext && entry.msgid.isEmpty();
    if (header) {
        m_lexer.setBytes(bytesOfCharset(entry.firstTranslation));
        if (!entry.obsolete && m_domain == "messages" && !m_result.hasHeader) {
            m_result.hasHeader = true;
            m_result.header = entry.firstTranslation;
        }
    }
    if (entry.obsolete || header) {
        return;
    }
    ++m_result.total;
    if (entry.firstTranslation.isEmpty()) {
        return;
    }
    ++(fuzzy ? m_result.fuzzy : m_result.translated);
}

bool hasFuzzyFlag(const QByteArray &comment)
{
    // "#, fuzzy, c-format": the line after "#", flags between commas and blanks.
    if (!comment.startsWith(',')) {
        return false;
    }
    const QList<QByteArray> flags = comment.mid(1).simplified().replace(',', ' ').split(' ');
    return flags.contains(QByteArrayLiteral("fuzzy"));
}

PoCatalogue Parser::read()
{
    while (m_current.token != Token::End) {
        switch (m_current.token) {
        case Token::Comment:
            // Each flag line ("#,") states the flags anew: the last one counts.
            if (!m_current.text.isEmpty()) {
                m_fuzzy = hasFuzzyFlag(m_current.text);
            }
            advance();
            break;
        case Token::Previous:
            // The previous source text ("#|") belongs to the entry that follows.
            while (m_current.token == Token::Previous) {
                advance();
            }
            if (m_current.token != Token::Msgctxt && m_current.token != Token::Msgid) {
                syntaxError();
            }
            break;
        case Token::Domain:
            advance();
            if (m_current.token != Token::String) {
                syntaxError();
                break;
            }
            m_domain = m_current.text;
            advance();
            break;
        case Token::Msgctxt:
        case Token::Msgid:
            entry();
            break;
        default:
            syntaxError();
        }
    }
    if (m_result.status != PoCatalogue::Read) {
        PoCatalogue refused;
        refused.status = m_result.status;
        return refused;
    }
    return m_result;
}
}

PoCatalogue readPoCatalogue(const QByteArray &data, const PoLimits &limits)
{
    if (data.size() > limits.inputSize) {
        PoCatalogue refused;
        refused.status = PoCatalogue::TooLarge;
        return refused;
    }
    return Parser(data, limits).read();
}

QByteArray poHeaderField(const QByteArray &header, const char *name)
{
    const int nameLength = int(std::strlen(name));
    int line = 0;
    while (line < header.size()) {
        int end = header.indexOf('\n', line);
        end = end < 0 ? header.size() : end;
        if (end - line > nameLength && std::memcmp(header.constData() + line, name, size_t(nameLength)) == 0
            && header.at(line + nameLength) == ':') {
            int start = line + nameLength + 1;
            if (start < end && header.at(start) == ' ') {
                ++start;
            }
            return header.mid(start, end - start);
        }
        line = end + 1;
    }
    return QByteArray();
}
}
