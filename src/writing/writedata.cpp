#include <velmora/writing.h>

#include "pluginsupport/mimelookup_p.h"

#include <QMimeDatabase>

namespace Velmora
{
struct WriteDataPrivate {
    QString url;
    QString mimetype;
    PropertyValueMap properties;
    QMap<EmbeddedImageData::ImageType, QByteArray> images;
};

WriteData::WriteData(const QString &url, const QString &mimetype)
    : d(new WriteDataPrivate)
{
    d->url = url;
    d->mimetype = mimetype;
    if (d->mimetype.isEmpty()) {
        MimeLookup::checkCaches();
        d->mimetype = QMimeDatabase().mimeTypeForFile(url).name();
    }
}

WriteData::WriteData(const WriteData &other)
    : d(new WriteDataPrivate(*other.d))
{
}

WriteData &WriteData::operator=(const WriteData &other)
{
    *d = *other.d;
    return *this;
}

WriteData::~WriteData() = default;

void WriteData::add(Property::Property property, const QVariant &value)
{
    // A multi-map puts the new value in front of the older ones of its property.
    d->properties.insert(property, value);
}

void WriteData::addImageData(const QMap<EmbeddedImageData::ImageType, QByteArray> &images)
{
    d->images = images;
}

QMap<EmbeddedImageData::ImageType, QByteArray> WriteData::imageData() const
{
    return d->images;
}

QString WriteData::inputUrl() const
{
    return d->url;
}

QString WriteData::inputMimetype() const
{
    return d->mimetype;
}

PropertyValueMap WriteData::properties() const
{
    return d->properties;
}

PropertyValueMap WriteData::getAllProperties() const
{
    return d->properties;
}

bool WriteData::operator==(const WriteData &other) const
{
    // Walks both maps in order, so the order of several values of one property counts.
    return d->properties == other.d->properties;
}
}
