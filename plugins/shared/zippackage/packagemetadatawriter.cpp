/*
 * Turns a write request into a planner that hands the opened package and the new property values
 * to the stored finder.
 */
#include "packagemetadatawriter.h"

namespace Velmora
{
struct PackageMetadataWriterPrivate {
    TargetFinder targetFor;
};

PackageMetadataWriter::PackageMetadataWriter(const QStringList &mimetypes, const QList<Property::Property> &properties,
                                             const TargetFinder &targetFor, QObject *parent)
    : WriterPluginBase(mimetypes, properties, {}, parent)
    , d(new PackageMetadataWriterPrivate{targetFor})
{
}

// Defined where the private struct is complete, which unique_ptr needs to delete it.
PackageMetadataWriter::~PackageMetadataWriter() = default;

WriteStatus PackageMetadataWriter::writeFile(const WriteData &data)
{
    // Must outlive the write below, whose planner captures it by reference.
    const PropertyValueMap properties = data.properties();
    return PackageMetadataWriting::write(
        data, [this, &properties](const ZipPackage &package) { return d->targetFor(package, properties); });
}
}
