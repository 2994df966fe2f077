/*
 * Answers a writer's capability queries from lists fixed at construction and screens its writes.
 * The constructor fills a private record that the query methods read. writeWithStatus() uses the
 * same record to decide whether writeFile() is called at all, and write() goes through it too.
 */
#include "pluginsupport/writerpluginbase_p.h"

#include "pluginsupport/logging_p.h"
#include "pluginsupport/writtenvalues_p.h"

#include <algorithm>

namespace Velmora
{
// The constructor fills this by position, so its initialisers must follow the order of the
// members.
struct WriterPluginBasePrivate {
    QStringList mimetypes;
    QList<Property::Property> properties;
    EmbeddedImageData::ImageTypes images;
};

// One match is enough; an empty wanted list gives false.
bool containsAny(const PropertyValueMap &properties, const QList<Property::Property> &wanted)
{
    return std::any_of(wanted.cbegin(), wanted.cend(),
                       [&properties](Property::Property property) { return properties.contains(property); });
}

WriterPluginBase::WriterPluginBase(const QStringList &mimetypes, const QList<Property::Property> &properties,
                                   EmbeddedImageData::ImageTypes images, QObject *parent)
    : WriterPlugin(parent)
    , d(new WriterPluginBasePrivate{mimetypes, properties, images})
{
}

WriterPluginBase::~WriterPluginBase() = default;

QStringList WriterPluginBase::mimetypes() const
{
    return d->mimetypes;
}

QList<Property::Property> WriterPluginBase::writableProperties(const QString &mimetype) const
{
    // The name must match a listed one exactly; an unlisted type gets an empty list.
    return d->mimetypes.contains(mimetype) ? d->properties : QList<Property::Property>();
}

EmbeddedImageData::ImageTypes WriterPluginBase::writableImageTypes(const QString &mimetype) const
{
    return d->mimetypes.contains(mimetype) ? d->images : EmbeddedImageData::ImageTypes();
}

void WriterPluginBase::write(const WriteData &data)
{
    // The status is dropped here, so a failure shows only in the debug log.
    writeWithStatus(data);
}

WriteStatus WriterPluginBase::writeWithStatus(const WriteData &data)
{
    // One storable item is enough: a supported property beside an unsupported one still reaches
    // writeFile(). Images count only if this writer has image types and the data holds an image;
    // neither the kind of image nor the MIME type is compared here.
    const bool storable = containsAny(data.properties(), d->properties) || (d->images && !data.imageData().isEmpty());
    // metaObject() is virtual, so the refusal names the concrete plug-in class if that declares
    // Q_OBJECT.
    const WriteStatus status = storable ? writeFile(data)
                                        : WrittenValues::refusal(WriteStatus::NotSupported,
                                                                 QStringLiteral("nothing given can be stored by ")
                                                                     + QLatin1String(metaObject()->className()));
    if (!status.isOk()) {
        qCDebug(VELMORA_LOG) << "Writing failed" << data.inputUrl() << status.errorString();
    }
    return status;
}
}
