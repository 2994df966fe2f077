#ifndef VELMORA_TEXTDECODER_H
#define VELMORA_TEXTDECODER_H

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace Velmora
{
/**
 * Turns the bytes of a text into a QString piece by piece in one encoding: a
 * sequence cut at the end of one piece is completed by the next. Qt 5 does this
 * with QTextCodec, Qt 6 with QStringDecoder; the plug-ins see one interface.
 */
class TextDecoder
{
public:
    /**
     * The decoder for a text that begins with @p head: the encoding of its
     * byte-order mark (UTF-8, UTF-16 or UTF-32); without one UTF-8 when @p head
     * is valid UTF-8 (a sequence cut at its end is fine), else Latin-1.
     */
    static TextDecoder forText(const QByteArray &head);
    /// Whether @p head begins with a byte-order mark of UTF-8, UTF-16 or UTF-32.
    static bool hasByteOrderMark(const QByteArray &head);
    /// The decoder of a charset named as MIME names it ("ISO-8859-2"); invalid when unknown.
    static TextDecoder forCharset(const QByteArray &name);

    TextDecoder(TextDecoder &&other) noexcept;
    TextDecoder &operator=(TextDecoder &&other) noexcept;
    ~TextDecoder();

    bool isValid() const;

    struct Private; // the decoder of the Qt in use
    /// The text of the next @p size bytes; an invalid decoder gives an empty text.
    QString decode(const char *data, qsizetype size);
    QString decode(const QByteArray &bytes);

private:
    explicit TextDecoder(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

/**
 * @p bytes as UTF-8 when they are valid UTF-8 (a sequence cut at their end is
 * dropped), else as Latin-1: the rule for fields that tools fill with UTF-8
 * although older writers used Latin-1.
 */
QString utf8OrLatin1(const QByteArray &bytes);

/**
 * @p bytes as text in the charset @p charset ("UTF-8", "UTF-16LE"...), a byte-order
 * mark among them kept as a character; nothing when they are not complete, valid
 * text in it or the charset is unknown.
 */
std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *charset);

/**
 * Whether @p block, the first bytes of a file without a byte-order mark, are no
 * text: text in any 8-bit encoding holds no NUL byte and few control characters
 * besides the blanks (and the escape of coloured output).
 */
bool looksBinary(const QByteArray &block);

/// @p text in the charset @p charset, without a byte-order mark; empty for an unknown charset.
QByteArray encodeText(const QString &text, const char *charset);
}

#endif
