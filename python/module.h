// What the parts of the Python module share: conversions between Qt's and Python's values.
#ifndef VELMORA_PYTHON_MODULE_H
#define VELMORA_PYTHON_MODULE_H

#include <velmora/embeddedimagedata.h>

#include <QString>
#include <QVariant>

#include <pybind11/pybind11.h>

pybind11::str toPython(const QString &text);
// str, int, float, bool, datetime (with its zone), date, or a list of those.
pybind11::object toPython(const QVariant &value);
// The reverse of toPython(); a TypeError for anything else.
QVariant variantFromPython(const pybind11::handle &value);
// A path given as str, bytes or os.PathLike, as the file system names it.
QString pathFromPython(const pybind11::handle &path);
// The role's name as the velmora tool spells it ("front-cover").
QString imageRoleName(Velmora::EmbeddedImageData::ImageType role);

void addExtraction(pybind11::module_ &module);
void addVocabulary(pybind11::module_ &module);

#endif
