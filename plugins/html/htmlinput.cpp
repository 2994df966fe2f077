// What the HTML parser is handed: the page in UTF-8, cut before a tag whose
// attributes would cost the parser quadratic time.

#include "htmlinput.h"

#include "textdecoder.h"

#include <QRegularExpression>
#include <QString>

namespace Velmora
{
namespace
{
// The charset a page's head declares: <meta charset>, the http-equiv content
// type, or an XHTML page's XML declaration.
QByteArray declaredCharset(const QByteArray &head)
{
    // One per thread: a QRegularExpression takes a lock for every match.
    thread_local const QRegularExpression declaration(
        QStringLiteral("(?:charset\\s*=\\s*[\"']?|^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"'])([A-Za-z0-9_.:-]{1,40})"),
        QRegularExpression::CaseInsensitiveOption);
    return declaration.match(QString::fromLatin1(head)).captured(1).toLatin1();
}

TextDecoder decoderFor(const QByteArray &data)
{
    const QByteArray head = data.left(4096);
    if (!TextDecoder::hasByteOrderMark(head)) {
        const QByteArray charset = declaredCharset(head);
        if (!charset.isEmpty()) {
            TextDecoder declared = TextDecoder::forCharset(charset);
            if (declared.isValid()) {
                return declared;
            }
        }
    }
    return TextDecoder::forText(head);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The characters of element and attribute names, as libxml2's HTML parser reads them.
bool isNameCharacter(char c)
{
    return isLetter(c) || (c >= '0' && c <= '9') || c == ':' || c == '-' || c == '_' || c == '.';
}

bool isAttributeNameStart(char c)
{
    return isLetter(c) || c == '_' || c == ':' || c == '.';
}

// The parser reads at most this many characters as one name; the rest of a
// longer one it reads as further attributes.
constexpr qsizetype NameChunk = 100;

// Attributes the parser reads in a name of @p length characters beyond the first.
int extraNames(qsizetype length)
{
    return length > 0 ? int(qMin<qsizetype>((length - 1) / NameChunk, 1 << 24)) : 0;
}

// Reads the attributes of a start tag from @p at (just past its name) to its end
// the way the parser does, and returns their number (counting rather too many
// than too few). @p at ends on the tag's '>' (or the page's end: a quoted value
// without its closing quote runs to it), @p closed tells whether the tag ended
// with "/>".
int countAttributes(const QByteArray &page, qsizetype *at, bool *closed)
{
    const char *p = page.constData();
    const qsizetype size = page.size();
    qsizetype i = *at;
    int count = 0;
    const auto skipBlanks = [&] {
        while (i < size && isBlank(p[i])) {
            ++i;
        }
    };
    skipBlanks();
    while (i < size && p[i] != '>' && !(p[i] == '/' && i + 1 < size && p[i + 1] == '>')) {
        if (!isAttributeNameStart(p[i])) {
            // A bogus attribute: dropped up to the next blank or the tag's end.
            while (i < size && !isBlank(p[i]) && p[i] != '>' && !(p[i] == '/' && i + 1 < size && p[i + 1] == '>')) {
                ++i;
            }
            skipBlanks();
            continue;
        }
        const qsizetype nameStart = i;
        while (i < size && isNameCharacter(p[i])) {
            ++i;
        }
        count += 1 + extraNames(i - nameStart);
        skipBlanks();
        if (i < size && p[i] == '=') {
            ++i;
            skipBlanks();
            if (i < size && (p[i] == '"' || p[i] == '\'')) {
                const qsizetype close = page.indexOf(p[i], i + 1);
                i = close < 0 ? size : close + 1;
            } else {
                while (i < size && !isBlank(p[i]) && p[i] != '>') {
                    ++i;
                }
            }
        }
        skipBlanks();
    }
    *closed = i < size && p[i] == '/';
    *at = i;
    return count;
}

// Past the raw content of a script or style element that starts at @p at: the
// parser reads it as text up to "</" and the element's name, in any case.
qsizetype pastRawContent(const QByteArray &page, qsizetype at, const QByteArray &name)
{
    while ((at = page.indexOf("</", at)) >= 0) {
        if (qstrnicmp(page.constData() + at + 2, name.constData(), uint(name.size())) == 0) {
            return at;
        }
        at += 2;
    }
    return page.size();
}
}

QByteArray pageAsUtf8(const QByteArray &data)
{
    QString text = decoderFor(data).decode(data);
    if (text.startsWith(QChar(0xfeff))) {
        text.remove(0, 1);
    }
    text.remove(QChar(0));
    return text.toUtf8();
}

qsizetype crowdedTag(const QByteArray &utf8)
{
    qint64 comparisons = 0;
    qsizetype at = 0;
    while ((at = utf8.indexOf('<', at)) >= 0) {
        const qsizetype tag = at++;
        if (at >= utf8.size() || !isLetter(utf8.at(at))) {
            continue;
        }
        const qsizetype nameStart = at;
        while (at < utf8.size() && isNameCharacter(utf8.at(at))) {
            ++at;
        }
        const QByteArray name = utf8.mid(nameStart, at - nameStart).toLower();
        bool closed = false;
        const qint64 count = extraNames(at - nameStart) + countAttributes(utf8, &at, &closed);
        comparisons += count * (count - 1) / 2;
        if (comparisons > MaxAttributeComparisons) {
            return tag;
        }
        if (!closed && (name == "script" || name == "style")) {
            at = pastRawContent(utf8, at, name);
        }
    }
    return -1;
}
}
