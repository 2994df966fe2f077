#ifndef VELMORA_WRITERPLUGINBASE_P_H
#define VELMORA_WRITERPLUGINBASE_P_H

#include <velmora/velmora_export.h>
#include <velmora/writing.h>

#include <memory>

namespace Velmora
{
struct WriterPluginBasePrivate;

/**
 * The largest file a writer rebuilds in memory (FileReplacement::rewrite()); a
 * larger one is refused rather than swapped out.
 */
constexpr qint64 MaxRewrittenSize = 512 * 1024 * 1024;

/// Whether @p properties holds a value of any of @p wanted.
VELMORA_EXPORT bool containsAny(const PropertyValueMap &properties, const QList<Property::Property> &wanted);

/**
 * The shell of the library's own writer plug-ins: the MIME types served, the
 * properties stored into them, write() done through writeWithStatus(), and one
 * debug message naming the file for every failed write (the caller reports the
 * failure itself, from the status). A plug-in derives from it,
 * declares Q_OBJECT and Q_PLUGIN_METADATA, and implements writeFile(); the
 * interfaces come with the base. Exported for the library's own plug-ins; not a
 * public interface.
 *
 * Thread-safe as WriterPlugin asks: the lists never change after construction,
 * and writeFile() must keep its state on the stack.
 */
class VELMORA_EXPORT WriterPluginBase : public WriterPlugin,
                                        public WriterStatusInterface,
                                        public WritablePropertiesInterface,
                                        public WritableImagesInterface
{
    Q_OBJECT
    Q_INTERFACES(Velmora::WriterPlugin Velmora::WriterStatusInterface Velmora::WritablePropertiesInterface
                     Velmora::WritableImagesInterface)

public:
    /**
     * A writer of @p mimetypes that stores @p properties, and pictures of the
     * roles @p images, into files of each of them.
     */
    WriterPluginBase(const QStringList &mimetypes, const QList<Property::Property> &properties,
                     EmbeddedImageData::ImageTypes images, QObject *parent);
    ~WriterPluginBase() override;

    QStringList mimetypes() const override;
    /// The properties given at construction for a type served; empty for any other.
    QList<Property::Property> writableProperties(const QString &mimetype) const override;
    /// The picture roles given at construction for a type served; none for any other.
    EmbeddedImageData::ImageTypes writableImageTypes(const QString &mimetype) const override;

    /// writeWithStatus(), its outcome dropped.
    void write(const WriteData &data) final;
    /**
     * Refuses, as NotSupported, data that carries none of the properties and no
     * picture of the roles given at construction; else what writeFile() answers.
     * A failure is logged, as a debug message naming the file.
     */
    WriteStatus writeWithStatus(const WriteData &data) override;

protected:
    /// Stores @p data, which carries something to store, into its file; throws nothing.
    virtual WriteStatus writeFile(const WriteData &data) = 0;

private:
    std::unique_ptr<WriterPluginBasePrivate> d;
};
}

#endif
