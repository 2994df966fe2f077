#ifndef VELMORA_TOOL_IMAGEROLES_H
#define VELMORA_TOOL_IMAGEROLES_H

#include <velmora/embeddedimagedata.h>

#include <QString>
#include <QStringList>

// Command-line names of picture roles: "front-cover", "back-cover", ...
QString imageRoleName(Velmora::EmbeddedImageData::ImageType role);
// The role of a command-line name; false when the name is unknown.
bool imageRoleFromName(const QString &name, Velmora::EmbeddedImageData::ImageType *role);
QStringList imageRoleNames();

#endif
