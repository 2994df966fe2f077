// The part of the Python module that changes files: write() and UserMetaData.
#include "mimedetection.h"
#include "module.h"
#include "propertyvalues.h"
#include "writerrun.h"

#include "translation_p.h"

#include <velmora/usermetadata.h>
#include <velmora/writing.h>

#include <QFile>
#include <QUrl>

namespace py = pybind11;
using namespace Velmora;

namespace
{
// These strings reach Python as the status of a WriteError, so changing one changes the interface.
// Both overloads use the same word for the same outcome. Neither switch has a default, which lets
// the compiler point out an enumerator that was added without a name.
const char *statusName(WriteStatus::Code code)
{
    switch (code) {
    case WriteStatus::Ok:
        return "ok";
    case WriteStatus::Unknown:
        return "unknown";
    case WriteStatus::FileNotFound:
        return "file-not-found";
    case WriteStatus::PermissionDenied:
        return "permission-denied";
    case WriteStatus::NotSupported:
        return "not-supported";
    case WriteStatus::InvalidFile:
        return "invalid-file";
    case WriteStatus::NoSpace:
        return "no-space";
    case WriteStatus::Failed:
        break;
    }
    return "failed";
}

const char *statusName(UserMetaData::Status status)
{
    switch (status) {
    case UserMetaData::StatusOk:
        return "ok";
    case UserMetaData::StatusFileNotFound:
        return "file-not-found";
    case UserMetaData::StatusPermissionDenied:
        return "permission-denied";
    case UserMetaData::StatusNotSupported:
        return "not-supported";
    case UserMetaData::StatusNoSpace:
        return "no-space";
    case UserMetaData::StatusLocked:
        return "locked";
    case UserMetaData::StatusOtherError:
        break;
    }
    return "failed";
}

// velmora.WriteError(status, message), raised.
[[noreturn]] void raiseWriteError(const char *status, const QString &message)
{
    // The class lives in the Python package velmora, not in this module, so it is looked up when
    // needed. It is then raised the way raiseOSError() does it.
    const py::object error = py::module_::import("velmora").attr("WriteError")(status, toPython(message));
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

[[noreturn]] void refuseType(const PropertyInfo &info, const py::handle &value, const char *wanted)
{
    // The message names the type of the value, not the value itself: "... takes an int, not
    // float".
    throw py::type_error(info.name().toStdString() + " takes " + wanted + ", not "
                         + py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

// What "velmora write" takes and refuses for the property: nothing is clamped or
// dropped behind the caller's back.
void checkRange(const PropertyInfo &info, double number)
{
    // An empty text from rangeProblem() means the number is accepted.
    const QString problem = rangeProblem(info, number);
    if (!problem.isEmpty()) {
        throw py::value_error(problem.toStdString());
    }
}

// One value for @p info, in the type its writers expect.
QVariant valueFor(const PropertyInfo &info, const py::handle &value)
{
    // True and False are ints to Python. Without this test True would be written as the number 1.
    const bool isBool = py::isinstance<py::bool_>(value);
    switch (int(info.valueType())) {
    case QMetaType::Int:
        // A float is refused even when it is whole: 3.0 raises TypeError and is not turned into 3.
        if (isBool || !py::isinstance<py::int_>(value)) {
            refuseType(info, value, "an int");
        }
        // The range is judged on the number as a double, before it is narrowed to int, so 2**40
        // reaches the check undamaged.
        checkRange(info, value.cast<double>());
        return value.cast<int>();
    case QMetaType::Double:
        // An int is welcome here, since nothing is lost in spirit or type: 3 is written as 3.0.
        if (isBool || !(py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value))) {
            refuseType(info, value, "a float");
        }
        checkRange(info, value.cast<double>());
        return value.cast<double>();
    case QMetaType::QDateTime:
        // A plain date fails this test, so no time of day is made up for it. A datetime without a
        // zone passes and is read as local time by variantFromPython().
        if (!py::isinstance(value, py::module_::import("datetime").attr("datetime"))) {
            refuseType(info, value, "a datetime");
        }
        return variantFromPython(value);
    default:
        // Property types without a case above are given as str, one value at a time.
        if (!py::isinstance<py::str>(value)) {
            refuseType(info, value, "a str");
        }
        return variantFromPython(value);
    }
}

void addValues(WriteData *data, const PropertyInfo &info, const py::handle &value)
{
    // Each item goes through valueFor() by itself, so a list inside the list is refused. An empty
    // list adds nothing, and a str counts as one value, not as its characters.
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        for (const py::handle &item : value) {
            data->add(info.property(), valueFor(info, item));
        }
    } else {
        data->add(info.property(), valueFor(info, value));
    }
}

void writeProperties(const py::object &given, const py::kwargs &properties)
{
    // The order matters: path, readability, write access, values, writer and writable properties
    // are checked in turn, and each failure raises. One bad value among several therefore stops
    // the call before runWriters() starts.
    const QString path = pathFromPython(given);
    // pathFromPython() has made sure that encoding the name gives back the caller's bytes.
    const QByteArray raw = QFile::encodeName(path);
    FileProblem problem;
    {
        // The block ends before raiseOSError() is reached, because making Python objects needs the
        // lock again.
        const py::gil_scoped_release release;
        problem = readProblem(raw);
    }
    if (!problem.isNone()) {
        raiseOSError(problem, given);
    }
    // A file that cannot be read has already raised an OSError above; one that can be read but not
    // written raises a WriteError instead.
    problem = writeProblem(raw);
    if (!problem.isNone()) {
        raiseWriteError("permission-denied", problem.reason);
    }
    const QString mimetype = MimeDetector().mimeTypeOf(path);
    WriteData data(path, mimetype);
    QList<Property::Property> asked;
    // The values are Python objects, so they are all converted while the lock is held; the writers
    // later work on Qt values only. Names match in any letter case, so two keywords that differ
    // only in case add to the same property.
    for (const auto &item : properties) {
        const PropertyInfo info = propertyFromPython(item.first.cast<std::string>());
        addValues(&data, info, item.second);
        // Noted even when an empty list added no value, so such a property must be writable too.
        asked.append(info.property());
    }
    // The writers are pointers obtained from this collection, so it has to stay in scope until
    // runWriters() has returned.
    const WriterCollection collection;
    const QList<Writer *> writers = collection.fetchWriters(mimetype);
    if (writers.isEmpty()) {
        raiseWriteError("not-supported", i18n("No writer can change files of type %1").subs(mimetype).toString());
    }
    QList<Property::Property> writable;
    // When this returns false the list is not consulted, and it is left to runWriters() to report
    // what fails.
    if (writablePropertiesOf(writers, mimetype, &writable)) {
        for (Property::Property property : qAsConst(asked)) {
            if (!writable.contains(property)) {
                raiseWriteError("not-supported",
                                QStringLiteral("%1 is not writable in files of type %2")
                                    .arg(PropertyInfo(property).name(), mimetype));
            }
        }
    }
    WriteStatus status;
    QStringList messages;
    {
        // Other Python threads can run while the file is written. The status is declared outside
        // the block, so it can be turned into an exception once the lock is held again.
        const py::gil_scoped_release release;
        status = runWriters(writers, data, &messages);
    }
    if (!status.isOk()) {
        raiseWriteError(statusName(status.code()), status.errorString());
    }
}

// A setter's outcome: nothing when it worked, else WriteError.
void check(UserMetaData::Status status)
{
    if (status != UserMetaData::StatusOk) {
        raiseWriteError(statusName(status), UserMetaData::statusText(status));
    }
}

// Calls a setter without the interpreter lock: it waits for the file's lock.
template <typename Value>
void setWithoutLock(UserMetaData &data, UserMetaData::Status (UserMetaData::*setter)(const Value &), const Value &value)
{
    // The value must already be a Qt value, as no Python object may be touched in the block below.
    // check() stands after it because raising WriteError needs the lock back.
    UserMetaData::Status status;
    {
        const py::gil_scoped_release release;
        status = (data.*setter)(value);
    }
    check(status);
}

QString textFrom(const std::string &text)
{
    return QString::fromStdString(text);
}

void addTextAttribute(py::class_<UserMetaData> &type, const char *name, QString (UserMetaData::*getter)() const,
                      UserMetaData::Status (UserMetaData::*setter)(const QString &))
{
    // The lambdas outlive this call, so they capture the member pointers by value.
    type.def_property(
        name, [getter](const UserMetaData &data) { return toPython((data.*getter)()); },
        [setter](UserMetaData &data, const std::string &value) { setWithoutLock(data, setter, textFrom(value)); });
}

QStringList tagsFrom(const py::iterable &tags)
{
    QStringList list;
    for (const py::handle &tag : tags) {
        // The cast below would also take bytes, so the type is tested first. The whole list is
        // built before a setter is called, so one wrong item leaves the file's tags alone.
        if (!py::isinstance<py::str>(tag)) {
            throw py::type_error("tags are str");
        }
        list.append(textFrom(tag.cast<std::string>()));
    }
    return list;
}
}

void addWriting(py::module_ &module)
{
    module.def("write", &writeProperties, py::arg("path"));

    py::class_<UserMetaData> type(module, "UserMetaData",
                                  "Tags, rating, comment and origin of a file, in its extended attributes.");
    // pybind11 takes ownership of the returned object. A name that is not valid UTF-8 raises
    // ValueError before anything is created.
    type.def(py::init([](const py::object &path) { return new UserMetaData(pathFromPython(path)); }), py::arg("path"));
    type.def_property_readonly("path", [](const UserMetaData &data) { return toPython(data.filePath()); });
    type.def("is_supported", &UserMetaData::isSupported);
    type.def_property(
        "tags", [](const UserMetaData &data) { return toPython(QVariant(data.tags())); },
        [](UserMetaData &data, const py::iterable &tags) {
            // tagsFrom() runs the caller's iterator, which may be Python code, so it has to finish
            // before setWithoutLock() gives up the lock.
            setWithoutLock(data, &UserMetaData::setTags, tagsFrom(tags));
        });
    type.def("add_tag", [](UserMetaData &data, const std::string &tag) {
        setWithoutLock(data, &UserMetaData::addTag, textFrom(tag));
    });
    type.def("remove_tag", [](UserMetaData &data, const std::string &tag) {
        setWithoutLock(data, &UserMetaData::removeTag, textFrom(tag));
    });
    type.def_property("rating", &UserMetaData::rating, [](UserMetaData &data, int rating) {
        // Both ends are allowed: 0 and 10 pass, -1 and 11 raise ValueError instead of being
        // clamped.
        if (rating < 0 || rating > 10) {
            throw py::value_error("a rating is from 0 to 10");
        }
        // The same steps as in setWithoutLock(), written out: set without the lock, take it back,
        // then check.
        UserMetaData::Status status;
        {
            const py::gil_scoped_release release;
            status = data.setRating(rating);
        }
        check(status);
    });
    addTextAttribute(type, "comment", &UserMetaData::userComment, &UserMetaData::setUserComment);
    // toString() gives Qt's readable form of the URL, which decodes some percent escapes: "%20"
    // reads back as a space.
    type.def_property(
        "origin_url", [](const UserMetaData &data) { return toPython(data.originUrl().toString()); },
        [](UserMetaData &data, const std::string &url) {
            setWithoutLock(data, &UserMetaData::setOriginUrl, QUrl(textFrom(url)));
        });
    addTextAttribute(type, "origin_email_subject", &UserMetaData::originEmailSubject,
                     &UserMetaData::setOriginEmailSubject);
    addTextAttribute(type, "origin_email_sender", &UserMetaData::originEmailSender,
                     &UserMetaData::setOriginEmailSender);
    addTextAttribute(type, "origin_email_message_id", &UserMetaData::originEmailMessageId,
                     &UserMetaData::setOriginEmailMessageId);
}
