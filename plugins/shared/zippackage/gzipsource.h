#ifndef VELMORA_GZIPSOURCE_H
#define VELMORA_GZIPSOURCE_H

#include "boundedxmlreader.h"
#include "gzipstream.h"

#include <memory>

namespace Velmora
{
/**
 * The XML of the regular file @p path: its own bytes, or what they inflate to
 * when it is compressed with gzip (AbiWord's ".zabw", Dia's diagrams, ".svgz").
 * The reader's byte limit then bounds the inflated bytes; a damaged stream ends
 * where its damage starts. Empty when the file cannot be opened. When @p stream
 * is given, it gets the gzip stream of a compressed file (else it is emptied),
 * to ask afterwards whether the stream was damaged.
 */
BoundedXmlReader::Source gzipOrPlainSource(const QString &path, std::shared_ptr<GzipStream> *stream = nullptr);
}

#endif
