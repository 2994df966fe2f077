#include <velmora/velmora_version.h>

namespace Velmora
{
const char *version()
{
    // The headers compiled into the library: the library's own version.
    return VELMORA_VERSION_STRING;
}
}
