/*
 * Puts images into the tags of an open TagLib file, where they stay in memory until the caller
 * saves it. writePictures() first reduces the map to a list of usable pictures, then picks one
 * writer by the file's dynamic type; a file that matches none is left as it is. The writers
 * replace what the tag holds for a picture's type, each in the way its container allows. The role
 * queries at the end describe the same abilities without a file, so they must change together with
 * the writers.
 */
#include "picturewriting_p.h"

#include "taglibformats_p.h"
#include "taglibpictures_p.h"
#include "tagwriting_p.h"

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/oggfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <QMimeDatabase>

namespace Velmora
{
namespace AudioTags
{
namespace
{
// One picture to store: its ID3v2 picture type, bytes and image MIME type.
struct Picture {
    // The number goes unchanged into the ID3v2, FLAC and ASF type enums, which share one
    // numbering; picturesToWrite() lets no negative one through.
    int type;
    TagLib::ByteVector data;
    QString mimeType;
};

QList<Picture> picturesToWrite(const QMap<EmbeddedImageData::ImageType, QByteArray> &images)
{
    const QMimeDatabase mimeDatabase;
    QList<Picture> pictures;
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        const int type = pictureTypeForImageType(it.key());
        // Roles without a picture type and empty images drop out here, so passing an empty image
        // does not delete a stored picture.
        if (type < 0 || it.value().isEmpty())
            continue;
        // The MIME type is detected from the bytes, since the map carries only role and data.
        const QString mimeType = mimeDatabase.mimeTypeForData(it.value()).name();
        pictures.append({type, TagLib::ByteVector(it.value().constData(), uint(it.value().size())), mimeType});
    }
    return pictures;
}

TagLib::String latin1(const QString &text)
{
    return TagLib::String(text.toLatin1().toStdString(), TagLib::String::Latin1);
}

void writeId3v2(TagLib::ID3v2::Tag *tag, const QList<Picture> &pictures)
{
    for (const Picture &picture : pictures) {
        // The list is a copy, so removing frames from the tag does not disturb the loop. An APIC
        // frame of another class has no type to compare and stays.
        const TagLib::ID3v2::FrameList frames = tag->frameList("APIC");
        for (TagLib::ID3v2::Frame *frame : frames) {
            auto *old = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
            if (old && old->type() == picture.type)
                tag->removeFrame(old);
        }
        auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::Type(picture.type));
        frame->setMimeType(latin1(picture.mimeType));
        frame->setPicture(picture.data);
        // The tag takes ownership of the frame, hence no delete here.
        tag->addFrame(frame);
    }
}

TagLib::FLAC::Picture *newPictureBlock(const Picture &picture)
{
    auto *block = new TagLib::FLAC::Picture;
    block->setType(TagLib::FLAC::Picture::Type(picture.type));
    block->setMimeType(latin1(picture.mimeType));
    block->setData(picture.data);
    return block;
}

// The first picture block of @p type in @p owner (a FLAC file or a Xiph comment), or null.
// The list a Xiph comment hands out shares its auto-deleting storage: a copy still alive
// when the comment changes its list would delete every picture, so none outlives the search.
template<typename Owner>
TagLib::FLAC::Picture *pictureBlockOfType(Owner *owner, int type)
{
    const TagLib::List<TagLib::FLAC::Picture *> blocks = owner->pictureList();
    for (TagLib::FLAC::Picture *block : blocks) {
        if (block->type() == type)
            return block;
    }
    return nullptr;
}

template<typename Owner>
void writePictureBlocks(Owner *owner, const QList<Picture> &pictures)
{
    for (const Picture &picture : pictures) {
        // Each pass searches afresh, because the removal deletes the block and changes the list.
        // The loop ends when no block of the type is left, so duplicates go as well.
        while (TagLib::FLAC::Picture *old = pictureBlockOfType(owner, picture.type))
            owner->removePicture(old, true);
        owner->addPicture(newPictureBlock(picture));
    }
}

TagLib::MP4::CoverArt::Format mp4Format(const QString &mimeType)
{
    if (mimeType == QLatin1String("image/jpeg"))
        return TagLib::MP4::CoverArt::JPEG;
    if (mimeType == QLatin1String("image/png"))
        return TagLib::MP4::CoverArt::PNG;
    if (mimeType == QLatin1String("image/bmp"))
        return TagLib::MP4::CoverArt::BMP;
    if (mimeType == QLatin1String("image/gif"))
        return TagLib::MP4::CoverArt::GIF;
    // An image of another type is still stored by writeMp4(), only marked as unknown.
    return TagLib::MP4::CoverArt::Unknown;
}

// The extractor takes the first cover as the front cover; later covers stay behind it.
void writeMp4(TagLib::MP4::File *file, const QList<Picture> &pictures)
{
    for (const Picture &picture : pictures) {
        if (picture.type != TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            continue;
        TagLib::MP4::Tag *tag = file->tag();
        TagLib::MP4::CoverArtList covers;
        if (tag->contains("covr"))
            covers = tag->item("covr").toCoverArtList();
        const TagLib::MP4::CoverArt cover(mp4Format(picture.mimeType), picture.data);
        // Stored covers A and B become the new one and B. The list is a copy of the item's, so
        // setItem() has to put it back.
        if (covers.isEmpty())
            covers.append(cover);
        else
            covers.front() = cover;
        tag->setItem("covr", TagLib::MP4::Item(covers));
    }
}

void writeAsf(TagLib::ASF::Tag *tag, const QList<Picture> &pictures)
{
    for (const Picture &picture : pictures) {
        // setAttribute() replaces the whole attribute, so the values to survive are collected
        // first, including those that do not parse as pictures. With types 3 and 4 stored, writing
        // a new 3 leaves the old 4 followed by the new 3. The attribute is read again for each
        // picture, which keeps the ones added earlier in this loop.
        TagLib::ASF::AttributeList kept;
        if (tag->contains("WM/Picture")) {
            const TagLib::ASF::AttributeList attributes = tag->attribute("WM/Picture");
            for (const TagLib::ASF::Attribute &attribute : attributes) {
                const TagLib::ASF::Picture old = attribute.toPicture();
                if (!old.isValid() || old.type() != picture.type)
                    kept.append(attribute);
            }
        }
        TagLib::ASF::Picture asfPicture;
        asfPicture.setType(TagLib::ASF::Picture::Type(picture.type));
        asfPicture.setMimeType(latin1(picture.mimeType));
        asfPicture.setPicture(picture.data);
        kept.append(TagLib::ASF::Attribute(asfPicture));
        tag->setAttribute("WM/Picture", kept);
    }
}

// An APEv2 cover item holds a file name, a NUL and the picture bytes.
void writeApe(TagLib::APE::Tag *tag, const QList<Picture> &pictures)
{
    const QMimeDatabase mimeDatabase;
    for (const Picture &picture : pictures) {
        // A PNG is named "cover.png"; a type without a known suffix gives "cover.bin".
        const QString suffix = mimeDatabase.mimeTypeForName(picture.mimeType).preferredSuffix();
        TagLib::ByteVector value(latin1(QStringLiteral("cover.") + (suffix.isEmpty() ? QStringLiteral("bin") : suffix)).data(TagLib::String::Latin1));
        value.append('\0');
        value.append(picture.data);
        const TagLib::String key = apeCoverKey(picture.type);
        // The last argument marks the item as binary rather than text. An item already under this
        // key is replaced, so a key holds one picture.
        tag->setItem(key, TagLib::APE::Item(key, value, true));
    }
}

// The APEv2 tag of the formats whose tags live there, created when missing.
TagLib::APE::Tag *primaryApeTag(TagLib::File *file)
{
    if (auto *ape = dynamic_cast<TagLib::APE::File *>(file))
        return ape->APETag(true);
    if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(file))
        return wavPack->APETag(true);
    if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file))
        return mpc->APETag(true);
    return nullptr;
}
}

void writePictures(TagLib::File *file, const QMap<EmbeddedImageData::ImageType, QByteArray> &images)
{
    const QList<Picture> pictures = picturesToWrite(images);
    // Returning here also keeps the tags untouched: primaryApeTag() creates a missing tag, which
    // would otherwise be added with nothing to hold.
    if (pictures.isEmpty())
        return;
    // Native FLAC keeps pictures in its own metadata blocks, so the file itself is the owner; for
    // Ogg it is the Xiph comment. Both offer the same picture methods, which is what the template
    // relies on.
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file))
        writePictureBlocks(flac, pictures);
    else if (auto *ogg = dynamic_cast<TagLib::Ogg::File *>(file)) {
        if (auto *comment = dynamic_cast<TagLib::Ogg::XiphComment *>(ogg->tag()))
            writePictureBlocks(comment, pictures);
    } else if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file))
        writeMp4(mp4, pictures);
    else if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file))
        writeAsf(asf->tag(), pictures);
    else if (TagLib::ID3v2::Tag *id3v2 = primaryId3v2Tag(file))
        writeId3v2(id3v2, pictures);
    else if (TagLib::APE::Tag *ape = primaryApeTag(file))
        writeApe(ape, pictures);
}

EmbeddedImageData::ImageTypes everyPictureRole()
{
    EmbeddedImageData::ImageTypes roles;
    // ID3v2 picture types run from 0 to 20, both included.
    for (int type = 0; type <= 20; ++type)
        roles |= imageTypeForPictureType(type);
    return roles;
}

EmbeddedImageData::ImageTypes writablePictureRoles(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Unknown:
        return {};
    case AudioFormat::Mp4:
        // Mirrors writeMp4(), which skips every other type.
        return EmbeddedImageData::FrontCover;
    // A format added to the enum gets all roles unless it is given its own case.
    default:
        return everyPictureRole();
    }
}
}
}
