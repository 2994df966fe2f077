#ifndef VELMORA_VELMORA_H
#define VELMORA_VELMORA_H

/**
 * @file velmora.h
 * Every public header of the library.
 *
 * The library and its plug-ins log in the category "ox.velmora" (and its
 * subcategories): warnings show by default, debug messages once the logging rules
 * switch them on, for instance with QT_LOGGING_RULES="ox.velmora*.debug=true".
 *
 * Threads. The library starts no thread of its own: every call runs on the
 * caller's thread. Each class states what it allows, in these terms:
 * - thread-safe: one object (or the static function) may be used from several
 *   threads at once;
 * - reentrant: distinct objects may be used from distinct threads at once, but
 *   one object by one thread at a time.
 *
 * An indexer's worker threads each construct their own ExtractorCollection (or
 * WriterCollection) and use it, its extractors and their results on that thread
 * alone. Collections on different threads share the plug-in objects of the
 * in-process plug-ins (a plug-in library has one root object in the process), so
 * plug-ins must be thread-safe, as ExtractorPlugin and WriterPlugin describe;
 * every shipped plug-in is.
 */
#include <velmora/embeddedimagedata.h>
#include <velmora/extraction.h>
#include <velmora/mimeutils.h>
#include <velmora/usermetadata.h>
#include <velmora/velmora_version.h>
#include <velmora/vocabulary.h>
#include <velmora/writestatus.h>
#include <velmora/writing.h>

#endif
