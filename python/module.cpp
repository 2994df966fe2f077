/*
 * Carries values between Qt's types and Python's and starts the module. Values go out through the
 * toPython() overloads and come in through variantFromPython(); both call themselves for the items
 * of a list. Paths come in as raw bytes, and pathFromPython() adds a check on top of that.
 * Failures leave as C++ exceptions, which pybind11 turns into Python ones at the call's edge.
 * Nearly everything here handles Python objects, so callers must hold the interpreter lock.
 */
#include "module.h"
#include "propertyvalues.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrl>

namespace py = pybind11;
using namespace Velmora;

namespace
{
py::object dateTimeToPython(const QDateTime &dateTime)
{
    if (!dateTime.isValid()) {
        return py::none();
    }
    const py::module_ datetime = py::module_::import("datetime");
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // A local time gets the offset the local zone had then: every value carries its zone.
    const py::object zone =
        datetime.attr("timezone")(datetime.attr("timedelta")(py::arg("seconds") = dateTime.offsetFromUtc()));
    // Python counts microseconds where Qt counts milliseconds: 123 ms becomes 123000.
    return datetime.attr("datetime")(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                                     time.msec() * 1000, zone);
}

QDateTime dateTimeFromPython(const py::handle &value)
{
    // The reverse trip keeps whole milliseconds only: 123456 microseconds become 123.
    const QDate date(value.attr("year").cast<int>(), value.attr("month").cast<int>(), value.attr("day").cast<int>());
    const QTime time(value.attr("hour").cast<int>(), value.attr("minute").cast<int>(), value.attr("second").cast<int>(),
                     value.attr("microsecond").cast<int>() / 1000);
    const py::object offset = value.attr("utcoffset")();
    if (offset.is_none()) {
        // A datetime without a zone is taken as local time.
        return QDateTime(date, time, Qt::LocalTime);
    }
    // total_seconds() keeps the sign. An offset of -05:00 is stored as -1 day plus 68400 seconds,
    // and only the sum gives -18000.
    const int seconds = int(offset.attr("total_seconds")().cast<double>());
    return QDateTime(date, time, Qt::OffsetFromUTC, seconds);
}

bool isInstance(const py::handle &value, const char *module, const char *type)
{
    return py::isinstance(value, py::module_::import(module).attr(type));
}
}

py::str toPython(const QString &text)
{
    // The length is passed along, so a NUL inside the text does not cut it short.
    const QByteArray utf8 = text.toUtf8();
    return py::str(utf8.constData(), size_t(utf8.size()));
}

py::object toPython(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return py::bool_(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return py::int_(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return py::int_(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return py::float_(value.toDouble());
    case QMetaType::QDateTime:
        return dateTimeToPython(value.toDateTime());
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return py::module_::import("datetime").attr("date")(date.year(), date.month(), date.day());
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        py::list list;
        // toList() also converts a QStringList, so both list types share this branch and each item
        // is converted by its own type.
        for (const QVariant &item : value.toList()) {
            list.append(toPython(item));
        }
        return std::move(list);
    }
    case QMetaType::QUrl:
        return toPython(value.toUrl().toString());
    // An invalid QVariant, one that holds nothing, becomes None.
    case QMetaType::UnknownType:
        return py::none();
    default:
        return toPython(value.toString());
    }
}

QVariant variantFromPython(const py::handle &value)
{
    // bool before int: True is an int to Python.
    if (py::isinstance<py::bool_>(value)) {
        return value.cast<bool>();
    }
    if (py::isinstance<py::int_>(value)) {
        return QVariant::fromValue(value.cast<qlonglong>());
    }
    if (py::isinstance<py::float_>(value)) {
        return value.cast<double>();
    }
    if (py::isinstance<py::str>(value)) {
        return QString::fromStdString(value.cast<std::string>());
    }
    // datetime before date: a datetime is also a date to Python, and the other order would drop
    // its time of day.
    if (isInstance(value, "datetime", "datetime")) {
        return dateTimeFromPython(value);
    }
    if (isInstance(value, "datetime", "date")) {
        return QDate(value.attr("year").cast<int>(), value.attr("month").cast<int>(), value.attr("day").cast<int>());
    }
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        QVariantList list;
        for (const py::handle &item : value) {
            list.append(variantFromPython(item));
        }
        return list;
    }
    throw py::type_error("a value of type " + py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>()
                         + " is none of str, int, float, bool, datetime, date or a list of those");
}

QByteArray rawPathFromPython(const py::handle &path)
{
    const py::bytes raw = py::module_::import("os").attr("fsencode")(path);
    return QByteArray::fromStdString(raw.cast<std::string>());
}

QString pathFromPython(const py::handle &path)
{
    const QByteArray raw = rawPathFromPython(path);
    const QString decoded = QFile::decodeName(raw);
    // Decoding replaces bytes that are not UTF-8, so encoding again gives other bytes. Without
    // this test a write could go to a different name than the one given.
    if (QFile::encodeName(decoded) != raw) {
        throw py::value_error("a name that is not valid UTF-8 is read, never written");
    }
    return decoded;
}

PropertyInfo propertyFromPython(const std::string &name)
{
    const Property::Property property = propertyFromUserName(QString::fromStdString(name));
    if (property == Property::Empty) {
        throw py::key_error("no property is named \"" + name + "\"");
    }
    return PropertyInfo(property);
}

void raiseOSError(const FileProblem &problem, const py::object &path)
{
    // Called with an error number, OSError returns the matching subclass: ENOENT gives a
    // FileNotFoundError. The path becomes its filename attribute.
    const py::object error =
        py::reinterpret_borrow<py::object>(PyExc_OSError)(problem.error, toPython(problem.reason), path);
    // The type is read from the object just made, not from PyExc_OSError, so that the subclass is
    // what gets raised.
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

PYBIND11_MODULE(_velmora, module)
{
    module.doc() = "Metadata of files, read by the Velmora library";
    addExtraction(module);
    addVocabulary(module);
    addWriting(module);
}
