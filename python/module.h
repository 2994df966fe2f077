// What the parts of the Python module share: conversions between Qt's and Python's values.
#ifndef VELMORA_PYTHON_MODULE_H
#define VELMORA_PYTHON_MODULE_H

#include "fileproblems.h"

#include <velmora/vocabulary.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <pybind11/pybind11.h>

pybind11::str toPython(const QString &text);
// str, int, float, bool, datetime (with its zone), date, or a list of those.
pybind11::object toPython(const QVariant &value);
// The reverse of toPython(); a TypeError for anything else.
QVariant variantFromPython(const pybind11::handle &value);
// The bytes of a path given as str, bytes or os.PathLike, as the file system names it.
QByteArray rawPathFromPython(const pybind11::handle &path);
// The same path as Qt names it; a ValueError for a name that is not valid UTF-8,
// which Qt could not give back as its bytes (only reading takes such names).
QString pathFromPython(const pybind11::handle &path);
// The property named @p name (or labelled so), in any letter case; a KeyError for none.
Velmora::PropertyInfo propertyFromPython(const std::string &name);

// An OSError of the subclass for the problem's error (FileNotFoundError, IsADirectoryError...), raised.
[[noreturn]] void raiseOSError(const FileProblem &problem, const pybind11::object &path);

void addExtraction(pybind11::module_ &module);
void addVocabulary(pybind11::module_ &module);
void addWriting(pybind11::module_ &module);

#endif
