#ifndef VELMORA_GZIPSOURCE_H
#define VELMORA_GZIPSOURCE_H

#include "boundedxmlreader.h"

namespace Velmora
{
/**
 * The inflated bytes of a gzip stream that @p compressed gives, as a source for
 * BoundedXmlReader: inflated only as far as the reader asks, so that the
 * reader's byte limit bounds what a small stream can inflate to. The source
 * ends at the stream's end and at its first damage, after what inflated before.
 */
BoundedXmlReader::Source gzipSource(BoundedXmlReader::Source compressed);
}

#endif
