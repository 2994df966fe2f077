// The part of the Python module that reads files: extract() and mime_type().
#include "module.h"

#include <velmora/extraction.h>
#include <velmora/mimeutils.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace py = pybind11;
using namespace Velmora;

namespace
{
// Collections for the threads extracting at the moment: each extraction takes one of
// its own and gives it back, so that threads never share one and a thread that ends
// leaves its collection to the next. Never destroyed: plug-ins unloaded while the
// interpreter shuts down could run their code after Qt is gone.
class CollectionPool
{
public:
    std::unique_ptr<ExtractorCollection> take()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                auto collection = std::move(m_free.back());
                m_free.pop_back();
                return collection;
            }
        }
        return std::make_unique<ExtractorCollection>();
    }

    void giveBack(std::unique_ptr<ExtractorCollection> collection)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(collection));
    }

    static CollectionPool &instance()
    {
        static auto *pool = new CollectionPool;
        return *pool;
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ExtractorCollection>> m_free;
};

class BorrowedCollection
{
public:
    BorrowedCollection()
        : m_collection(CollectionPool::instance().take())
    {
    }
    ~BorrowedCollection()
    {
        CollectionPool::instance().giveBack(std::move(m_collection));
    }
    const ExtractorCollection &operator*() const
    {
        return *m_collection;
    }

private:
    std::unique_ptr<ExtractorCollection> m_collection;
};

// The warnings and critical messages the library's plug-ins log while one thread
// extracts one file: that file's warnings.
thread_local QStringList *currentCapture = nullptr;
QtMessageHandler previousHandler = nullptr;

bool isLibraryCategory(const char *category)
{
    static const char name[] = "ox.velmora";
    const size_t length = sizeof name - 1;
    return category && strncmp(category, name, length) == 0 && (category[length] == '\0' || category[length] == '.');
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (currentCapture && (type == QtWarningMsg || type == QtCriticalMsg) && isLibraryCategory(context.category)) {
        if (!currentCapture->contains(message)) {
            currentCapture->append(message);
        }
        return;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

class MessageCapture
{
public:
    explicit MessageCapture(QStringList *messages)
        : m_outer(currentCapture)
    {
        static std::once_flag installed;
        std::call_once(installed, [] { previousHandler = qInstallMessageHandler(handleMessage); });
        currentCapture = messages;
    }
    ~MessageCapture()
    {
        currentCapture = m_outer;
    }

private:
    QStringList *m_outer;
};

}

QString systemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("No such file or directory");
    case EACCES:
    case EPERM:
        return QStringLiteral("Permission denied");
    default:
        return QString::fromLocal8Bit(strerror(error));
    }
}

QString unreadableReason(const QString &path, int *code)
{
    const QByteArray raw = QFile::encodeName(path);
    struct stat info;
    if (stat(raw.constData(), &info) != 0) {
        *code = errno;
        return systemErrorText(*code);
    }
    if (S_ISDIR(info.st_mode)) {
        *code = EISDIR;
        return QStringLiteral("Is a directory");
    }
    // Without blocking on a FIFO.
    const int fd = open(raw.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *code = errno;
        return systemErrorText(*code);
    }
    close(fd);
    return QString();
}

namespace
{
bool isText(const QMimeType &type)
{
    return type.name() == QLatin1String("text/plain") || type.inherits(QStringLiteral("text/plain"));
}

}

QString mimeTypeOf(const QString &path)
{
    const QMimeDatabase database;
    const QMimeType strict = MimeUtils::strictMimeType(path, database);
    const QList<QMimeType> nameCandidates = database.mimeTypesForFileName(path);
    if (nameCandidates.isEmpty() || nameCandidates.contains(strict)) {
        return strict.name();
    }
    for (const QMimeType &candidate : nameCandidates) {
        if (candidate.name() != QLatin1String("text/plain") && strict.inherits(candidate.name())) {
            return strict.name();
        }
    }
    if (isText(strict)) {
        return nameCandidates.first().name();
    }
    // A template's type extends its document's ("...opendocument.text-template").
    for (const QMimeType &candidate : nameCandidates) {
        if (candidate.name().startsWith(strict.name() + QLatin1Char('-'))) {
            return candidate.name();
        }
    }
    return strict.name();
}

void raiseOSError(int code, const QString &reason, const py::object &path)
{
    const py::object error = py::reinterpret_borrow<py::object>(PyExc_OSError)(code, toPython(reason), path);
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

namespace
{
struct Extraction {
    std::unique_ptr<SimpleExtractionResult> result;
    QStringList warnings;
    QString error; // why the file could not be read; nothing else is set then
    int errorCode = 0;
};

// Reads one file; safe to run without the interpreter lock, on any thread.
void extractFile(const QString &path, ExtractionResult::Flags flags, Extraction *extraction)
{
    extraction->error = unreadableReason(path, &extraction->errorCode);
    if (!extraction->error.isEmpty()) {
        return;
    }
    extraction->result = std::make_unique<SimpleExtractionResult>(path, mimeTypeOf(path), flags);
    SimpleExtractionResult &result = *extraction->result;
    const BorrowedCollection collection;
    QStringList messages;
    QList<Extractor *> extractors;
    {
        const MessageCapture capture(&messages);
        extractors = (*collection).fetchExtractors(result.inputMimetype());
        for (Extractor *extractor : qAsConst(extractors)) {
            extractor->extract(&result);
        }
    }
    if (result.inputMimetype() == QLatin1String("application/x-zerosize")) {
        extraction->warnings.append(QStringLiteral("The file is empty"));
    } else if (extractors.isEmpty()) {
        extraction->warnings.append(QStringLiteral("No extractor reads files of type %1").arg(result.inputMimetype()));
    }
    extraction->warnings += messages;
}

std::unique_ptr<Extraction> extractWithoutLock(const QString &path, ExtractionResult::Flags flags)
{
    auto extraction = std::make_unique<Extraction>();
    const py::gil_scoped_release release;
    extractFile(path, flags, extraction.get());
    return extraction;
}

bool isWholeNumberType(int type)
{
    return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
        || type == QMetaType::ULongLong;
}

// The value as the type the vocabulary gives the property, where it stands for one:
// some extractors report whole numbers as doubles (a width of 64.0) and dates as
// ISO 8601 text.
QVariant ofPropertyType(const PropertyInfo &info, const QVariant &value)
{
    const int type = int(info.valueType());
    if (value.userType() == QMetaType::Double && isWholeNumberType(type)) {
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e18) {
            return QVariant::fromValue(qlonglong(number));
        }
    } else if (value.userType() == QMetaType::QString && type == QMetaType::QDateTime) {
        const QDateTime dateTime = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (dateTime.isValid()) {
            return dateTime;
        }
    }
    return value;
}

QStringList typeNames(const SimpleExtractionResult &result)
{
    QStringList types;
    for (Type::Type type : result.types()) {
        const QString name = TypeInfo(type).name();
        if (!types.contains(name)) {
            types.append(name);
        }
    }
    return types;
}

ExtractionResult::Flags flagsFor(bool text, bool images)
{
    ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData;
    if (text) {
        flags |= ExtractionResult::ExtractPlainText;
    }
    if (images) {
        flags |= ExtractionResult::RequestImages;
    }
    return flags;
}

py::dict extract(const py::object &given, bool text, bool images)
{
    const QString path = pathFromPython(given);
    const auto extraction = extractWithoutLock(path, flagsFor(text, images));
    if (!extraction->error.isEmpty()) {
        raiseOSError(extraction->errorCode, extraction->error, given);
    }
    const SimpleExtractionResult &result = *extraction->result;
    py::dict object;
    object["path"] = py::module_::import("os").attr("fsdecode")(given);
    object["mimetype"] = toPython(result.inputMimetype());
    object["types"] = toPython(QVariant(typeNames(result)));
    py::dict properties;
    for (const PropertyValues &entry : propertiesInTableOrder(result.properties())) {
        const PropertyInfo info(entry.first);
        QVariantList values;
        for (const QVariant &value : entry.second) {
            values.append(ofPropertyType(info, value));
        }
        properties[toPython(info.name())] = toPython(values.size() == 1 ? values.first() : QVariant(values));
    }
    object["properties"] = properties;
    if (text) {
        object["text"] = toPython(result.text());
    }
    if (images) {
        py::dict pictures;
        const auto imageData = result.imageData();
        for (auto it = imageData.cbegin(); it != imageData.cend(); ++it) {
            pictures[toPython(imageRoleName(it.key()))] = py::bytes(it.value().constData(), size_t(it.value().size()));
        }
        object["images"] = pictures;
    }
    if (!extraction->warnings.isEmpty()) {
        object["warnings"] = toPython(QVariant(extraction->warnings));
    }
    return object;
}

// The name as the velmora tool prints it: every backslash doubled.
QString shownPath(const QString &path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

// One line of "velmora extract --json", made the way the tool makes it.
py::str extractJson(const py::object &given, bool text)
{
    const QString path = pathFromPython(given);
    const auto extraction = extractWithoutLock(path, flagsFor(text, false));
    QJsonObject object;
    object.insert(QStringLiteral("path"), shownPath(path));
    if (!extraction->error.isEmpty()) {
        object.insert(QStringLiteral("error"), extraction->error);
        return toPython(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
    const SimpleExtractionResult &result = *extraction->result;
    object.insert(QStringLiteral("mimetype"), result.inputMimetype());
    object.insert(QStringLiteral("types"), QJsonArray::fromStringList(typeNames(result)));
    QJsonObject properties;
    for (const PropertyValues &entry : propertiesInTableOrder(result.properties())) {
        const QJsonValue value = entry.second.size() == 1 ? QJsonValue::fromVariant(entry.second.first())
                                                          : QJsonValue(QJsonArray::fromVariantList(entry.second));
        properties.insert(PropertyInfo(entry.first).name(), value);
    }
    object.insert(QStringLiteral("properties"), properties);
    if (text) {
        object.insert(QStringLiteral("text"), result.text());
    }
    if (!extraction->warnings.isEmpty()) {
        object.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(extraction->warnings));
    }
    return toPython(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

py::str mimeType(const py::object &given)
{
    const QString path = pathFromPython(given);
    QString type;
    {
        const py::gil_scoped_release release;
        type = mimeTypeOf(path);
    }
    return toPython(type);
}
}

void addExtraction(py::module_ &module)
{
    module.def("extract", &extract, py::arg("path"), py::arg("text") = false, py::arg("images") = false);
    module.def("extract_json", &extractJson, py::arg("path"), py::arg("text") = false);
    module.def("mime_type", &mimeType, py::arg("path"));
}
