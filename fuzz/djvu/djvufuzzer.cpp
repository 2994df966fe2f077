// The DjVu helper's reading function on the fuzzed bytes as a file, text layer included.
#include "djvureader_p.h"
#include "../common/namedfilefuzzer.h"

const VelmoraFuzz::NamedFileReader VelmoraFuzz::namedFileReader = VelmoraDjvu::extractDjvuMetadata;
