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
}

#endif
