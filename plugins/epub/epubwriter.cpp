// The package metadata of EPUB books written into their package document;
// every other entry is copied as it was.

#include "epubwriting.h"
#include "packagemetadatawriter.h"

#include "epubwriter_mimetypes.h"

namespace Velmora
{
/// Writes the package metadata of EPUB books.
class EpubWriter : public PackageMetadataWriter
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID FILE "epubwriter.json")

public:
    explicit EpubWriter(QObject *parent = nullptr)
        : PackageMetadataWriter({VELMORA_PLUGIN_MIMETYPES}, EpubWriting::writableProperties(), EpubWriting::targetFor,
                                parent)
    {
    }
};
}

#include "epubwriter.moc"
