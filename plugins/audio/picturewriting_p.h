#ifndef VELMORA_PICTUREWRITING_P_H
#define VELMORA_PICTUREWRITING_P_H

#include "taglibformats_p.h"

#include <velmora/embeddedimagedata.h>

#include <QByteArray>
#include <QMap>

namespace TagLib
{
class File;
}

namespace Velmora
{
namespace AudioTags
{
/**
 * Stores @p images in @p file (not yet saved) as pictures of their roles: each
 * replaces the pictures of its role, pictures of other roles stay. ID3v2 attached
 * pictures (MP3, WAV, AIFF), FLAC and Ogg picture blocks, ASF pictures and APEv2
 * cover items keep every role; MP4 cover art has no roles, so only the front cover
 * is written there, as the first cover. Empty pictures are skipped.
 */
void writePictures(TagLib::File *file, const QMap<EmbeddedImageData::ImageType, QByteArray> &images);

/// Every role writePictures() stores into some format.
EmbeddedImageData::ImageTypes everyPictureRole();
/// The roles writePictures() stores into files of @p format: MP4's front cover alone, none for Unknown.
EmbeddedImageData::ImageTypes writablePictureRoles(AudioFormat format);
}
}

#endif
