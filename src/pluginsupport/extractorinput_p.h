#ifndef VELMORA_EXTRACTORINPUT_P_H
#define VELMORA_EXTRACTORINPUT_P_H

#include <velmora/velmora_export.h>

#include <QByteArray>

namespace Velmora
{
class ExtractionResult;

/**
 * What every extractor plug-in does with the file it is handed: read it within a
 * budget, and say why when it cannot. Exported for the in-tree plug-ins; not part
 * of the public interface.
 */
namespace ExtractorInput
{
/**
 * Tells that the file of @p result could not be read, or not completely: logs
 * @p reason with the file's name in the category "ox.velmora", where the tool
 * collects a file's messages, and records it as the result's warning
 * (ExtractionResult::addWarning()). @p reason is an English sentence without
 * the file's name. Thread-safe for distinct results.
 */
VELMORA_EXPORT void warn(ExtractionResult *result, const char *reason);

/**
 * The bytes of the file of @p result when it is a regular file of at most
 * @p maxBytes, read through a buffer (RegularFile::read()). Null otherwise:
 * without a word for what is no regular file (a pipe, a directory: the library
 * tells the caller), after warn() with @p tooLarge for a larger file and with
 * @p unreadable for one that cannot be opened or read.
 */
VELMORA_EXPORT QByteArray read(ExtractionResult *result, qint64 maxBytes, const char *tooLarge, const char *unreadable);
}
}

#endif
