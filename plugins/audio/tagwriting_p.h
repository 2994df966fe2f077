#ifndef VELMORA_TAGWRITING_P_H
#define VELMORA_TAGWRITING_P_H

#include "taglibformats_p.h"

#include <velmora/extraction.h>

namespace TagLib
{
class File;
namespace ID3v2
{
class Tag;
}
}

namespace Velmora
{
namespace AudioTags
{
/// The properties writeTags() stores into files of @p format, in the order of the field table.
QList<Property::Property> writableProperties(AudioFormat format);

/// Every property that writeTags() stores into some format, in the order of the field table.
const QList<Property::Property> &everyWritableProperty();

/**
 * The ID3v2 tag that holds the tags of @p file when its format keeps them there
 * (MP3, WAV, AIFF), created when missing (a new one starts with the fields of the
 * file's RIFF INFO, ID3v1 or APEv2 tag); null for every other format. Owned by the file.
 */
TagLib::ID3v2::Tag *primaryId3v2Tag(TagLib::File *file);

/**
 * Replaces, in the tags of @p file (not yet saved), every field of each text and
 * integer property in @p values by the values given, oldest first; an empty value
 * clears the property. Fields of properties not given stay as they are. Values of
 * properties the format cannot hold are dropped. Where an ID3v2 tag holds the tags
 * the rating (0 to 10) goes into its popularimeters as star steps, elsewhere into a
 * percentage field; MP4 keeps fields without an atom of their own in iTunes freeform atoms.
 */
void writeTags(TagLib::File *file, const PropertyValueMap &values);
}
}

#endif
