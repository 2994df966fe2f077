#include "videoextractor_p.h"

#include "matroskainfo_p.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace VelmoraVideo
{
namespace
{
// Demuxers of the served containers; anything else in a file is not even probed.
// MPEG program streams (.mpg, .vob) and elementary video streams (.m1v, .mpv) too.
const char FormatWhitelist[] = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,ogg,flv,asf,mpeg,mpegvideo";

// Frames are never decoded: no decoder may be opened, so stream parameters come
// from the container headers and the packet parsers alone. No decoder has this name.
const char NoDecoder[] = "velmora-none";

struct FormatContextCloser {
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};
using FormatContext = std::unique_ptr<AVFormatContext, FormatContextCloser>;

QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// Reads an already open file for FFmpeg: a helper confined to the files it was
// handed cannot let FFmpeg open anything by name.
struct DescriptorInput {
    int fd = -1;

    static int read(void *opaque, uint8_t *buffer, int size)
    {
        const int fd = static_cast<DescriptorInput *>(opaque)->fd;
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, size_t(size))) < 0 && errno == EINTR) { }
        return got > 0 ? int(got) : got == 0 ? AVERROR_EOF : AVERROR(errno);
    }

    static int64_t seek(void *opaque, int64_t offset, int whence)
    {
        const int fd = static_cast<DescriptorInput *>(opaque)->fd;
        if (whence & AVSEEK_SIZE) {
            struct stat info {
            };
            return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
        }
        const off_t position = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
        return position < 0 ? AVERROR(errno) : int64_t(position);
    }
};

struct AvioContextFreer {
    void operator()(AVIOContext *avio) const
    {
        av_freep(&avio->buffer);
        avio_context_free(&avio);
    }
};
using AvioContext = std::unique_ptr<AVIOContext, AvioContextFreer>;

AvioContext descriptorContext(DescriptorInput *input)
{
    constexpr int BufferSize = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferSize));
    if (!buffer) {
        return nullptr;
    }
    AVIOContext *avio =
        avio_alloc_context(buffer, BufferSize, 0, input, DescriptorInput::read, nullptr, DescriptorInput::seek);
    if (!avio) {
        av_free(buffer);
    }
    return AvioContext(avio);
}

// Opens the container at @p path, or read through @p avio when it is not null
// (the path then only names the file, for probing by its extension).
FormatContext openContainer(const QString &path, AVIOContext *avio, QString *error)
{
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", FormatWhitelist, 0);
    av_dict_set(&options, "codec_whitelist", NoDecoder, 0);
    // Small probes: enough to find the streams of a sane file, little to chew on
    // in a hostile one.
    av_dict_set(&options, "probesize", "1048576", 0);
    av_dict_set(&options, "formatprobesize", "262144", 0);
    av_dict_set(&options, "analyzeduration", "2000000", 0);

    AVFormatContext *raw = avformat_alloc_context();
    if (!raw) {
        av_dict_free(&options);
        *error = QStringLiteral("cannot open the file: out of memory");
        return nullptr;
    }
    if (avio) {
        raw->pb = avio;
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // The explicit protocol keeps a colon in the file name from naming another one.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    // Frees the context itself on failure.
    const int rc = avformat_open_input(&raw, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        *error = QStringLiteral("cannot open the file: %1").arg(errorText(rc));
        return nullptr;
    }
    FormatContext ctx(raw);
    const int found = avformat_find_stream_info(ctx.get(), nullptr);
    if (found < 0) {
        *error = QStringLiteral("cannot read the streams: %1").arg(errorText(found));
        return nullptr;
    }
    return ctx;
}

// A cover picture is stored as a video stream of one frame; it makes no video.
const AVStream *firstStream(const AVFormatContext *ctx, AVMediaType type)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream *stream = ctx->streams[i];
        if (stream->codecpar->codec_type == type && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            return stream;
        }
    }
    return nullptr;
}

// Packets read, at most, to find the picture size of a stream whose container
// does not state it.
constexpr int MaxParsedPackets = 64;

struct ParserCloser {
    void operator()(AVCodecParserContext *parser) const { av_parser_close(parser); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext *codec) const { avcodec_free_context(&codec); }
};
struct PacketFreer {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};

// Some containers (MPEG-TS, FLV, QuickTime with MPEG-4 part 2) leave the picture
// size to the coded stream. The codec's parser reads it from the sequence headers
// without decoding a picture; depending on the codec it lands in the parser or in
// the codec context.
void parsePictureSize(AVFormatContext *ctx, const AVStream *stream, int *width, int *height)
{
    std::unique_ptr<AVCodecParserContext, ParserCloser> parser(
        av_parser_init(stream->codecpar->codec_id));
    std::unique_ptr<AVCodecContext, CodecContextFreer> codec(avcodec_alloc_context3(nullptr));
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!parser || !codec || !packet
        || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
        return;
    }
    for (int n = 0; n < MaxParsedPackets && av_read_frame(ctx, packet.get()) >= 0; ++n) {
        const uint8_t *data = packet->data;
        int size = packet->stream_index == stream->index ? packet->size : 0;
        while (size > 0) {
            uint8_t *out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(parser.get(), codec.get(), &out, &outSize, data,
                                              size, packet->pts, packet->dts, packet->pos);
            if (used <= 0) {
                break;
            }
            data += used;
            size -= used;
        }
        av_packet_unref(packet.get());
        *width = parser->width > 0 ? parser->width : codec->width;
        *height = parser->height > 0 ? parser->height : codec->height;
        if (*width > 0 && *height > 0) {
            return;
        }
    }
}

double rationalValue(AVRational r)
{
    return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0;
}

void addStreamProperties(AVFormatContext *ctx, const AVStream *stream, QJsonObject *properties)
{
    int width = stream->codecpar->width;
    int height = stream->codecpar->height;
    if (width <= 0 || height <= 0) {
        parsePictureSize(ctx, stream, &width, &height);
    }
    if (width > 0 && height > 0) {
        properties->insert(QStringLiteral("width"), width);
        properties->insert(QStringLiteral("height"), height);
        double pixelAspect = rationalValue(
            av_guess_sample_aspect_ratio(ctx, const_cast<AVStream *>(stream), nullptr));
        if (pixelAspect <= 0.0) {
            pixelAspect = 1.0; // unstated: square pixels
        }
        properties->insert(QStringLiteral("aspectRatio"), pixelAspect * width / height);
    }
    double rate = rationalValue(stream->avg_frame_rate);
    if (rate <= 0.0) {
        rate = rationalValue(stream->r_frame_rate);
    }
    if (rate > 0.0) {
        properties->insert(QStringLiteral("frameRate"), rate);
    }
}

void addAudioStreamProperties(const AVStream *stream, QJsonObject *properties)
{
    const AVCodecParameters *codec = stream->codecpar;
    if (codec->ch_layout.nb_channels > 0) {
        properties->insert(QStringLiteral("channels"), codec->ch_layout.nb_channels);
    }
    if (codec->sample_rate > 0) {
        properties->insert(QStringLiteral("sampleRate"), codec->sample_rate);
    }
}

void addContainerProperties(const AVFormatContext *ctx, QJsonObject *properties)
{
    if (ctx->duration > 0 && ctx->duration != AV_NOPTS_VALUE) {
        const double seconds = double(ctx->duration) / AV_TIME_BASE;
        if (seconds < INT_MAX) {
            properties->insert(QStringLiteral("duration"), qint64(std::llround(seconds)));
        }
    }
    if (ctx->bit_rate > 0 && ctx->bit_rate <= INT_MAX) {
        properties->insert(QStringLiteral("bitRate"), qint64(ctx->bit_rate));
    }
}

// The first non-blank value among @p keys (matched ignoring case, as the
// containers spell them differently).
QString tagValue(const AVDictionary *tags, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const AVDictionaryEntry *entry = av_dict_get(tags, key, nullptr, 0);
        if (entry && entry->value) {
            const QString value = QString::fromUtf8(entry->value).trimmed();
            if (!value.isEmpty()) {
                return value;
            }
        }
    }
    return QString();
}

int yearFromDate(const QString &date)
{
    static const QRegularExpression leadingYear(QStringLiteral("^(\\d{4})(\\D|$)"));
    const QRegularExpressionMatch match = leadingYear.match(date);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Containers store creation times in UTC; a value without a zone is UTC too.
QString utcDateTime(QString text)
{
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) {
        text[10] = QLatin1Char('T');
    }
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dateTime.isValid()) {
        return QString();
    }
    if (dateTime.timeSpec() == Qt::LocalTime) {
        dateTime.setTimeSpec(Qt::UTC);
    }
    return dateTime.toUTC().toString(Qt::ISODate);
}

// The first @p size bytes of the file, read through the container's own I/O:
// the helper opens nothing itself.
QByteArray fileHead(AVFormatContext *ctx, int size)
{
    QByteArray head(size, Qt::Uninitialized);
    if (!ctx->pb || avio_seek(ctx->pb, 0, SEEK_SET) < 0) {
        return QByteArray();
    }
    const int read = avio_read(ctx->pb, reinterpret_cast<unsigned char *>(head.data()), size);
    head.truncate(read > 0 ? read : 0);
    return head;
}

void addTags(const AVDictionary *tags, QJsonObject *properties)
{
    static const struct {
        const char *property;
        std::initializer_list<const char *> keys;
    } textTags[] = {
        {"title", {"title"}},
        {"artist", {"artist"}},
        {"album", {"album"}},
        {"genre", {"genre"}},
        {"comment", {"comment"}},
        {"copyright", {"copyright"}},
        {"description", {"description"}},
        // The muxer or the application that wrote the file (MP4 "\251too", RIFF
        // ISFT, Matroska and Ogg ENCODER all land here).
        {"generator", {"encoder", "encoding_tool", "software"}},
    };
    for (const auto &tag : textTags) {
        const QString value = tagValue(tags, tag.keys);
        if (!value.isEmpty()) {
            properties->insert(QLatin1String(tag.property), value);
        }
    }
    const int year = yearFromDate(tagValue(tags, {"date", "year"}));
    if (year > 0) {
        properties->insert(QStringLiteral("releaseYear"), year);
    }
    const QString created = utcDateTime(tagValue(tags, {"creation_time"}));
    if (!created.isEmpty()) {
        properties->insert(QStringLiteral("creationDate"), created);
    }
}

bool readMetadata(const FormatContext &ctx, QJsonObject *properties)
{
    QJsonObject result;
    const AVStream *video = firstStream(ctx.get(), AVMEDIA_TYPE_VIDEO);
    const AVStream *audio = firstStream(ctx.get(), AVMEDIA_TYPE_AUDIO);
    // Matroska, WebM, MP4 and Ogg hold music as often as films.
    const bool audioOnly = !video && audio;
    result.insert(QStringLiteral("typeInfo"), audioOnly ? QStringLiteral("Audio") : QStringLiteral("Video"));
    addContainerProperties(ctx.get(), &result);
    if (video) {
        addStreamProperties(ctx.get(), video, &result);
    }
    if (audio) {
        addAudioStreamProperties(audio, &result);
    }
    // Ogg keeps its comments on the logical streams and has none of its own.
    const AVStream *tagged = video ? video : audio;
    const AVDictionary *tags = ctx->metadata;
    if (av_dict_count(tags) == 0 && tagged) {
        tags = tagged->metadata;
    }
    addTags(tags, &result);
    // mkvmerge, GStreamer and others name themselves only in the segment information.
    if (QByteArray(ctx->iformat->name).startsWith("matroska")) {
        const QString application = matroskaWritingApplication(fileHead(ctx.get(), MatroskaHeadSize));
        if (!application.isEmpty()) {
            result.insert(QStringLiteral("generator"), application);
        }
    }
    *properties = result;
    return true;
}
}

// Refused decoders make FFmpeg complain on every stream; standard error is only
// read by the caller when the helper fails, so keep it to fatal messages.
void prepareReader()
{
    av_log_set_level(AV_LOG_FATAL);
}

bool extractVideoMetadata(const QString &path, QJsonObject *properties, QString *error)
{
    const FormatContext ctx = openContainer(path, nullptr, error);
    return ctx && readMetadata(ctx, properties);
}

bool extractVideoMetadata(int fd, const QString &path, QJsonObject *properties, QString *error)
{
    DescriptorInput input{fd};
    const AvioContext avio = descriptorContext(&input);
    if (!avio) {
        *error = QStringLiteral("cannot open the file: out of memory");
        return false;
    }
    // Closed before the reader it uses goes.
    const FormatContext ctx = openContainer(path, avio.get(), error);
    return ctx && readMetadata(ctx, properties);
}
}
