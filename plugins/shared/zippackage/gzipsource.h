#ifndef VELMORA_GZIPSOURCE_H
#define VELMORA_GZIPSOURCE_H

#include "boundedxmlreader.h"

namespace Velmora
{
/**
 * The XML of the regular file @p path: its own bytes, or what they inflate to
 * when it is compressed with gzip (AbiWord's ".zabw", Dia's diagrams). The
 * reader's byte limit then bounds the inflated bytes; a damaged stream ends
 * where its damage starts. Empty when the file cannot be opened.
 */
BoundedXmlReader::Source gzipOrPlainSource(const QString &path);

/**
 * The inflated bytes of the gzip stream that @p compressed gives (a package's
 * entry, say), inflated only as far as the reader asks, so that the reader's
 * byte limit bounds what a small stream can inflate to. Empty when @p
 * compressed is.
 */
BoundedXmlReader::Source gzipSource(BoundedXmlReader::Source compressed);
}

#endif
