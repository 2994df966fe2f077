// A writer plug-in that writes nothing and says it stores pictures of the roles
// PICTURE_ROLES (a sum of role values, 0 for none) into each of PICTURE_MIMETYPES
// (a comma list).
#include <velmora/writing.h>

class PictureWriter : public Velmora::WriterPlugin, public Velmora::WritableImagesInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID)
    Q_INTERFACES(Velmora::WriterPlugin Velmora::WritableImagesInterface)

public:
    explicit PictureWriter(QObject *parent = nullptr)
        : WriterPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return QStringLiteral(PICTURE_MIMETYPES).split(QLatin1Char(','));
    }

    void write(const Velmora::WriteData &) override
    {
    }

    Velmora::EmbeddedImageData::ImageTypes writableImageTypes(const QString &mimetype) const override
    {
        using Roles = Velmora::EmbeddedImageData::ImageTypes;
        return mimetypes().contains(mimetype) ? Roles(QFlag(PICTURE_ROLES)) : Roles();
    }
};

#include "picturewriter.moc"
