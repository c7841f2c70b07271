// Our audio frame parsers, listed in own_item_table.cpp ahead of FFmpeg's for their codecs.
#pragma once

#include "media/own_items.h"

namespace pelvor {

extern const TOwnParser kMpegAudioParser; // MP1, MP2, MP3
extern const TOwnParser kAc3Parser;       // AC-3, E-AC-3
extern const TOwnParser kDtsParser;       // DTS cores; DTS-HD substreams are passed over

} // namespace pelvor
