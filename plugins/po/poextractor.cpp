// Translation statistics and header fields of gettext catalogues (PO and POT
// files), read with gettext's own parser.

#include "poextractor_mimetypes.h"

#include "logging_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include <gettext-po.h>

#include <csetjmp>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora
{
namespace
{
// The parser holds a whole catalogue in memory and exits the process when
// memory runs out; no real catalogue comes near this size.
constexpr qint64 MaxCatalogueSize = 32 * 1024 * 1024;

// The parser's time grows with the square of a message's plural forms and of
// its source references (each new one is compared with all before it). No
// language has more than a handful of forms: a catalogue with a message of more
// is not parsed. References are never reported: they are left out of what the
// parser sees. That keeps the parse linear in the file's size.
constexpr int MaxPluralForms = 64;

// What the parser is given of @p data: the lines but the source references
// ("#:"). Null when a message has more than MaxPluralForms plural forms. One
// pass over the lines; a message's count starts again at its msgid.
QByteArray parserInput(const QByteArray &data)
{
    QByteArray kept;
    kept.reserve(data.size());
    int pluralForms = 0;
    const char *line = data.constData();
    const char *const end = line + data.size();
    while (line < end) {
        const char *next = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        next = next ? next + 1 : end;
        const QByteArray raw = QByteArray::fromRawData(line, int(next - line));
        QByteArray text = raw.trimmed();
        if (text.startsWith("#~")) {
            text = text.mid(2).trimmed(); // obsolete entries are parsed all the same
        }
        if (text.startsWith("msgid") && !text.startsWith("msgid_plural")) {
            pluralForms = 0;
        } else if (text.startsWith("msgstr[") && ++pluralForms > MaxPluralForms) {
            return QByteArray();
        }
        if (!text.startsWith("#:")) {
            kept += raw;
        }
        line = next;
    }
    return kept.isNull() ? QByteArray("") : kept;
}

// The catalogue's bytes in an anonymous file of this process, for the parser to
// open by name: it sees the bytes as they were when checked, however the file
// changes meanwhile, and reading them cannot fail. -1 when there is none.
int privateCopy(const QByteArray &data)
{
    const int fd = memfd_create("velmora-po", MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (written <= 0) {
            ::close(fd);
            return -1;
        }
        done += written;
    }
    return fd;
}

// After a fatal error the parser never closed the copy it opened: every
// descriptor of this process on the copy's file, but ours, is that one (only
// this process knows the anonymous file).
void closeParserDescriptors(int copy)
{
    struct stat own {};
    if (::fstat(copy, &own) != 0) {
        return;
    }
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        struct stat status {};
        if (ok && fd != copy && ::fstat(fd, &status) == 0 && status.st_dev == own.st_dev && status.st_ino == own.st_ino) {
            ::close(fd);
        }
    }
}

struct Statistics {
    int total = 0;
    int translated = 0;
    int fuzzy = 0;
};

// libgettextpo keeps its parser state in globals, and its error handler may
// not return from a fatal error: parsing is serialised, and a fatal error
// jumps back to the one place that can give up. (A std::mutex, whose waits
// ThreadSanitizer sees.)
std::mutex parserMutex;
std::jmp_buf fatalErrorJump;
int parseErrors = 0;

void onError(int severity, po_message_t, const char *, size_t, size_t, int, const char *)
{
    if (severity >= PO_SEVERITY_ERROR) {
        ++parseErrors;
    }
    if (severity == PO_SEVERITY_FATAL_ERROR) {
        std::longjmp(fatalErrorJump, 1);
    }
}

void onError2(int severity, po_message_t, const char *, size_t, size_t, int, const char *, po_message_t,
              const char *, size_t, size_t, int, const char *)
{
    if (severity >= PO_SEVERITY_ERROR) {
        ++parseErrors;
    }
    if (severity == PO_SEVERITY_FATAL_ERROR) {
        std::longjmp(fatalErrorJump, 1);
    }
}

const po_xerror_handler errorHandler = {onError, onError2};

// Only plain C objects live in this frame, so leaving it by longjmp skips no
// destructor (what the parser had allocated is lost). Null when the file
// cannot be parsed at all.
po_file_t readCatalogue(const char *path)
{
    parseErrors = 0;
    if (setjmp(fatalErrorJump) != 0) {
        return nullptr;
    }
    return po_file_read(path, &errorHandler);
}

using Catalogue = std::unique_ptr<std::remove_pointer_t<po_file_t>, decltype(&po_file_free)>;

// As msgfmt --statistics counts: an entry has a translation when its (first)
// translation is not empty, so a plural entry with later forms still empty
// counts as translated, and a fuzzy entry without any text as untranslated.
bool isTranslated(po_message_t message)
{
    const char *msgstr = po_message_msgid_plural(message) ? po_message_msgstr_plural(message, 0)
                                                          : po_message_msgstr(message);
    return msgstr && *msgstr;
}

bool isHeader(po_message_t message)
{
    const char *msgid = po_message_msgid(message);
    return msgid && !*msgid && !po_message_msgctxt(message);
}

// Every live message of every domain; the header entry and obsolete ("#~")
// entries are no translation units.
Statistics countMessages(po_file_t file)
{
    Statistics statistics;
    for (const char *const *domain = po_file_domains(file); domain && *domain; ++domain) {
        po_message_iterator_t iterator = po_message_iterator(file, *domain);
        while (po_message_t message = po_next_message(iterator)) {
            if (po_message_is_obsolete(message) || isHeader(message)) {
                continue;
            }
            ++statistics.total;
            if (!isTranslated(message)) {
                continue;
            }
            if (po_message_is_fuzzy(message)) {
                ++statistics.fuzzy;
            } else {
                ++statistics.translated;
            }
        }
        po_message_iterator_free(iterator);
    }
    return statistics;
}

QByteArray headerField(const char *header, const char *name)
{
    char *value = header ? po_header_field(header, name) : nullptr;
    const QByteArray field(value);
    std::free(value);
    return field.trimmed();
}

// Header texts are in the catalogue's declared charset, UTF-8 when it names none Qt knows.
QString decodeField(const QByteArray &value, const char *header)
{
    static const QRegularExpression charsetPattern(QStringLiteral("charset=([A-Za-z0-9_.:-]+)"));
    const QString contentType = QString::fromLatin1(headerField(header, "Content-Type"));
    const QRegularExpressionMatch match = charsetPattern.match(contentType);
    QTextCodec *codec = match.hasMatch() ? QTextCodec::codecForName(match.captured(1).toLatin1()) : nullptr;
    return codec ? codec->toUnicode(value) : QString::fromUtf8(value);
}

// A date and a clock time as ISO 8601 text: with the zone when there is one
// (sign, hours, minutes), else local clock time. Empty for an impossible value.
QString isoText(const QDate &date, const QTime &time, const QStringRef &sign, int hours, int minutes)
{
    if (!date.isValid() || !time.isValid()) {
        return QString();
    }
    if (sign.isEmpty()) {
        return QDateTime(date, time, Qt::LocalTime).toString(Qt::ISODate);
    }
    if (hours > 14 || minutes >= 60) {
        return QString();
    }
    const int offset = (hours * 60 + minutes) * 60 * (sign == QLatin1String("-") ? -1 : 1);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toString(Qt::ISODate);
}

// The ctime spelling some editors write: "Tue Mar 12 09:05:30 2024", maybe with a zone.
QString ctimeDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Za-z]{3}\\s+([A-Za-z]{3})\\s+(\\d{1,2})\\s+(\\d\\d):(\\d\\d)(?::(\\d\\d))?\\s+(\\d{4})"
        "(?:\\s*([+-])(\\d\\d):?(\\d\\d))?$"));
    static const QStringList months = {
        QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
        QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
        QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec"),
    };
    const QRegularExpressionMatch match = pattern.match(text);
    const int month = match.hasMatch() ? months.indexOf(match.captured(1).toLower()) + 1 : 0;
    if (month == 0) {
        return QString();
    }
    const auto number = [&match](int group) { return match.capturedRef(group).toInt(); };
    return isoText(QDate(number(6), month, number(2)), QTime(number(3), number(4), number(5)), match.capturedRef(7),
                   number(8), number(9));
}

// PO dates look like "2024-03-10 14:15+0200"; they are reported as ISO 8601
// text that keeps the zone, or local clock time when there is none. An empty
// field and placeholders without a digit (xgettext's "YEAR-MO-DA HO:MI+ZONE",
// "YYYY-MM-DD HH:MM:SS") give nothing, and no warning: templates carry them.
QString isoDate(const QString &field)
{
    static const QRegularExpression digit(QStringLiteral("\\d"));
    const QString text = field.trimmed();
    if (!text.contains(digit)) {
        return QString();
    }
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d\\d)-(\\d\\d)[ T](\\d\\d):(\\d\\d)(?::(\\d\\d))?\\s*(?:([+-])(\\d\\d):?(\\d\\d))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch()) {
        const auto number = [&match](int group) { return match.capturedRef(group).toInt(); };
        return isoText(QDate(number(1), number(2), number(3)), QTime(number(4), number(5), number(6)),
                       match.capturedRef(7), number(8), number(9));
    }
    const QString ctime = ctimeDate(text);
    if (!ctime.isEmpty()) {
        return ctime;
    }
    const QDateTime parsed = ExtractorPlugin::dateTimeFromString(text);
    return parsed.isValid() ? parsed.toString(Qt::ISODate) : QString();
}

void addText(ExtractionResult *result, Property::Property property, const QString &value)
{
    if (!value.isEmpty()) {
        result->add(property, value);
    }
}

void reportHeader(ExtractionResult *result, const char *header)
{
    const QString translator = decodeField(headerField(header, "Last-Translator"), header);
    // xgettext and msginit leave these placeholders where no translator is known.
    if (translator != QLatin1String("FULL NAME <EMAIL@ADDRESS>")
        && translator != QLatin1String("Automatically generated")) {
        addText(result, Property::TranslationLastAuthor, translator);
    }
    addText(result, Property::TranslationLastUpDate,
            isoDate(QString::fromLatin1(headerField(header, "PO-Revision-Date"))));
    addText(result, Property::TranslationTemplateDate,
            isoDate(QString::fromLatin1(headerField(header, "POT-Creation-Date"))));
    // The catalogue's language as gettext names it ("de", "pt_BR"); empty in a template.
    addText(result, Property::Language, decodeField(headerField(header, "Language"), header));
}

void readCatalogueInto(const QString &path, ExtractionResult *result)
{
    // Read once through a buffer (a FIFO or device is refused, not waited for) and
    // checked before the parser sees it; the parser reads the private copy.
    const QByteArray data = RegularFile::read(path, MaxCatalogueSize);
    if (data.isNull()) {
        qCWarning(VELMORA_LOG) << "Cannot read the catalogue" << path;
        result->addWarning(QStringLiteral("Cannot read the catalogue"));
        return;
    }
    const QByteArray input = parserInput(data);
    if (input.isNull()) {
        qCWarning(VELMORA_LOG) << "The catalogue has a message with more plural forms than any language" << path;
        result->addWarning(QStringLiteral("The catalogue has a message with more plural forms than any language"));
        return;
    }
    const int copy = privateCopy(input);
    if (copy < 0) {
        return;
    }
    const QByteArray copyPath = "/proc/self/fd/" + QByteArray::number(copy);
    const std::lock_guard<std::mutex> lock(parserMutex);
    Catalogue catalogue(readCatalogue(copyPath.constData()), po_file_free);
    if (!catalogue) {
        qCWarning(VELMORA_LOG) << "Cannot read the catalogue" << path;
        result->addWarning(QStringLiteral("Cannot read the catalogue"));
        closeParserDescriptors(copy);
        ::close(copy);
        return;
    }
    ::close(copy);
    const Statistics statistics = countMessages(catalogue.get());
    const char *header = po_file_domain_header(catalogue.get(), nullptr);
    // Text in which the parser found errors and nothing else is no catalogue.
    if (parseErrors > 0 && statistics.total == 0 && !header) {
        qCWarning(VELMORA_LOG) << "Not a readable catalogue" << path;
        result->addWarning(QStringLiteral("Not a readable catalogue"));
        return;
    }
    result->addType(Type::Text);
    result->add(Property::TranslationUnitsTotal, statistics.total);
    result->add(Property::TranslationUnitsWithTranslation, statistics.translated);
    result->add(Property::TranslationUnitsWithDraftTranslation, statistics.fuzzy);
    reportHeader(result, header);
}
}

class PoExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "poextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit PoExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        if (!(result->inputFlags() & ExtractionResult::ExtractMetaData)) {
            return;
        }
        // Only regular files of sane size: a FIFO or device may never end.
        const QFileInfo info(result->inputUrl());
        if (!info.isFile()) {
            return;
        }
        if (info.size() > MaxCatalogueSize) {
            qCWarning(VELMORA_LOG) << "The catalogue is too large to read" << result->inputUrl() << info.size();
            result->addWarning(QStringLiteral("The catalogue is too large to read"));
            return;
        }
        readCatalogueInto(result->inputUrl(), result);
    }
};
}

#include "poextractor.moc"
