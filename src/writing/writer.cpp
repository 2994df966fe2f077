/*
 * Passes writes to a plug-in and keeps the outcome of the latest one. write() stores the status
 * and the properties the plug-in does not list as writable, and status() and unwrittenProperties()
 * read them until the next write() replaces them. Optional abilities are discovered with
 * qobject_cast.
 */
#include "writing/writer_p.h"

namespace Velmora
{
Writer::Writer()
    : d(new WriterPrivate)
{
}

// Leaves other without a d, so it may only be destroyed afterwards; the destructor tests d for
// that reason.
Writer::Writer(Writer &&other) noexcept
    : d(std::move(other.d))
{
}

Writer::~Writer()
{
    if (d && d->ownership == OwnedByWriter) {
        delete d->plugin;
    }
}

void Writer::write(const WriteData &data)
{
    // Cleared before the early return, so results of a previous write cannot linger.
    d->unwritten.clear();
    if (!d->plugin) {
        d->status = WriteStatus(WriteStatus::NotSupported);
        return;
    }
    // Plug-ins built before the interface existed still write; they just cannot tell how it went.
    if (auto *reporting = qobject_cast<WriterStatusInterface *>(d->plugin)) {
        d->status = reporting->writeWithStatus(data);
    } else {
        d->plugin->write(data);
        d->status = WriteStatus(WriteStatus::Unknown);
    }
    // Stays false for a plug-in that cannot list its writable properties; the unwritten list is
    // then empty because nothing is known, not because everything was written.
    bool known = false;
    const QList<Property::Property> writable = writableProperties(data.inputMimetype(), &known);
    const PropertyValueMap properties = data.properties();
    for (auto it = properties.cbegin(); known && it != properties.cend(); ++it) {
        // The map holds one entry per value, so the second test lists a property with several
        // values just once.
        if (!writable.contains(it.key()) && !d->unwritten.contains(it.key())) {
            d->unwritten.append(it.key());
        }
    }
}

QList<Property::Property> Writer::unwrittenProperties() const
{
    return d->unwritten;
}

WriteStatus Writer::status() const
{
    return d->status;
}

QStringList Writer::mimetypes() const
{
    return d->plugin ? d->plugin->mimetypes() : QStringList();
}

void Writer::setAutoDeletePlugin(WriterPluginOwnership autoDelete)
{
    d->ownership = autoDelete;
}

QList<Property::Property> Writer::writableProperties(const QString &mimetype, bool *known) const
{
    // qobject_cast yields null for a null plug-in as well, so no separate check is needed.
    const auto *capabilities = qobject_cast<WritablePropertiesInterface *>(d->plugin);
    if (known) {
        *known = capabilities != nullptr;
    }
    return capabilities ? capabilities->writableProperties(mimetype) : QList<Property::Property>();
}

WritablePropertiesInterface::~WritablePropertiesInterface() = default;

EmbeddedImageData::ImageTypes Writer::writableImageTypes(const QString &mimetype) const
{
    const auto *capabilities = qobject_cast<WritableImagesInterface *>(d->plugin);
    return capabilities ? capabilities->writableImageTypes(mimetype) : EmbeddedImageData::ImageTypes();
}

WritableImagesInterface::~WritableImagesInterface() = default;
}
