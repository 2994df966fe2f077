#include "textdecoder.h"

#include <cstring>

#if QT_VERSION_MAJOR >= 6
#include <QStringDecoder>
#include <QStringEncoder>
#else
#include <QHash>
#include <QTextCodec>
#include <QTextDecoder>
#endif

namespace Velmora
{
#if QT_VERSION_MAJOR >= 6
struct TextDecoder::Private {
    QStringDecoder decoder;
};

namespace
{
// Whether @p bytes hold no invalid UTF-8; an incomplete sequence at their end is not an error yet.
bool isUtf8Prefix(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    // decode() is lazy: the text must be made for the decoder to run.
    const QString text = utf8.decode(bytes);
    Q_UNUSED(text);
    return !utf8.hasError();
}

std::unique_ptr<TextDecoder::Private> makePrivate(QStringConverter::Encoding encoding)
{
    return std::unique_ptr<TextDecoder::Private>(new TextDecoder::Private{QStringDecoder(encoding)});
}
}

bool TextDecoder::hasByteOrderMark(const QByteArray &head)
{
    return QStringConverter::encodingForData(head).has_value();
}

TextDecoder TextDecoder::forText(const QByteArray &head)
{
    if (const auto byMark = QStringConverter::encodingForData(head)) {
        return TextDecoder(makePrivate(*byMark));
    }
    return TextDecoder(makePrivate(isUtf8Prefix(head) ? QStringConverter::Utf8 : QStringConverter::Latin1));
}

TextDecoder TextDecoder::forCharset(const QByteArray &name)
{
    return TextDecoder(std::unique_ptr<Private>(new Private{QStringDecoder(name.constData())}));
}

bool TextDecoder::isValid() const
{
    return d->decoder.isValid();
}

QString TextDecoder::decode(const char *data, qsizetype size)
{
    return isValid() ? QString(d->decoder.decode(QByteArrayView(data, size))) : QString();
}

std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *charset)
{
    // Stateless: a sequence cut at the end is an error too.
    QStringDecoder decoder(charset, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? std::nullopt : std::optional<QString>(text);
}

QByteArray encodeText(const QString &text, const char *charset)
{
    QStringEncoder encoder(charset);
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : QByteArray();
}
#else
struct TextDecoder::Private {
    std::unique_ptr<QTextDecoder> decoder; // null for an unknown charset
};

namespace
{
// Every codec lookup of Qt 5 takes its process-wide codec lock, which extraction
// jobs queued on: UTF-8 and Latin-1 are looked up once.
QTextCodec *utf8Codec()
{
    static QTextCodec *const codec = QTextCodec::codecForMib(106);
    return codec;
}

QTextCodec *latin1Codec()
{
    static QTextCodec *const codec = QTextCodec::codecForMib(4);
    return codec;
}

// Qt's codec for @p name, remembered by each thread (see utf8Codec()). Null for a
// name Qt does not know.
QTextCodec *codecNamed(const QByteArray &name)
{
    thread_local QHash<QByteArray, QTextCodec *> known;
    const auto found = known.constFind(name);
    if (found != known.constEnd()) {
        return *found;
    }
    QTextCodec *codec = QTextCodec::codecForName(name);
    if (known.size() < 64) { // files name a handful of charsets, hostile ones more
        known.insert(name, codec);
    }
    return codec;
}

// Whether @p bytes hold no invalid UTF-8; an incomplete sequence at their end is not an error yet.
bool isUtf8Prefix(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    utf8Codec()->toUnicode(bytes.constData(), int(bytes.size()), &state);
    return state.invalidChars == 0;
}

std::unique_ptr<TextDecoder::Private> makePrivate(QTextCodec *codec)
{
    return std::unique_ptr<TextDecoder::Private>(
        new TextDecoder::Private{std::unique_ptr<QTextDecoder>(codec ? codec->makeDecoder() : nullptr)});
}
}

bool TextDecoder::hasByteOrderMark(const QByteArray &head)
{
    return QTextCodec::codecForUtfText(head, nullptr) != nullptr;
}

TextDecoder TextDecoder::forText(const QByteArray &head)
{
    if (QTextCodec *byMark = QTextCodec::codecForUtfText(head, nullptr)) {
        return TextDecoder(makePrivate(byMark));
    }
    return TextDecoder(makePrivate(isUtf8Prefix(head) ? utf8Codec() : latin1Codec()));
}

TextDecoder TextDecoder::forCharset(const QByteArray &name)
{
    return TextDecoder(makePrivate(codecNamed(name)));
}

bool TextDecoder::isValid() const
{
    return d->decoder != nullptr;
}

QString TextDecoder::decode(const char *data, qsizetype size)
{
    return isValid() ? d->decoder->toUnicode(data, int(size)) : QString();
}

std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *charset)
{
    QTextCodec *codec = codecNamed(charset);
    if (!codec) {
        return std::nullopt;
    }
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = codec->toUnicode(bytes.constData(), int(bytes.size()), &state);
    return state.invalidChars == 0 && state.remainingChars == 0 ? std::optional<QString>(text) : std::nullopt;
}

QByteArray encodeText(const QString &text, const char *charset)
{
    QTextCodec *codec = codecNamed(charset);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec ? codec->fromUnicode(text.constData(), int(text.size()), &state) : QByteArray();
}
#endif

TextDecoder::TextDecoder(std::unique_ptr<Private> dd)
    : d(std::move(dd))
{
}

TextDecoder::TextDecoder(TextDecoder &&other) noexcept = default;
TextDecoder &TextDecoder::operator=(TextDecoder &&other) noexcept = default;
TextDecoder::~TextDecoder() = default;

QString TextDecoder::decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size());
}

QString utf8OrLatin1(const QByteArray &bytes)
{
    return isUtf8Prefix(bytes) ? TextDecoder::forCharset("UTF-8").decode(bytes) : QString::fromLatin1(bytes);
}

bool looksBinary(const QByteArray &block)
{
    int controls = 0;
    for (const char c : block) {
        const uchar byte = uchar(c);
        if (byte == 0) {
            return true;
        }
        if (byte < 0x20 && !strchr("\t\n\v\f\r\x1b", c)) {
            ++controls;
        }
    }
    return controls * 32 > block.size();
}
}
