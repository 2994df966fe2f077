// The common containers (MP4, QuickTime, Matroska, WebM, ASF) read with
// MediaInfoLib, whose dependencies are a fraction of FFmpeg's: a helper that
// loads it starts in a third of the time. It reports what the FFmpeg reader
// reports for the same files, computed the same way (the bit rate from the size
// and the duration, the year from the date), and the ASF header's other fields.

#include "videoextractor_p.h"

#include <MediaInfo/MediaInfo.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <exception>
#include <initializer_list>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace VelmoraVideo
{
namespace
{
using MediaInfoLib::MediaInfo;
using MediaInfoLib::stream_t;

// Bytes handed to MediaInfoLib at most, seeks included: the headers and index of
// a sane file lie well within, and a hostile one cannot make it read on and on.
constexpr qint64 MaxBytesRead = 64LL * 1024 * 1024;
constexpr size_t ChunkSize = 64 * 1024;

// Status bits of Open_Buffer_Continue(): the parser has all it wants.
constexpr size_t Finalized = 0x08;
constexpr ZenLib::int64u NoSeek = ZenLib::int64u(-1);

QString field(MediaInfo &info, stream_t kind, const wchar_t *name)
{
    return QString::fromStdWString(info.Get(kind, 0, name)).trimmed();
}

// The first non-blank field among @p names: containers keep a tag under their
// own name when MediaInfoLib maps it to none of its fields.
QString firstField(MediaInfo &info, stream_t kind, std::initializer_list<const wchar_t *> names)
{
    for (const wchar_t *name : names) {
        const QString value = field(info, kind, name);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QString();
}

qint64 wholeField(MediaInfo &info, stream_t kind, const wchar_t *name)
{
    bool ok = false;
    const qint64 value = field(info, kind, name).toLongLong(&ok);
    return ok ? value : 0;
}

double decimalField(MediaInfo &info, stream_t kind, const wchar_t *name)
{
    bool ok = false;
    const double value = field(info, kind, name).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Feeds the file to the parser from its start, following the seeks it asks for,
// until it has what it wants, the file ends, or the byte budget is spent.
bool parse(int fd, MediaInfo &info)
{
    struct stat status {
    };
    if (::fstat(fd, &status) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        return false;
    }
    const auto size = ZenLib::int64u(status.st_size);
    info.Open_Buffer_Init(size, 0);
    static thread_local unsigned char buffer[ChunkSize];
    qint64 budget = MaxBytesRead;
    while (budget > 0) {
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, ChunkSize)) < 0 && errno == EINTR) { }
        if (got <= 0) {
            break;
        }
        budget -= got;
        if (info.Open_Buffer_Continue(buffer, size_t(got)) & Finalized) {
            break;
        }
        const ZenLib::int64u target = info.Open_Buffer_Continue_GoTo_Get();
        if (target != NoSeek) {
            if (target > size || ::lseek(fd, off_t(target), SEEK_SET) < 0) {
                break;
            }
            info.Open_Buffer_Init(size, target);
        }
    }
    info.Open_Buffer_Finalize();
    return !field(info, MediaInfoLib::Stream_General, L"Format").isEmpty();
}

int yearFromDate(const QString &date)
{
    static const QRegularExpression leadingYear(QStringLiteral("^(\\d{4})(\\D|$)"));
    const QRegularExpressionMatch match = leadingYear.match(date);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// MediaInfoLib writes dates as "2021-03-04 05:06:07 UTC". Muxers that know no
// date write a zero (the epoch of their clock), which is no date either.
QString utcDateTime(QString text)
{
    text.remove(QLatin1String(" UTC"));
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) {
        text[10] = QLatin1Char('T');
    }
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODate);
    if (!dateTime.isValid()) {
        return QString();
    }
    dateTime.setTimeSpec(Qt::UTC);
    if (dateTime.toSecsSinceEpoch() <= 0) {
        return QString();
    }
    return dateTime.toString(Qt::ISODate);
}

void addContainerProperties(MediaInfo &info, qint64 fileSize, QJsonObject *properties)
{
    const double milliseconds = decimalField(info, MediaInfoLib::Stream_General, L"Duration");
    if (milliseconds <= 0.0 || milliseconds / 1000 >= INT_MAX) {
        return;
    }
    properties->insert(QStringLiteral("duration"), qint64(std::llround(milliseconds / 1000)));
    // The whole file's rate, as FFmpeg gives it: its bytes over its duration, truncated.
    const double bitRate = std::floor(double(fileSize) * 8000.0 / milliseconds);
    if (bitRate > 0 && bitRate <= INT_MAX) {
        properties->insert(QStringLiteral("bitRate"), qint64(bitRate));
    }
}

void addVideoProperties(MediaInfo &info, QJsonObject *properties)
{
    const qint64 width = wholeField(info, MediaInfoLib::Stream_Video, L"Width");
    const qint64 height = wholeField(info, MediaInfoLib::Stream_Video, L"Height");
    if (width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX) {
        properties->insert(QStringLiteral("width"), width);
        properties->insert(QStringLiteral("height"), height);
        double pixelAspect = decimalField(info, MediaInfoLib::Stream_Video, L"PixelAspectRatio");
        if (pixelAspect <= 0.0) {
            pixelAspect = 1.0; // unstated: square pixels
        }
        properties->insert(QStringLiteral("aspectRatio"), pixelAspect * double(width) / double(height));
    }
    // The exact fraction where the container gives one (30000/1001), else the rounded rate.
    const double numerator = decimalField(info, MediaInfoLib::Stream_Video, L"FrameRate_Num");
    const double denominator = decimalField(info, MediaInfoLib::Stream_Video, L"FrameRate_Den");
    const double rate = numerator > 0 && denominator > 0 ? numerator / denominator
                                                         : decimalField(info, MediaInfoLib::Stream_Video, L"FrameRate");
    if (rate > 0.0) {
        properties->insert(QStringLiteral("frameRate"), rate);
    }
}

void addAudioProperties(MediaInfo &info, QJsonObject *properties)
{
    const qint64 channels = wholeField(info, MediaInfoLib::Stream_Audio, L"Channels");
    if (channels > 0 && channels <= INT_MAX) {
        properties->insert(QStringLiteral("channels"), channels);
    }
    const double sampleRate = decimalField(info, MediaInfoLib::Stream_Audio, L"SamplingRate");
    if (sampleRate > 0 && sampleRate <= INT_MAX) {
        properties->insert(QStringLiteral("sampleRate"), qint64(std::llround(sampleRate)));
    }
}

void addTags(MediaInfo &info, QJsonObject *properties)
{
    // MediaInfoLib's fields first, then the names Matroska's tags keep when it
    // maps them to none.
    static const struct {
        const char *property;
        std::initializer_list<const wchar_t *> fields;
    } textTags[] = {
        {"title", {L"Title", L"Movie"}},
        {"album", {L"Album", L"ALBUM"}},
        {"albumArtist", {L"Album/Performer", L"ALBUM_ARTIST"}},
        {"genre", {L"Genre", L"GENRE"}},
        {"comment", {L"Comment"}},
        {"copyright", {L"Copyright"}},
        {"composer", {L"Composer", L"COMPOSER"}},
        {"publisher", {L"Publisher", L"PUBLISHER"}},
        // The application that wrote the file: MP4 "\251too", Matroska's writing
        // application (else its muxer).
        {"generator", {L"Encoded_Application", L"Encoded_Library"}},
    };
    for (const auto &tag : textTags) {
        const QString value = firstField(info, MediaInfoLib::Stream_General, tag.fields);
        if (!value.isEmpty()) {
            properties->insert(QLatin1String(tag.property), value);
        }
    }
    const bool asf = field(info, MediaInfoLib::Stream_General, L"Format") == QLatin1String("Windows Media");
    // An ASF file with an album artist (WM/AlbumArtist) has it as the performer
    // and its author as the accompaniment.
    const QString accompaniment = field(info, MediaInfoLib::Stream_General, L"Accompaniment");
    const QString performer = firstField(info, MediaInfoLib::Stream_General, {L"Performer", L"ARTIST"});
    if (asf && !accompaniment.isEmpty()) {
        properties->insert(QStringLiteral("artist"), accompaniment);
        properties->insert(QStringLiteral("albumArtist"), performer);
    } else if (!performer.isEmpty()) {
        properties->insert(QStringLiteral("artist"), performer);
    }
    // ASF has one description, which FFmpeg, and so the other containers' reader,
    // calls the comment; the other containers have both.
    const QString description = firstField(info, MediaInfoLib::Stream_General, {L"Description", L"description"});
    if (!description.isEmpty()) {
        properties->insert(asf ? QStringLiteral("comment") : QStringLiteral("description"), description);
    }
    // Matroska's DATE tag and ASF's "date" entry keep their names.
    const int year = yearFromDate(firstField(info, MediaInfoLib::Stream_General, {L"Recorded_Date", L"DATE", L"date"}));
    if (year > 0) {
        properties->insert(QStringLiteral("releaseYear"), year);
    }
    const QString created = utcDateTime(field(info, MediaInfoLib::Stream_General, L"Encoded_Date"));
    if (!created.isEmpty()) {
        properties->insert(QStringLiteral("creationDate"), created);
    }
}

void readMetadata(MediaInfo &info, qint64 fileSize, QJsonObject *properties)
{
    QJsonObject result;
    // A cover picture is no video stream for MediaInfoLib; music in Matroska,
    // WebM and MP4 has only audio.
    const bool video = info.Count_Get(MediaInfoLib::Stream_Video) > 0;
    const bool audio = info.Count_Get(MediaInfoLib::Stream_Audio) > 0;
    result.insert(QStringLiteral("typeInfo"), !video && audio ? QStringLiteral("Audio") : QStringLiteral("Video"));
    addContainerProperties(info, fileSize, &result);
    if (video) {
        addVideoProperties(info, &result);
    }
    if (audio) {
        addAudioProperties(info, &result);
    }
    addTags(info, &result);
    *properties = result;
}

void configure(MediaInfo &info)
{
    // Nothing from the network, and no file opened by the library.
    info.Option(L"Internet", L"No");
    info.Option(L"ParseSpeed", L"0.5");
    // Only the raw fields are read: without their texts for people ("1 s 32 ms",
    // "4:3"), a file costs half the time.
    info.Option(L"ReadByHuman", L"0");
}
}

void prepareReader()
{
    // MediaInfoLib builds its tables with the first object: before the sandbox,
    // and once for every request a long-lived helper serves.
    MediaInfo info;
    configure(info);
}

bool extractVideoMetadata(int fd, const QString &path, QJsonObject *properties, QString *error)
{
    Q_UNUSED(path);
    struct stat status {
    };
    if (::fstat(fd, &status) != 0) {
        *error = QStringLiteral("cannot read the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // MediaInfoLib allocates what a damaged header claims: beyond the helper's
    // address space, that is a file it cannot read.
    try {
        MediaInfo info;
        configure(info);
        if (!parse(fd, info)) {
            *error = QStringLiteral("cannot read the file: not a container of a served format, or damaged");
            return false;
        }
        readMetadata(info, qint64(status.st_size), properties);
        return true;
    } catch (const std::bad_alloc &) {
        *error = QStringLiteral("cannot read the file: it needs more memory than allowed");
    } catch (const std::exception &failure) {
        *error = QStringLiteral("cannot read the file: %1").arg(QString::fromLocal8Bit(failure.what()));
    }
    return false;
}

bool extractVideoMetadata(const QString &path, QJsonObject *properties, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot open the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const bool read = extractVideoMetadata(fd, path, properties, error);
    ::close(fd);
    return read;
}
}
