/*
 * Chooses by the first two bytes, read separately so that the source itself still starts at the
 * beginning of the file.
 */
#include "gzipsource.h"

#include "regularfile_p.h"

namespace Velmora
{
BoundedXmlReader::Source gzipOrPlainSource(const QString &path, std::shared_ptr<GzipStream> *stream)
{
    std::shared_ptr<GzipStream> gzip;
    BoundedXmlReader::Source source =
        GzipStream::inflatedWhenGzip(RegularFile::readHead(path, 2), BoundedXmlReader::fileSource(path), &gzip);
    if (stream) {
        *stream = gzip;
    }
    return source;
}
}
