// Summary and document summary information of OLE2 compound files (Word, Excel,
// PowerPoint and Visio 97-2003 files and templates, and any other compound file
// that carries them), and Outlook messages, read through libgsf. Only the
// directory and the few streams that hold metadata are read, each within a
// size bound; a property set is handed to libgsf only once its own lengths
// were found to stay inside it.

// Before Qt's headers, whose "signals" keyword GIO uses as a name.
#include <gsf/gsf.h>

#include "gsfpointer_p.h"
#include "olereader_p.h"
#include "presentationtext_p.h"
#include "workbooktext_p.h"
#include "wordtext_p.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtEndian>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VelmoraOle
{
namespace
{
// The stream that shows the application that wrote the file, and the file's kind.
struct MainStream {
    const char *name;
    const char *type;
};
constexpr char WordStream[] = "WordDocument";
constexpr char PresentationStream[] = "PowerPoint Document";
constexpr char WorkbookStream[] = "Workbook"; // Excel 97-2003; Excel 5 and 95 wrote "Book"
constexpr MainStream MainStreams[] = {
    {WordStream, "Document"},      {WorkbookStream, "Spreadsheet"},
    {"Book", "Spreadsheet"},       {PresentationStream, "Presentation"},
    {"VisioDocument", "Document"},
};
// A presentation's or workbook's main stream larger than this is not read for its text.
constexpr qint64 DocumentStreamLimit = 64 * 1024 * 1024;

bool hasChild(GsfInfile *storage, const char *name)
{
    return GsfPointer<GsfInput>{gsf_infile_child_by_name(storage, name)} != nullptr;
}

const char *typeOfStorage(GsfInfile *storage)
{
    for (const MainStream &stream : MainStreams) {
        if (hasChild(storage, stream.name)) {
            return stream.type;
        }
    }
    return nullptr;
}

enum class StreamRead { Missing, Read, TooLarge };

// The whole stream @p name of @p storage, when it is there and at most @p limit bytes long.
StreamRead readStream(GsfInfile *storage, const char *name, qint64 limit, QByteArray *data)
{
    GsfPointer<GsfInput> stream{gsf_infile_child_by_name(storage, name)};
    if (!stream) {
        return StreamRead::Missing;
    }
    const gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0 || size > limit) {
        return StreamRead::TooLarge;
    }
    data->resize(int(size));
    if (size > 0 && !gsf_input_read(stream.get(), size_t(size), reinterpret_cast<guint8 *>(data->data()))) {
        return StreamRead::Missing;
    }
    return StreamRead::Read;
}

// Little-endian integers of a stream, read only where they lie inside it.
class Bytes
{
public:
    explicit Bytes(const QByteArray &data)
        : m_data(data)
    {
    }

    qint64 size() const
    {
        return m_data.size();
    }

    bool holds(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= size() && length <= size() - offset;
    }

    quint32 u32(qint64 offset) const
    {
        return qFromLittleEndian<quint32>(m_data.constData() + offset);
    }

    quint16 u16(qint64 offset) const
    {
        return qFromLittleEndian<quint16>(m_data.constData() + offset);
    }

private:
    const QByteArray &m_data;
};

constexpr quint32 PropertyDictionary = 0;
constexpr quint32 PropertyCodePage = 1;
constexpr quint16 TypeI2 = 2;
constexpr quint16 CodePageUtf16 = 1200;
constexpr qint64 SetHeaderSize = 28;
constexpr qint64 SetEntrySize = 20; // format id and offset
constexpr qint64 MaxSections = 2;

// Whether the dictionary of @p length bytes at @p start names every entry within
// it, with names of @p charSize bytes per character.
bool dictionaryIsConsistent(const Bytes &bytes, qint64 start, qint64 length, int charSize)
{
    if (length < 4) {
        return false;
    }
    const qint64 end = start + length;
    const quint32 entries = bytes.u32(start);
    qint64 at = start + 4;
    for (quint32 i = 0; i < entries; ++i) {
        if (at + 8 > end) {
            return false;
        }
        const qint64 nameBytes = qint64(bytes.u32(at + 4)) * charSize;
        if (nameBytes > end - at - 8) {
            return false;
        }
        at += 8 + nameBytes;
        if (charSize == 2 && (at - start) % 4 != 0) {
            at += 4 - (at - start) % 4;
        }
    }
    return true;
}

// Whether the section at @p start holds its properties and its dictionary.
bool sectionIsConsistent(const Bytes &bytes, qint64 start)
{
    if (!bytes.holds(start, 8)) {
        return false;
    }
    const qint64 length = bytes.u32(start);
    const qint64 count = bytes.u32(start + 4);
    if (!bytes.holds(start, length) || count > (length - 8) / 8) {
        return false;
    }
    // Where each property begins; a property ends where the next one begins.
    QVector<qint64> offsets;
    qint64 dictionary = -1;
    int charSize = 1;
    for (qint64 i = 0; i < count; ++i) {
        const quint32 id = bytes.u32(start + 8 + 8 * i);
        const qint64 offset = bytes.u32(start + 12 + 8 * i);
        if (offset < 8 + 8 * count || offset > length - 4) {
            return false;
        }
        offsets.append(offset);
        if (id == PropertyDictionary) {
            dictionary = offset;
        } else if (id == PropertyCodePage && offset <= length - 6 && bytes.u16(start + offset) == TypeI2
                   && bytes.u16(start + offset + 4) == CodePageUtf16) {
            charSize = 2;
        }
    }
    if (dictionary < 0) {
        return true;
    }
    qint64 dictionaryEnd = length;
    for (const qint64 offset : qAsConst(offsets)) {
        if (offset > dictionary && offset < dictionaryEnd) {
            dictionaryEnd = offset;
        }
    }
    return dictionaryIsConsistent(bytes, start + dictionary, dictionaryEnd - dictionary, charSize);
}
}

bool propertySetIsConsistent(const QByteArray &data)
{
    const Bytes bytes(data);
    if (!bytes.holds(0, SetHeaderSize) || bytes.u16(0) != 0xfffe) {
        return false;
    }
    const qint64 sections = bytes.u32(24);
    if (sections < 1 || sections > MaxSections || !bytes.holds(SetHeaderSize, sections * SetEntrySize)) {
        return false;
    }
    for (qint64 i = 0; i < sections; ++i) {
        if (!sectionIsConsistent(bytes, bytes.u32(SetHeaderSize + i * SetEntrySize + 16))) {
            return false;
        }
    }
    return true;
}

namespace
{
// Reads the property set @p name into @p meta. False when it is there and damaged.
bool readPropertySet(GsfInfile *storage, const char *name, GsfDocMetaData *meta)
{
    QByteArray data;
    switch (readStream(storage, name, PropertySetLimit, &data)) {
    case StreamRead::Missing:
        return true;
    case StreamRead::TooLarge:
        return false;
    case StreamRead::Read:
        break;
    }
    if (!propertySetIsConsistent(data)) {
        return false;
    }
    // A copy of its exact size, so that a sanitizer sees a read beyond it.
    GsfPointer<GsfInput> input{
        gsf_input_memory_new_clone(reinterpret_cast<const guint8 *>(data.constData()), data.size())};
    GError *error = gsf_doc_meta_data_read_from_msole(meta, input.get());
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

// A property's value as text: strings as they are, numbers in decimal, dates in ISO 8601.
QString valueText(GsfDocMetaData *meta, const char *name)
{
    GsfDocProp *property = gsf_doc_meta_data_lookup(meta, name);
    const GValue *value = property ? gsf_doc_prop_get_val(property) : nullptr;
    if (!value) {
        return QString();
    }
    if (G_VALUE_HOLDS_STRING(value)) {
        return QString::fromUtf8(g_value_get_string(value)).left(ValueLimit).trimmed();
    }
    if (G_VALUE_HOLDS_INT(value)) {
        return QString::number(g_value_get_int(value));
    }
    if (G_VALUE_HOLDS_UINT(value)) {
        return QString::number(g_value_get_uint(value));
    }
    if (G_VALUE_HOLDS(value, GSF_TIMESTAMP_TYPE)) {
        const auto *stamp = static_cast<const GsfTimestamp *>(g_value_get_boxed(value));
        if (!stamp) {
            return QString();
        }
        char *text = gsf_timestamp_as_string(stamp);
        const QString result = QString::fromUtf8(text);
        g_free(text);
        return result;
    }
    return QString();
}

// What the answer holds, under the names the library takes.
class Answer
{
public:
    explicit Answer(QJsonObject *properties)
        : m_properties(properties)
    {
    }

    void addString(const char *name, const QString &value)
    {
        const QString trimmed = value.left(ValueLimit).trimmed();
        if (!trimmed.isEmpty() && !m_properties->contains(QLatin1String(name))) {
            m_properties->insert(QLatin1String(name), trimmed);
        }
    }

    void addCount(const char *name, const QString &value)
    {
        bool ok = false;
        const int count = value.toInt(&ok);
        if (ok && count >= 0) {
            m_properties->insert(QLatin1String(name), count);
        }
    }

    void addDate(const char *name, const QDateTime &date)
    {
        if (date.isValid()) {
            m_properties->insert(QLatin1String(name), date.toUTC().toString(Qt::ISODate));
        }
    }

    void addKeywords(const QString &value)
    {
        static const QRegularExpression separators(QStringLiteral("[,;]"));
        QJsonArray keywords;
        for (const QString &keyword : value.split(separators)) {
            if (!keyword.trimmed().isEmpty()) {
                keywords.append(keyword.trimmed());
            }
        }
        // One value as a string, several as a list, as the library takes them.
        if (keywords.size() == 1) {
            m_properties->insert(QStringLiteral("keywords"), keywords.first());
        } else if (!keywords.isEmpty()) {
            m_properties->insert(QStringLiteral("keywords"), keywords);
        }
    }

    void addType(const char *type)
    {
        if (type) {
            m_properties->insert(QStringLiteral("typeInfo"), QLatin1String(type));
        }
    }

    void setText(const QString &text)
    {
        const QString trimmed = text.left(TextLimit).trimmed();
        if (!trimmed.isEmpty()) {
            m_properties->insert(QStringLiteral("text"), trimmed);
        }
    }

private:
    QJsonObject *m_properties;
};

void reportMetaData(GsfDocMetaData *meta, const char *type, Answer *answer)
{
    const auto text = [meta](const char *name) { return valueText(meta, name); };
    answer->addString("title", text(GSF_META_NAME_TITLE));
    answer->addString("subject", text(GSF_META_NAME_SUBJECT));
    answer->addString("author", text(GSF_META_NAME_CREATOR));
    answer->addKeywords(text(GSF_META_NAME_KEYWORDS));
    answer->addString("description", text(GSF_META_NAME_DESCRIPTION));
    answer->addDate("creationDate", QDateTime::fromString(text(GSF_META_NAME_DATE_CREATED), Qt::ISODate));
    // A presentation counts its slides as its pages.
    const QString pages = text(GSF_META_NAME_PAGE_COUNT);
    const bool slides = type && qstrcmp(type, "Presentation") == 0;
    answer->addCount("pageCount", pages.isEmpty() && slides ? text(GSF_META_NAME_SLIDE_COUNT) : pages);
    answer->addCount("wordCount", text(GSF_META_NAME_WORD_COUNT));
    answer->addCount("lineCount", text(GSF_META_NAME_LINE_COUNT));
    answer->addString("generator", text(GSF_META_NAME_GENERATOR));
    answer->addString("language", text(GSF_META_NAME_LANGUAGE));
    answer->addString("publisher", text(GSF_META_NAME_COMPANY));
}

// Outlook messages: each property a stream "__substg1.0_IIIITTTT" (id, type), the
// fixed-size ones (dates, the code page of eight-bit strings) in one table.
constexpr char MessagePropertyTable[] = "__properties_version1.0";
constexpr quint16 MessageSubject = 0x0037;
constexpr quint16 MessageSenderName = 0x0c1a;
constexpr quint16 MessageSentRepresentingName = 0x0042;
constexpr quint16 MessageSenderAddress = 0x0c1f;
constexpr quint16 MessageBody = 0x1000;
constexpr quint16 MessageSubmitTime = 0x0039;
constexpr quint16 MessageDeliveryTime = 0x0e06;
constexpr quint16 TypeUnicode = 0x001f;
constexpr quint16 TypeString8 = 0x001e;
constexpr quint16 TypeSystemTime = 0x0040;
constexpr quint16 TypeLong = 0x0003;
constexpr quint16 MessageCodePage = 0x3ffd;
constexpr quint32 DefaultCodePage = 1252;
constexpr quint32 CodePageUtf8 = 65001;
// The top-level message's table: a 32-byte header, then 16 bytes a property.
constexpr qint64 MessageTableHeader = 32;
constexpr qint64 MessageTableEntry = 16;
constexpr qint64 MessageTableLimit = 64 * 1024;

bool isMessage(GsfInfile *storage)
{
    return hasChild(storage, MessagePropertyTable);
}

QString utf16LittleEndian(const QByteArray &data)
{
    QString text(int(data.size() / 2), Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) {
        text[i] = QChar(qFromLittleEndian<quint16>(data.constData() + 2 * i));
    }
    const int end = text.indexOf(QChar(0));
    return end >= 0 ? text.left(end) : text;
}

QByteArray propertyStreamName(quint16 id, quint16 type)
{
    return QString::asprintf("__substg1.0_%04X%04X", unsigned(id), unsigned(type)).toLatin1();
}

// @p data in the Windows code page @p codePage (UTF-8 for 65001).
QString fromCodePage(const QByteArray &data, quint32 codePage)
{
    if (codePage == CodePageUtf8) {
        return QString::fromUtf8(data);
    }
    return decodeCodePage(data, ("CP" + QByteArray::number(codePage)).constData());
}

// What the table of fixed-size properties says.
struct MessageTable {
    QDateTime submitted;
    QDateTime delivered;
    quint32 codePage = DefaultCodePage;
};

// A FILETIME: 100-nanosecond intervals since 1601-01-01 UTC.
QDateTime fromFileTime(quint64 ticks)
{
    static const QDateTime epoch(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    if (ticks == 0) {
        return QDateTime();
    }
    return epoch.addMSecs(qint64(ticks / 10000));
}

MessageTable readMessageTable(GsfInfile *storage)
{
    MessageTable found;
    QByteArray table;
    if (readStream(storage, MessagePropertyTable, MessageTableLimit, &table) != StreamRead::Read) {
        return found;
    }
    for (qint64 at = MessageTableHeader; at + MessageTableEntry <= table.size(); at += MessageTableEntry) {
        const char *entry = table.constData() + at;
        const quint32 tag = qFromLittleEndian<quint32>(entry);
        const char *value = entry + 8;
        switch (tag) {
        case quint32(MessageSubmitTime) << 16 | TypeSystemTime:
            found.submitted = fromFileTime(qFromLittleEndian<quint64>(value));
            break;
        case quint32(MessageDeliveryTime) << 16 | TypeSystemTime:
            found.delivered = fromFileTime(qFromLittleEndian<quint64>(value));
            break;
        case quint32(MessageCodePage) << 16 | TypeLong:
            found.codePage = qFromLittleEndian<quint32>(value);
            break;
        default:
            break;
        }
    }
    return found;
}

// A string property of a message, of at most @p limit characters; eight-bit
// strings are in the message's code page.
QString messageString(GsfInfile *storage, quint16 id, int limit, quint32 codePage)
{
    QByteArray data;
    if (readStream(storage, propertyStreamName(id, TypeUnicode).constData(), 2 * qint64(limit), &data)
        == StreamRead::Read) {
        return utf16LittleEndian(data);
    }
    if (readStream(storage, propertyStreamName(id, TypeString8).constData(), limit, &data) == StreamRead::Read) {
        const int end = data.indexOf('\0');
        return fromCodePage(end >= 0 ? data.left(end) : data, codePage);
    }
    return QString();
}

void reportMessage(GsfInfile *storage, bool withMetaData, bool withText, Answer *answer)
{
    const MessageTable table = readMessageTable(storage);
    const auto text = [storage, &table](quint16 id, int limit) {
        return messageString(storage, id, limit, table.codePage);
    };
    if (withText) {
        answer->setText(text(MessageBody, TextLimit));
    }
    if (!withMetaData) {
        return;
    }
    answer->addType("Text");
    answer->addString("title", text(MessageSubject, ValueLimit));
    answer->addString("author", text(MessageSenderName, ValueLimit));
    answer->addString("author", text(MessageSentRepresentingName, ValueLimit));
    answer->addString("author", text(MessageSenderAddress, ValueLimit));
    answer->addDate("creationDate", table.submitted.isValid() ? table.submitted : table.delivered);
}

// The whole of @p input, at most WordFileLimit bytes, for libwv to read.
bool copyInput(GsfInput *input, QByteArray *copy)
{
    const gsf_off_t size = gsf_input_size(input);
    if (size < 0 || size > WordFileLimit || gsf_input_seek(input, 0, G_SEEK_SET)) {
        return false;
    }
    copy->resize(int(size));
    return size == 0 || gsf_input_read(input, size_t(size), reinterpret_cast<guint8 *>(copy->data()));
}

// A Word document's body text; false with @p error when it cannot be read.
bool reportWordText(GsfInput *input, Answer *answer, QString *error)
{
    QByteArray copy;
    if (!copyInput(input, &copy)) {
        *error = QStringLiteral("the document is too large to read its text");
        return false;
    }
    QString text;
    const bool read = readWordText(copy, TextLimit, &text, error);
    answer->setText(text);
    return read;
}

// A presentation's text; false with @p error when its records are damaged.
bool reportPresentationText(GsfInfile *storage, Answer *answer, QString *error)
{
    QByteArray stream;
    if (readStream(storage, PresentationStream, DocumentStreamLimit, &stream) != StreamRead::Read) {
        *error = QStringLiteral("the presentation is too large to read its text");
        return false;
    }
    QString text;
    const bool read = readPresentationText(stream, TextLimit, &text);
    answer->setText(text);
    if (!read) {
        *error = QStringLiteral("the presentation's records are cut off or damaged");
    }
    return read;
}

// A workbook's shared strings; false with @p error when its records are damaged.
bool reportWorkbookText(GsfInfile *storage, Answer *answer, QString *error)
{
    QByteArray stream;
    if (readStream(storage, WorkbookStream, DocumentStreamLimit, &stream) != StreamRead::Read) {
        *error = QStringLiteral("the workbook is too large to read its text");
        return false;
    }
    QString text;
    const WorkbookText read = readWorkbookText(stream, TextLimit, &text);
    answer->setText(text);
    switch (read) {
    case WorkbookText::Read:
        return true;
    case WorkbookText::Damaged:
        *error = QStringLiteral("the workbook's records are cut off or damaged");
        break;
    case WorkbookText::Encrypted:
        *error = QStringLiteral("the workbook is encrypted");
        break;
    }
    return false;
}

// The body text of a Word document, a presentation or a workbook; nothing of other files.
bool reportDocumentText(GsfInfile *storage, GsfInput *input, Answer *answer, QString *error)
{
    if (hasChild(storage, WordStream)) {
        return reportWordText(input, answer, error);
    }
    if (hasChild(storage, PresentationStream)) {
        return reportPresentationText(storage, answer, error);
    }
    if (hasChild(storage, WorkbookStream)) {
        return reportWorkbookText(storage, answer, error);
    }
    return true;
}

bool readStorage(GsfInput *input, bool withMetaData, bool withText, QJsonObject *properties, QString *error)
{
    GError *gsfError = nullptr;
    GsfPointer<GsfInfile> storage{gsf_infile_msole_new(input, &gsfError)};
    g_clear_error(&gsfError);
    if (!storage) {
        *error = QStringLiteral("not an OLE2 compound file, or a damaged one");
        return false;
    }
    QJsonObject found;
    Answer answer(&found);
    if (isMessage(storage.get())) {
        reportMessage(storage.get(), withMetaData, withText, &answer);
        *properties = found;
        return true;
    }
    bool propertiesRead = true;
    if (withMetaData) {
        GsfPointer<GsfDocMetaData> meta{gsf_doc_meta_data_new()};
        const bool summaryRead = readPropertySet(storage.get(), "\005SummaryInformation", meta.get());
        const bool documentSummaryRead = readPropertySet(storage.get(), "\005DocumentSummaryInformation", meta.get());
        propertiesRead = summaryRead && documentSummaryRead;
        const char *type = typeOfStorage(storage.get());
        answer.addType(type);
        reportMetaData(meta.get(), type, &answer);
    }
    QString textError;
    const bool textRead = !withText || reportDocumentText(storage.get(), input, &answer, &textError);
    *properties = found;
    if (!propertiesRead) {
        *error = QStringLiteral("the document's properties are damaged");
        return false;
    }
    if (!textRead) {
        *error = textError;
        return false;
    }
    return true;
}

void ignorePrint(const gchar *)
{
}

void ignoreLog(const gchar *, GLogLevelFlags, const gchar *, gpointer)
{
}

void initializeGsf()
{
    static const bool initialized = [] {
        gsf_init();
        // libgsf dumps the bytes of what it cannot parse with g_print(), to standard
        // output, where the helper's answers go; and warns about every damaged
        // property, which nobody reads.
        g_set_print_handler(ignorePrint);
        g_log_set_default_handler(ignoreLog, nullptr);
        return true;
    }();
    (void)initialized;
}

// The Windows and DOS code pages property sets are written in (UTF-16 needs no
// module). Each converter stays open, so that glibc keeps its module loaded.
constexpr const char *CodePages[] = {
    "CP437",  "CP850",  "CP852",  "CP866",  "CP874",  "CP932",  "CP936",  "CP949",  "CP950",     "CP1250",
    "CP1251", "CP1252", "CP1253", "CP1254", "CP1255", "CP1256", "CP1257", "CP1258", "MACINTOSH",
};
}

QString decodeCodePage(const QByteArray &data, const char *charset)
{
    gsize written = 0;
    gchar *converted = g_convert(data.constData(), data.size(), "UTF-8", charset, nullptr, &written, nullptr);
    if (!converted) {
        return QString::fromLatin1(data);
    }
    const QString text = QString::fromUtf8(converted, int(written));
    g_free(converted);
    return text;
}

void prepareReading()
{
    initializeGsf();
    prepareWordText();
    for (const char *codePage : CodePages) {
        (void)g_iconv_open("UTF-8", codePage);
    }
}

bool readOleFile(int fd, bool withMetaData, bool withText, QJsonObject *properties, QString *error)
{
    initializeGsf();
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    // libgsf closes the stream it is given: a copy of the descriptor, from the start.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE *file = copy >= 0 && ::lseek(copy, 0, SEEK_SET) == 0 ? ::fdopen(copy, "rb") : nullptr;
    GsfPointer<GsfInput> input{file ? gsf_input_stdio_new_FILE("input", file, FALSE) : nullptr};
    if (!input) {
        if (file) {
            std::fclose(file);
        } else if (copy >= 0) {
            ::close(copy);
        }
        *error = QStringLiteral("cannot read the file");
        return false;
    }
    return readStorage(input.get(), withMetaData, withText, properties, error);
}

bool readOleFile(const QString &path, bool withMetaData, bool withText, QJsonObject *properties, QString *error)
{
    // Not blocking on a named pipe: readOleFile() refuses anything but a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = QStringLiteral("cannot open the file");
        return false;
    }
    const bool read = readOleFile(fd, withMetaData, withText, properties, error);
    ::close(fd);
    return read;
}
}
