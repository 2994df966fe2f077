#ifndef VELMORA_TAGLIBPICTURES_P_H
#define VELMORA_TAGLIBPICTURES_P_H

#include <velmora/embeddedimagedata.h>

#include <QByteArray>
#include <QMap>

namespace TagLib
{
class File;
class String;
}

namespace Velmora
{
namespace AudioTags
{
/// The role of picture type @p pictureType of ID3v2, FLAC, Ogg and ASF (0 to 20);
/// types outside that range are "Other".
EmbeddedImageData::ImageType imageTypeForPictureType(int pictureType);

/// The ID3v2 picture type (0 to 20) of @p imageType; -1 when it is not one role.
int pictureTypeForImageType(EmbeddedImageData::ImageType imageType);

/// The APEv2 item key of the cover of picture type @p pictureType (0 to 20), such
/// as "COVER ART (FRONT)"; empty for types outside that range.
TagLib::String apeCoverKey(int pictureType);

/// The pictures embedded in @p file by role: ID3v2 attached pictures, FLAC and Ogg
/// picture blocks, MP4 cover art, ASF pictures and APEv2 cover art items. When a
/// role occurs twice the first picture is kept.
QMap<EmbeddedImageData::ImageType, QByteArray> readPictures(TagLib::File *file);
}
}

#endif
