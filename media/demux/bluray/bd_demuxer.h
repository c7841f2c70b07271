// The Blu-ray and AVCHD title demuxer: a playlist, a clip information file or a clip's stream
// file inside a BDMV or AVCHD folder tree, read as one title through the playlist's clips.
#pragma once

#include "media/own_items.h"

namespace pelvor {

extern const TOwnInputFormat kBdInputFormat;

} // namespace pelvor
