#ifndef VELMORA_EMBEDDEDIMAGEDATA_H
#define VELMORA_EMBEDDEDIMAGEDATA_H

/**
 * @file embeddedimagedata.h
 * Embedded pictures (cover art): EmbeddedImageData reads and writes them through the extractors and writers.
 */

#include <velmora/velmora_export.h>
#include <velmora/writestatus.h>

#include <QByteArray>
#include <QFlags>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace Velmora
{
struct EmbeddedImageDataPrivate;

/**
 * Embedded pictures of a file, such as cover art, by role, read and written
 * through whatever extractors and writers serve the file's MIME type.
 *
 * Every call builds its own extractor or writer collection, so it repeats the
 * whole plug-in discovery and keeps nothing between calls. The object owns only
 * a MIME database. Reentrant: one thread at a time per object; distinct objects
 * may be used from different threads at once (two writes into one file at once
 * are the caller's to avoid).
 */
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
    /// A set of roles, as imageData() takes it.
    Q_DECLARE_FLAGS(ImageTypes, ImageType)

    /// An object with its own MIME database.
    EmbeddedImageData();
    /// A new object of its own: there is no state worth sharing.
    EmbeddedImageData(const EmbeddedImageData &other);
    /// Keeps this object's own state: there is none worth copying.
    EmbeddedImageData &operator=(const EmbeddedImageData &other);
    virtual ~EmbeddedImageData();

    /**
     * The MIME types into which a writer found now embeds pictures (one that
     * implements WritableImagesInterface and names a role for the type), sorted,
     * each once; the same list for every object. Like the other calls it finds
     * the writers anew, loading every writer plug-in. Informative only:
     * imageData() and writeImageData() hand a file of any type to whatever serves it.
     */
    QStringList mimeTypes() const;

    /**
     * The pictures of the roles in @p types found in the file at @p filePath, by
     * role. The file's MIME type comes from its name and content; every extractor
     * of that type runs, asked for images only, and the pictures of the wanted
     * roles from the last one that reported any of them are returned. Empty when
     * no extractor serves the type, the file is missing, no picture of a wanted
     * role is found, or @p types is empty.
     */
    QMap<ImageType, QByteArray> imageData(const QString &filePath, ImageTypes types) const;

    /**
     * Writes @p images into the file at @p filePath through every writer of its
     * MIME type, handing them write data that carries the images and no
     * properties. @p images is left unchanged. A type that no writer serves
     * leaves the file untouched. writeStatus() tells how the call went.
     */
    void writeImageData(const QString &filePath, QMap<ImageType, QByteArray> &images);

    /**
     * The outcome of the latest writeImageData() on this object: NotSupported
     * when no writer serves the type; else the first failure a writer reported;
     * else Ok when a writer reported success, Unknown when none reported
     * anything. Ok before any write.
     */
    WriteStatus writeStatus() const;

private:
    std::unique_ptr<EmbeddedImageDataPrivate> d;
};
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Velmora::EmbeddedImageData::ImageTypes)

#endif
