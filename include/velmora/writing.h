#ifndef VELMORA_WRITING_H
#define VELMORA_WRITING_H

/**
 * @file writing.h
 * Writing: write data, writer plug-ins, writers and their collection.
 */

#include <velmora/embeddedimagedata.h>
#include <velmora/extraction.h>
#include <velmora/velmora_export.h>
#include <velmora/vocabulary.h>
#include <velmora/writestatus.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace Velmora
{
struct WriteDataPrivate;

/**
 * What a writer is asked to store: the path of one file, its MIME type, property
 * values and images to embed. A plain value owned by the caller; writers receive
 * it by constant reference and keep nothing of it after the call.
 * Reentrant: one thread at a time per object; copies are independent.
 */
class VELMORA_EXPORT WriteData
{
public:
    /**
     * A write request for the file at @p url. When @p mimetype is empty the MIME
     * database settles the type from the file's name and content; a non-empty one
     * is taken as it is.
     */
    WriteData(const QString &url, const QString &mimetype);
    /// An independent copy of everything @p other holds.
    WriteData(const WriteData &other);
    /// Replaces everything this object holds by a copy of @p other.
    WriteData &operator=(const WriteData &other);
    virtual ~WriteData();

    /// Adds one more value of @p property; earlier values stay, the newest comes first.
    void add(Property::Property property, const QVariant &value);
    /// Replaces the images held so far by @p images; nothing is merged.
    void addImageData(const QMap<EmbeddedImageData::ImageType, QByteArray> &images);
    /// The images to embed, by role; empty when none are to be written.
    QMap<EmbeddedImageData::ImageType, QByteArray> imageData() const;

    /// Path of the file to write into, as given at construction.
    QString inputUrl() const;
    /// The MIME type given at construction, or the detected one when none was given.
    QString inputMimetype() const;
    /// Every value added, by property; within one property the newest value first.
    PropertyValueMap properties() const;
    /// The same complete map as properties().
    PropertyValueMap getAllProperties() const;

    /// Equal property maps, in order; the url, MIME type and images are not compared.
    bool operator==(const WriteData &other) const;

private:
    std::unique_ptr<WriteDataPrivate> d;
};

/**
 * Base class of writer plug-ins. A plug-in library declares
 * Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID) and
 * Q_INTERFACES(Velmora::WriterPlugin) and is installed below the plug-in
 * directory "ox5/velmora/writers" (ox6 on Qt 6). Its root object stays alive, with the library
 * loaded, until the process ends.
 *
 * Thread-safety: that one root object is shared by every collection in the
 * process, so write() and mimetypes() must be thread-safe: several threads may
 * call write() on the same object at once, each for its own file (writes into
 * one file at once are the caller's to avoid). The rules of ExtractorPlugin
 * apply: no per-call state in the object, a lock of its own around a library
 * that is not reentrant, and constructors never run two at once.
 */
class VELMORA_EXPORT WriterPlugin : public QObject
{
    Q_OBJECT
public:
    /// A plug-in object; the plug-in loader creates the root object without parent.
    explicit WriterPlugin(QObject *parent);
    ~WriterPlugin() override;

    /// The MIME types this plug-in can write.
    virtual QStringList mimetypes() const = 0;
    /// Stores the properties and images of @p data into the file data.inputUrl().
    virtual void write(const WriteData &data) = 0;
};

/**
 * An interface that a writer plug-in may implement besides WriterPlugin to tell
 * how a write went. A plug-in declares it with
 * Q_INTERFACES(Velmora::WriterPlugin Velmora::WriterStatusInterface); Writer
 * finds it with qobject_cast and then calls writeWithStatus() in place of
 * WriterPlugin::write(). A plug-in that implements it should make its
 * write() call writeWithStatus(), so that both do the same.
 *
 * A plug-in that writes into a file must leave it either as it was or
 * completely written, whatever fails midway (the library's writers produce
 * the new version beside the original and rename it over it), and report
 * the failure here.
 */
class VELMORA_EXPORT WriterStatusInterface
{
public:
    virtual ~WriterStatusInterface();

    /// Writes @p data as WriterPlugin::write() does and tells how it went; never Unknown.
    virtual WriteStatus writeWithStatus(const WriteData &data) = 0;
};

/**
 * Optional interface of a writer plug-in that can say which properties it
 * stores, so that an application offers only those for editing. A plug-in derives
 * from WriterPlugin and this class and lists both in Q_INTERFACES; Writer finds it
 * with qobject_cast. Plug-ins without it keep working: they just do not say.
 */
class VELMORA_EXPORT WritablePropertiesInterface
{
public:
    virtual ~WritablePropertiesInterface();
    /// The properties write() stores into files of @p mimetype; empty for a type not served.
    virtual QList<Property::Property> writableProperties(const QString &mimetype) const = 0;
};

/**
 * Optional interface of a writer plug-in that embeds pictures (cover art) from
 * WriteData::imageData(), so that EmbeddedImageData::mimeTypes() and applications
 * know where a picture can go. A plug-in derives from WriterPlugin and this class
 * and lists both in Q_INTERFACES; Writer finds it with qobject_cast. Plug-ins
 * without it are taken to store no pictures.
 */
class VELMORA_EXPORT WritableImagesInterface
{
public:
    virtual ~WritableImagesInterface();
    /// The picture roles write() stores into files of @p mimetype; none for a type not served.
    virtual EmbeddedImageData::ImageTypes writableImageTypes(const QString &mimetype) const = 0;
};

class WriterCollection;
struct WriterCollectionPrivate;
struct WriterPrivate;

/**
 * Handle of one writer plug-in, made and owned by a WriterCollection, which
 * places the plug-in into it. Move-only; a moved-from writer may only be destroyed.
 * Used on the thread that uses its collection.
 */
class VELMORA_EXPORT Writer
{
public:
    /// Whether the writer deletes its plug-in object.
    enum WriterPluginOwnership {
        OwnedByWriter = 0, ///< deleted with the writer
        NotOwnedByWriter = 1, ///< left alive, as the root object of a plug-in library must be
    };

    /// A writer without plug-in; only a collection gives it one.
    Writer();
    /// Takes over the plug-in and state of @p other, which may then only be destroyed.
    Writer(Writer &&other) noexcept;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    Writer &operator=(Writer &&) = delete;
    /// Deletes the plug-in object when the writer owns it.
    virtual ~Writer();

    /**
     * Hands @p data to the plug-in; does nothing when the writer has no plug-in.
     * The outcome is kept for status().
     */
    void write(const WriteData &data);
    /**
     * The outcome of the latest write() through this writer: what the plug-in
     * reported when it implements WriterStatusInterface, Unknown when it does
     * not, NotSupported without plug-in; Ok before any write.
     */
    WriteStatus status() const;
    /// The plug-in's MIME types, asked anew on every call; empty without plug-in.
    QStringList mimetypes() const;
    /// Whether destroying the writer deletes its plug-in object.
    void setAutoDeletePlugin(WriterPluginOwnership autoDelete);
    /**
     * The properties the plug-in stores into files of @p mimetype, when it implements
     * WritablePropertiesInterface; otherwise empty, with *@p known (when given) set to false.
     */
    QList<Property::Property> writableProperties(const QString &mimetype, bool *known = nullptr) const;
    /**
     * The picture roles the plug-in stores into files of @p mimetype, when it
     * implements WritableImagesInterface; otherwise none.
     */
    EmbeddedImageData::ImageTypes writableImageTypes(const QString &mimetype) const;
    /**
     * The properties of the latest write()'s data that the plug-in does not store
     * into files of the data's MIME type (by writableProperties()), in the order
     * of the data, each once: a status of Ok says only that the rest was written.
     * Empty when every property can be stored, when the plug-in does not tell
     * what it stores, and before any write.
     */
    QList<Property::Property> unwrittenProperties() const;

private:
    std::unique_ptr<WriterPrivate> d;
    friend struct WriterCollectionPrivate;
};

/**
 * Every writer of the installation, found once at construction: the writer
 * plug-ins of the plug-in directory "ox5/velmora/writers" (ox6 on Qt 6; all loaded at once)
 * and the helper programs of the external writer directory.
 * Neither copied nor moved. Reentrant: one collection and its writers are used
 * by one thread at a time; collections on different threads may write at once.
 */
class VELMORA_EXPORT WriterCollection
{
public:
    WriterCollection();
    WriterCollection(const WriterCollection &) = delete;
    WriterCollection &operator=(const WriterCollection &) = delete;
    virtual ~WriterCollection();

    /**
     * The writers for @p mimetype, or for its nearest ancestor that has any
     * ("application/octet-stream" never counts as an ancestor); empty when none fits.
     * A writer that tells what it writes (Writer::writableProperties()) is left out
     * where it stores neither a property nor a picture in files of @p mimetype.
     * The collection keeps ownership: the pointers live as long as the collection
     * and must not be deleted. After Writer::write(), Writer::status() tells how
     * the write went.
     */
    QList<Writer *> fetchWriters(const QString &mimetype) const;

private:
    std::unique_ptr<WriterCollectionPrivate> d;
};
}

/// The interface identifier of WriterPlugin, the IID its plug-ins declare; fixed for good.
#define VELMORA_WRITER_PLUGIN_IID "org.ox.velmora.WriterPlugin"
Q_DECLARE_INTERFACE(Velmora::WriterPlugin, VELMORA_WRITER_PLUGIN_IID)
Q_DECLARE_INTERFACE(Velmora::WriterStatusInterface, "org.ox.velmora.WriterStatusInterface")
Q_DECLARE_INTERFACE(Velmora::WritablePropertiesInterface, "org.ox.velmora.WritablePropertiesInterface")
Q_DECLARE_INTERFACE(Velmora::WritableImagesInterface, "org.ox.velmora.WritableImagesInterface")

#endif
