// The part of the Python module that describes properties: properties() and format().
#include "module.h"

#include <velmora/vocabulary.h>

#include <QDateTime>

namespace py = pybind11;
using Velmora::PropertyInfo;

namespace
{
// The Python type of the values toPython() gives for a property.
py::object pythonType(int type)
{
    const py::module_ builtins = py::module_::import("builtins");
    // Keep these cases in step with toPython(): a type that gets its own Python form there but no
    // case here is announced as str.
    switch (type) {
    case QMetaType::Bool:
        return builtins.attr("bool");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return builtins.attr("int");
    case QMetaType::Double:
        return builtins.attr("float");
    case QMetaType::QDateTime:
        return py::module_::import("datetime").attr("datetime");
    case QMetaType::QDate:
        return py::module_::import("datetime").attr("date");
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return builtins.attr("list");
    // Text lands here, and so do URLs, which toPython() hands over as text.
    default:
        return builtins.attr("str");
    }
}

py::list properties()
{
    py::list list;
    for (const QString &name : PropertyInfo::allNames()) {
        const PropertyInfo info = PropertyInfo::fromName(name);
        py::dict entry;
        entry["name"] = toPython(info.name());
        entry["label"] = toPython(info.displayName());
        // This is the type of a single value. extract() gives a list of such values when a file
        // has several for the property.
        entry["type"] = pythonType(int(info.valueType()));
        list.append(entry);
    }
    return list;
}

py::str format(const std::string &name, const py::handle &value)
{
    // The value is converted by its Python type alone, without the type and range checks that
    // write() makes. An unknown name raises KeyError, and a value of an unsupported type raises
    // TypeError.
    return toPython(propertyFromPython(name).formatAsDisplayString(variantFromPython(value)));
}
}

void addVocabulary(py::module_ &module)
{
    module.def("properties", &properties);
    module.def("format", &format, py::arg("name"), py::arg("value"));
}
