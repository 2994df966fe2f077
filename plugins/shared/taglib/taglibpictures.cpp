/*
 * Collects the pictures embedded in an audio file into one map from role to image bytes, and
 * converts between numeric picture types, role flags and APEv2 item keys. readPictures probes the
 * file's class and its tags, and hands what it finds to a reader for that storage form. The
 * readers all pass through insertPicture, which keeps the first picture for a role, so the order
 * of the probes decides which source wins.
 */
#include "taglibformats_p.h"
#include "taglibpictures_p.h"

#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/oggfile.h>
#include <taglib/xiphcomment.h>

#include <iterator>

namespace Velmora
{
namespace AudioTags
{
namespace
{
using ImageMap = QMap<EmbeddedImageData::ImageType, QByteArray>;

// APEv2 names its cover items after the ID3v2 picture types, in the same order.
const char *const apeCoverNames[] = {
    "Other", "Icon", "Other Icon", "Front", "Back", "Leaflet", "Media",
    "Lead Artist", "Artist", "Conductor", "Band", "Composer", "Lyricist",
    "Recording Location", "During Recording", "During Performance", "Video Capture",
    "Fish", "Illustration", "Band Logotype", "Publisher Logotype",
};

// Empty data does not claim a role, so a later picture with bytes can still fill it. Types outside
// 0 to 20 share one role: of two pictures with types 25 and 30, the first is kept.
void insertPicture(ImageMap &images, int pictureType, const TagLib::ByteVector &data)
{
    const EmbeddedImageData::ImageType role = imageTypeForPictureType(pictureType);
    if (data.isEmpty() || images.contains(role))
        return;
    // Copies the bytes, so the map stays valid after the TagLib file is gone.
    images.insert(role, QByteArray(data.data(), int(data.size())));
}

void readId3v2(TagLib::ID3v2::Tag *tag, ImageMap &images)
{
    const TagLib::ID3v2::FrameList frames = tag->frameList("APIC");
    for (TagLib::ID3v2::Frame *frame : frames) {
        // The cast skips a frame that has this identifier but was not parsed into a picture
        // object.
        if (auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame))
            insertPicture(images, picture->type(), picture->picture());
    }
}

void readPictureBlocks(const TagLib::List<TagLib::FLAC::Picture *> &pictures, ImageMap &images)
{
    for (TagLib::FLAC::Picture *picture : pictures)
        insertPicture(images, picture->type(), picture->data());
}

// MP4 cover art carries no role: the first picture is taken as the front cover.
void readMp4(TagLib::MP4::File *file, ImageMap &images)
{
    if (!file->hasMP4Tag() || !file->tag()->contains("covr"))
        return;
    const TagLib::MP4::CoverArtList covers = file->tag()->item("covr").toCoverArtList();
    // Front cover is type 3, stored under the role with value 1 << 3 = 8.
    if (!covers.isEmpty())
        insertPicture(images, TagLib::ID3v2::AttachedPictureFrame::FrontCover, covers.front().data());
}

void readAsf(TagLib::ASF::Tag *tag, ImageMap &images)
{
    if (!tag || !tag->contains("WM/Picture"))
        return;
    const TagLib::ASF::AttributeList attributes = tag->attribute("WM/Picture");
    for (const TagLib::ASF::Attribute &attribute : attributes) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        // An attribute under this name that holds no usable picture converts to an invalid one and
        // is skipped.
        if (picture.isValid())
            insertPicture(images, picture.type(), picture.picture());
    }
}

// An APEv2 cover item holds a file name, a NUL and the picture bytes.
void readApe(TagLib::APE::Tag *tag, ImageMap &images)
{
    const TagLib::APE::ItemListMap items = tag->itemListMap();
    // Walks the name table rather than the tag's items, so the index is also the picture type.
    for (int type = 0; type < int(std::size(apeCoverNames)); ++type) {
        const auto item = items.find(apeCoverKey(type));
        if (item == items.end() || item->second.type() != TagLib::APE::Item::Binary)
            continue;
        const TagLib::ByteVector value = item->second.binaryData();
        // With "a.jpg" in front, the NUL is at 5 and the picture starts at 6. Without a NUL the
        // item is skipped; with nothing after it, insertPicture drops the empty data.
        const int nul = value.find('\0');
        if (nul >= 0)
            insertPicture(images, type, value.mid(nul + 1));
    }
}
}

EmbeddedImageData::ImageType imageTypeForPictureType(int pictureType)
{
    // Keeps the shift below within the flag bits in use; a negative or too large shift count would
    // be undefined.
    if (pictureType < 0 || pictureType > 20)
        return EmbeddedImageData::Other;
    return EmbeddedImageData::ImageType(1u << pictureType);
}

// Reverses the shift by trying each single bit: 8 gives 3, while 0 or a combination such as 8 | 16
// = 24 matches none and gives -1.
int pictureTypeForImageType(EmbeddedImageData::ImageType imageType)
{
    for (int pictureType = 0; pictureType <= 20; ++pictureType) {
        if (quint32(imageType) == (1u << pictureType))
            return pictureType;
    }
    return -1;
}

TagLib::String apeCoverKey(int pictureType)
{
    if (pictureType < 0 || pictureType >= int(std::size(apeCoverNames)))
        return TagLib::String();
    // Upper case because TagLib stores APEv2 keys that way, and readApe looks this key up
    // directly: type 7 becomes "COVER ART (LEAD ARTIST)".
    return TagLib::String("COVER ART (") + TagLib::String(apeCoverNames[pictureType]).upper() + ")";
}

QMap<EmbeddedImageData::ImageType, QByteArray> readPictures(TagLib::File *file)
{
    ImageMap images;
    // These tests are not exclusive. A FLAC file may also have an ID3v2 tag, and its picture
    // blocks win for a shared role because they are read first.
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file))
        readPictureBlocks(flac->pictureList(), images);
    if (auto *ogg = dynamic_cast<TagLib::Ogg::File *>(file)) {
        if (auto *comment = dynamic_cast<TagLib::Ogg::XiphComment *>(ogg->tag()))
            readPictureBlocks(comment->pictureList(), images);
    }
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file))
        readMp4(mp4, images);
    if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file))
        readAsf(asf->tag(), images);
    if (TagLib::ID3v2::Tag *id3v2 = id3v2TagOf(file))
        readId3v2(id3v2, images);
    // Read last, so in an MP3 with both tags the ID3v2 picture of a role takes precedence.
    if (TagLib::APE::Tag *ape = apeTagOf(file))
        readApe(ape, images);
    return images;
}
}
}
