#ifndef VELMORA_XMLDOCUMENT_H
#define VELMORA_XMLDOCUMENT_H

#include <velmora/extraction.h>

namespace Velmora
{
class BoundedXmlReader;

/**
 * Reads one XML document from @p reader into @p result: its dialect's metadata
 * and text, or the character data of a document in no dialect we know. Warns
 * when the document has no root element, and when it ends in a fault, after
 * reporting what was read before it.
 */
void readXmlDocument(BoundedXmlReader &reader, qint64 maxBytes, ExtractionResult *result);
}

#endif
