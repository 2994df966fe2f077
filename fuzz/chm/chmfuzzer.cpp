// The compiled HTML help helper's reading function on the fuzzed bytes as a file,
// pages' text included.
#include "chmreader_p.h"
#include "../common/namedfilefuzzer.h"

const VelmoraFuzz::NamedFileReader VelmoraFuzz::namedFileReader = VelmoraChm::extractChmMetadata;
