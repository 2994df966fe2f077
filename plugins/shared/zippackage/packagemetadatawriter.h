#ifndef VELMORA_PACKAGEMETADATAWRITER_H
#define VELMORA_PACKAGEMETADATAWRITER_H

#include "packagemetadatawriting.h"

#include "writerpluginbase_p.h"

#include <memory>

namespace Velmora
{
struct PackageMetadataWriterPrivate;

/// Where a package keeps its metadata and how @p properties change it.
using TargetFinder =
    std::function<PackageMetadataWriting::Target(const ZipPackage &package, const PropertyValueMap &properties)>;

/**
 * A writer plug-in of zip-based documents that keep their metadata in one XML
 * part, whole but for its MIME types, its properties and where it finds the part.
 * Nothing in it changes after construction.
 */
class PackageMetadataWriter : public WriterPluginBase
{
    Q_OBJECT

public:
    PackageMetadataWriter(const QStringList &mimetypes, const QList<Property::Property> &properties,
                          const TargetFinder &targetFor, QObject *parent);
    ~PackageMetadataWriter() override;

protected:
    WriteStatus writeFile(const WriteData &data) override;

private:
    std::unique_ptr<PackageMetadataWriterPrivate> d;
};
}

#endif
