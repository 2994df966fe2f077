#include "cuereader_p.h"

#include "textdecoder.h"

#include <QFile>

#include <libcue.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace VelmoraCue
{
namespace
{
struct CdDeleter {
    void operator()(Cd *cd) const
    {
        cd_delete(cd);
    }
};
using CdPointer = std::unique_ptr<Cd, CdDeleter>;

QString field(const Cdtext *cdtext, Pti pti)
{
    const char *value = cdtext ? cdtext_get(pti, cdtext) : nullptr;
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

void addString(QJsonObject *properties, const char *name, const QString &value)
{
    if (!value.isEmpty()) {
        properties->insert(QLatin1String(name), value);
    }
}

// "REM DATE" holds a year, or a full date beginning with one.
void addYear(QJsonObject *properties, Rem *rem)
{
    const char *date = rem ? rem_get(REM_DATE, rem) : nullptr;
    bool isNumber = false;
    const int year = date ? QString::fromUtf8(date).trimmed().left(4).toInt(&isNumber) : 0;
    if (isNumber && year > 0) {
        properties->insert(QStringLiteral("releaseYear"), year);
    }
}

// One line per track: its title, then its performer when it names one ("Title - Performer").
QString trackLines(const Cd *cd)
{
    QString text;
    const int count = cd_get_ntrack(cd);
    for (int i = 1; i <= count; ++i) {
        const Track *track = cd_get_track(cd, i);
        const Cdtext *cdtext = track ? track_get_cdtext(track) : nullptr;
        QStringList parts{field(cdtext, PTI_TITLE), field(cdtext, PTI_PERFORMER)};
        parts.removeAll(QString());
        const QString line = parts.join(QStringLiteral(" - "));
        if (!line.isEmpty()) {
            text.append(line).append(QLatin1Char('\n'));
        }
    }
    return text.trimmed();
}

// libcue's scanner and parser print every character they do not expect on
// standard error, which a helper's caller reads only so far: while parsing,
// standard error is a stream that drops what it is given (no system call needed).
class QuietStandardError
{
public:
    QuietStandardError()
        : m_saved(stderr)
        , m_sink(fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, &drop, nullptr, nullptr}))
    {
        if (m_sink) {
            stderr = m_sink;
        }
    }
    ~QuietStandardError()
    {
        stderr = m_saved;
        if (m_sink) {
            std::fclose(m_sink);
        }
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    static ssize_t drop(void *, const char *, size_t size)
    {
        return ssize_t(size);
    }

    FILE *m_saved;
    FILE *m_sink;
};

// libcue reads UTF-8 (or any ASCII superset) without a byte-order mark.
QByteArray asUtf8(const QByteArray &bytes)
{
    QString text = Velmora::TextDecoder::forText(bytes).decode(bytes);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text.toUtf8();
}
}

void prepareDecoding()
{
    static const char *const samples[] = {
        "TITLE \"\xc3\xa9\"", // UTF-8
        "TITLE \"\xe9\"", // Latin-1
        "\xef\xbb\xbfTITLE", // UTF-8 with a byte-order mark
    };
    for (const char *sample : samples) {
        asUtf8(QByteArray(sample));
    }
    // "T" in UTF-16 and UTF-32 after their byte-order marks, both byte orders.
    for (const QByteArray &text :
         {QByteArray("\xff\xfeT\x00", 4), QByteArray("\xfe\xff\x00T", 4),
          QByteArray("\xff\xfe\x00\x00T\x00\x00\x00", 8), QByteArray("\x00\x00\xfe\xff\x00\x00\x00T", 8)}) {
        asUtf8(text);
    }
}

bool extractCueMetadata(const QByteArray &bytes, bool withText, QJsonObject *properties, QString *error)
{
    const QByteArray utf8 = asUtf8(bytes);
    // The parser reads up to the first NUL: a file holding one is no cue sheet.
    if (utf8.contains('\0')) {
        *error = QStringLiteral("cannot read the file as a cue sheet: it holds binary data");
        return false;
    }
    CdPointer cd;
    {
        const QuietStandardError quiet;
        cd.reset(cue_parse_string(utf8.constData()));
    }
    if (!cd) {
        *error = QStringLiteral("cannot read the file as a cue sheet");
        return false;
    }
    QJsonObject found;
    const Cdtext *cdtext = cd_get_cdtext(cd.get());
    const QString title = field(cdtext, PTI_TITLE);
    addString(&found, "title", title);
    addString(&found, "album", title);
    addString(&found, "performer", field(cdtext, PTI_PERFORMER));
    addString(&found, "composer", field(cdtext, PTI_SONGWRITER));
    addString(&found, "genre", field(cdtext, PTI_GENRE));
    addYear(&found, cd_get_rem(cd.get()));
    if (withText) {
        addString(&found, "text", trackLines(cd.get()));
    }
    *properties = found;
    return true;
}

bool extractCueMetadata(int fd, bool withText, QJsonObject *properties, QString *error)
{
    QByteArray bytes;
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        *error = QStringLiteral("cannot read the file");
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *error = QStringLiteral("cannot read the file");
            return false;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, int(got));
        if (bytes.size() > MaxFileBytes) {
            *error = QStringLiteral("the file is larger than a cue sheet can be");
            return false;
        }
    }
    return extractCueMetadata(bytes, withText, properties, error);
}

bool extractCueMetadata(const QString &path, bool withText, QJsonObject *properties, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot open the file");
        return false;
    }
    const bool read = extractCueMetadata(fd, withText, properties, error);
    ::close(fd);
    return read;
}
}
