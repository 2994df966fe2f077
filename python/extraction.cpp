// The part of the Python module that reads files: extract() and mime_type().
#include "extractionreport.h"
#include "filenames.h"
#include "imageroles.h"
#include "mimedetection.h"
#include "module.h"

#include "translation_p.h"

#include <velmora/extraction.h>

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <vector>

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

struct Extraction {
    QString shownPath;
    FileProblem problem; // why the file could not be read; nothing else is set then
    std::unique_ptr<SimpleExtractionResult> result;
    QStringList warnings;
};

// Reads one file; safe to run without the interpreter lock, on any thread.
void extractFile(const QByteArray &raw, ExtractionResult::Flags flags, Extraction *extraction)
{
    extraction->shownPath = shownName(raw);
    extraction->problem = readProblem(raw);
    if (!extraction->problem.isNone()) {
        return;
    }
    const QString path = openablePath(raw);
    if (path.isEmpty()) {
        extraction->problem = {EINVAL, i18n("The name cannot be passed on to the extractors").toString()};
        return;
    }
    extraction->result = std::make_unique<SimpleExtractionResult>(path, MimeDetector().mimeTypeOf(path), flags);
    const BorrowedCollection collection;
    extraction->warnings = runExtractors(*collection, path, extraction->shownPath, extraction->result.get());
}

std::unique_ptr<Extraction> extractWithoutLock(const QByteArray &raw, ExtractionResult::Flags flags)
{
    auto extraction = std::make_unique<Extraction>();
    const py::gil_scoped_release release;
    extractFile(raw, flags, extraction.get());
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
    const auto extraction = extractWithoutLock(rawPathFromPython(given), flagsFor(text, images));
    if (!extraction->problem.isNone()) {
        raiseOSError(extraction->problem, given);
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

// One line of "velmora extract --json", made the way the tool makes it.
py::str extractJson(const py::object &given, bool text)
{
    const auto extraction = extractWithoutLock(rawPathFromPython(given), flagsFor(text, false));
    const QJsonObject object = extraction->problem.isNone()
        ? reportObject(extraction->shownPath, *extraction->result,
                       propertiesInTableOrder(extraction->result->properties()), extraction->warnings, text)
        : errorObject(extraction->shownPath, extraction->problem.reason);
    return toPython(QString::fromUtf8(jsonLine(object).chopped(1)));
}

py::str mimeType(const py::object &given)
{
    const QByteArray raw = rawPathFromPython(given);
    QString type;
    {
        const py::gil_scoped_release release;
        const QString path = openablePath(raw);
        type = MimeDetector().mimeTypeOf(path.isEmpty() ? QFile::decodeName(raw) : path);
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
