#ifndef VELMORA_EMBEDDEDIMAGEDATA_H
#define VELMORA_EMBEDDEDIMAGEDATA_H

#include <velmora/velmora_export.h>

#include <QFlags>

namespace Velmora
{
/// Embedded pictures of a file, such as cover art, by role.
class VELMORA_EXPORT EmbeddedImageData
{
public:
    /// The role of one picture: the picture types of the ID3v2 attached-picture frame, as single bits.
    enum ImageType : quint32 {
        Other = 0x00000001,
        FileIcon = 0x00000002,
        OtherFileIcon = 0x00000004,
        FrontCover = 0x00000008,
        BackCover = 0x00000010,
        LeafletPage = 0x00000020,
        Media = 0x00000040,
        LeadArtist = 0x00000080,
        Artist = 0x00000100,
        Conductor = 0x00000200,
        Band = 0x00000400,
        Composer = 0x00000800,
        Lyricist = 0x00001000,
        RecordingLocation = 0x00002000,
        DuringRecording = 0x00004000,
        DuringPerformance = 0x00008000,
        MovieScreenCapture = 0x00010000,
        ColouredFish = 0x00020000,
        Illustration = 0x00040000,
        BandLogo = 0x00080000,
        PublisherLogo = 0x00100000,
    };
    Q_DECLARE_FLAGS(ImageTypes, ImageType)
};
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Velmora::EmbeddedImageData::ImageTypes)

#endif
