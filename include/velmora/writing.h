#ifndef VELMORA_WRITING_H
#define VELMORA_WRITING_H

#include <velmora/embeddedimagedata.h>
#include <velmora/extraction.h>
#include <velmora/velmora_export.h>
#include <velmora/vocabulary.h>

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
    WriteData(const WriteData &other);
    WriteData &operator=(const WriteData &other);
    virtual ~WriteData();

    /// Adds one more value of @p property; earlier values stay, the newest comes first.
    void add(Property::Property property, const QVariant &value);
    /// Replaces the images held so far by @p images; nothing is merged.
    void addImageData(const QMap<EmbeddedImageData::ImageType, QByteArray> &images);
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
 * Q_PLUGIN_METADATA(IID "org.ox.velmora.WriterPlugin") and
 * Q_INTERFACES(Velmora::WriterPlugin) and is installed below the plug-in
 * directory "ox5/velmora/writers". Its root object stays alive, with the library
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
    explicit WriterPlugin(QObject *parent);
    ~WriterPlugin() override;

    /// The MIME types this plug-in can write.
    virtual QStringList mimetypes() const = 0;
    /// Stores the properties and images of @p data into the file data.inputUrl().
    virtual void write(const WriteData &data) = 0;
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
    enum WriterPluginOwnership {
        OwnedByWriter = 0,
        NotOwnedByWriter = 1,
    };

    Writer();
    Writer(Writer &&other) noexcept;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    Writer &operator=(Writer &&) = delete;
    /// Deletes the plug-in object when the writer owns it.
    virtual ~Writer();

    /// Hands @p data to the plug-in; does nothing when the writer has no plug-in.
    void write(const WriteData &data);
    /// The plug-in's MIME types, asked anew on every call; empty without plug-in.
    QStringList mimetypes() const;
    /// Whether destroying the writer deletes its plug-in object.
    void setAutoDeletePlugin(WriterPluginOwnership autoDelete);

private:
    std::unique_ptr<WriterPrivate> d;
    friend struct WriterCollectionPrivate;
};

/**
 * Every writer of the installation, found once at construction: the writer
 * plug-ins of the plug-in directory "ox5/velmora/writers" (all loaded at once)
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
     * The collection keeps ownership: the pointers live as long as the collection
     * and must not be deleted.
     */
    QList<Writer *> fetchWriters(const QString &mimetype) const;

private:
    std::unique_ptr<WriterCollectionPrivate> d;
};
}

Q_DECLARE_INTERFACE(Velmora::WriterPlugin, "org.ox.velmora.WriterPlugin")

#endif
