/*
 * Walks PNG chunks and JPEG segments by their length fields, so picture data is skipped by seeking
 * instead of being read. PNG text goes through a decoder for its chunk type, and the compressed
 * forms share one bounded zlib routine. Both walks stop after MaxChunks steps, and a broken PNG
 * keeps the texts gathered so far. The functions share no state; each opens its own file.
 */
#include "containertext_p.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

namespace Velmora
{
namespace ImageMetadataReading
{
namespace
{
// Enough for every honest file; a hostile one cannot make the walks longer.
constexpr int MaxChunks = 4096;
constexpr qint64 MaxTextChunk = 64 * 1024;

// iTXt: keyword NUL, compression flag, method, language NUL, translated keyword NUL, UTF-8 text.
QString internationalText(const QByteArray &afterKeyword)
{
    if (afterKeyword.size() < 2) {
        return QString();
    }
    // The search starts at 2 because the flag and method bytes may be zero themselves. For 00 00
    // 00 00 "Hi", language is 2, translated is 3 and the text starts at 4.
    const int language = afterKeyword.indexOf('\0', 2);
    const int translated = language < 0 ? -1 : afterKeyword.indexOf('\0', language + 1);
    if (translated < 0) {
        return QString();
    }
    QByteArray text = afterKeyword.mid(translated + 1);
    // Input and output may be the same array, since inflateBounded assigns its result only after
    // the stream is finished.
    if (afterKeyword.at(0) != 0 && !inflateBounded(text, MaxTextChunk, &text)) {
        return QString();
    }
    return QString::fromUtf8(text);
}

// zTXt: keyword NUL, method, then Latin-1 text compressed.
QString compressedText(const QByteArray &afterKeyword)
{
    QByteArray text;
    return inflateBounded(afterKeyword.mid(1), MaxTextChunk, &text) ? QString::fromLatin1(text) : QString();
}
}

bool inflateBounded(const QByteArray &compressed, qint64 limit, QByteArray *inflated)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = qint64(sizeof buffer) - stream.avail_out;
        // Checked before appending, so out never exceeds the limit: at 65536, four full buffers
        // fit and one more byte fails. The break still reaches inflateEnd, which frees zlib's
        // state.
        if (out.size() + produced > limit) {
            status = Z_BUF_ERROR;
            break;
        }
        out.append(buffer, int(produced));
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            break; // the data ends before the stream does
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return false;
    }
    *inflated = out;
    return true;
}

QHash<QString, QString> readPngText(const QString &path)
{
    QHash<QString, QString> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8)) {
        return texts;
    }
    for (int n = 0; n < MaxChunks; ++n) {
        const QByteArray header = file.read(8);
        if (header.size() != 8) {
            break;
        }
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        const QByteArray type = header.mid(4);
        if (type == "IEND") {
            break;
        }
        const bool text = type == "tEXt" || type == "iTXt" || type == "zTXt";
        // A longer text chunk takes the seek branch below and the walk goes on.
        if (text && length <= quint32(MaxTextChunk)) {
            const QByteArray data = file.read(length);
            const int nul = data.indexOf('\0');
            // Covers a short read, a missing NUL (-1) and an empty keyword (0).
            if (data.size() != int(length) || nul <= 0) {
                break;
            }
            const QString keyword = QString::fromLatin1(data.left(nul));
            const QString value = type == "tEXt" ? QString::fromLatin1(data.mid(nul + 1))
                : type == "zTXt"                 ? compressedText(data.mid(nul + 1))
                                                 : internationalText(data.mid(nul + 1));
            // A blank value does not claim its keyword, so a later chunk can still supply it.
            if (!texts.contains(keyword) && !value.trimmed().isEmpty()) {
                texts.insert(keyword, value.trimmed());
            }
            file.seek(file.pos() + 4); // CRC
        } else if (!file.seek(file.pos() + qint64(length) + 4)) {
            break;
        }
    }
    return texts;
}

bool readJpegFrameSize(const QString &path, int *width, int *height)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(2) != QByteArray("\xff\xd8", 2)) {
        return false;
    }
    for (int n = 0; n < MaxChunks; ++n) {
        const QByteArray marker = file.read(4);
        if (marker.size() != 4 || uchar(marker.at(0)) != 0xff) {
            return false;
        }
        const uchar code = uchar(marker.at(1));
        const quint16 length = qFromBigEndian<quint16>(marker.constData() + 2);
        // Start of frame: every SOFn but DHT (C4), JPG (C8) and DAC (CC).
        if (code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc) {
            // One byte of sample precision, then height before width: 08 04 38 07 80 gives height
            // 1080 and width 1920.
            const QByteArray frame = file.read(5);
            if (frame.size() != 5) {
                return false;
            }
            *height = qFromBigEndian<quint16>(frame.constData() + 1);
            *width = qFromBigEndian<quint16>(frame.constData() + 3);
            return *width > 0 && *height > 0;
        }
        // The length counts its own two bytes, already read with the marker: 16 leaves 14 to skip.
        // Below 2 the seek would go backwards.
        if (code == 0xda || code == 0xd9 || length < 2 || !file.seek(file.pos() + length - 2)) {
            return false;
        }
    }
    return false;
}
}
}
