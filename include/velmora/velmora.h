#ifndef VELMORA_VELMORA_H
#define VELMORA_VELMORA_H

/**
 * @file velmora.h
 * Every public header of the library.
 *
 * The library and its plug-ins log in the category "ox.velmora" (and its
 * subcategories): warnings show by default, debug messages once the logging rules
 * switch them on, for instance with QT_LOGGING_RULES="ox.velmora*.debug=true".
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
