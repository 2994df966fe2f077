#ifndef VELMORA_TAGLIBGUARD_P_H
#define VELMORA_TAGLIBGUARD_P_H

#include "taglibformats_p.h"

namespace TagLib
{
class IOStream;
}

namespace Velmora
{
namespace AudioTags
{
/// Containers nested deeper than this are refused before TagLib sees them.
constexpr int MaxNesting = 64;
/// MP4 atoms a file may have; TagLib builds an object for every one.
constexpr int MaxAtoms = 1 << 20;

/**
 * True when the structures that TagLib walks by recursion (MP4 atoms, ID3v2
 * chapter and table-of-contents frames, also inside a RIFF or AIFF chunk) nest
 * no deeper than MaxNesting in @p stream. A cheap iterative walk of the same
 * headers TagLib reads, so that a file of nested boxes fails here instead of
 * overflowing the stack inside TagLib. Leaves the stream at its start.
 */
bool withinNestingLimits(AudioFormat format, TagLib::IOStream *stream);
}
}

#endif
