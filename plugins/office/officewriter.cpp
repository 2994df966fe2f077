// Document properties written into OpenDocument and Office Open XML packages:
// only the metadata part is rebuilt, every other entry is copied as it was.

#include "officewriting.h"
#include "packagemetadatawriter.h"

#include "officewriter_mimetypes.h"

namespace Velmora
{
/// Writes document properties into OpenDocument and Office Open XML packages.
class OfficeWriter : public PackageMetadataWriter
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID FILE "officewriter.json")

public:
    explicit OfficeWriter(QObject *parent = nullptr)
        : PackageMetadataWriter({VELMORA_PLUGIN_MIMETYPES}, OfficeWriting::writableProperties(),
                                OfficeWriting::targetFor, parent)
    {
    }
};
}

#include "officewriter.moc"
