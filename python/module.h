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

// The system's reason, in the tool's words for the common ones.
QString systemErrorText(int error);
// Why @p path cannot be read as a file (and errno's code for it); empty when it can.
QString unreadableReason(const QString &path, int *code);
// An OSError of the subclass for @p code (FileNotFoundError, IsADirectoryError...), raised.
[[noreturn]] void raiseOSError(int code, const QString &reason, const pybind11::object &path);
// What a file manager shows, as the velmora tool decides it: the name decides unless
// the content clearly belongs to another format (the strict helper lets any content
// rule win, and weak ones mislabel Markdown or TeX files).
QString mimeTypeOf(const QString &path);

void addExtraction(pybind11::module_ &module);
void addVocabulary(pybind11::module_ &module);
void addWriting(pybind11::module_ &module);

#endif
