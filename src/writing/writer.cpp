#include "writing/writer_p.h"

namespace Velmora
{
Writer::Writer()
    : d(new WriterPrivate)
{
}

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
    if (d->plugin) {
        d->plugin->write(data);
    }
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
    const auto *capabilities = qobject_cast<WritablePropertiesInterface *>(d->plugin);
    if (known) {
        *known = capabilities != nullptr;
    }
    return capabilities ? capabilities->writableProperties(mimetype) : QList<Property::Property>();
}

WritablePropertiesInterface::~WritablePropertiesInterface() = default;
}
