#ifndef VELMORA_VELMORA_H
#define VELMORA_VELMORA_H

// Every public header of the library.
#include <velmora/embeddedimagedata.h>
#include <velmora/extraction.h>
#include <velmora/mimeutils.h>
#include <velmora/usermetadata.h>
#include <velmora/vocabulary.h>
#include <velmora/writestatus.h>
#include <velmora/writing.h>

#endif
