// FreeType reads font files through the system's file streams: a stream record whose read
// callback positions and reads a TStream.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYSTEM_H

#include <string>

#include "storage/stream.h"

namespace pelvor {

// Fills `rec` to read from `stream` (size and position taken from it). With keep the caller
// frees the stream; without it FreeType's close frees it.
void InitFreeTypeStream(FT_StreamRec& rec, TStream* stream, bool keep);

} // namespace pelvor
