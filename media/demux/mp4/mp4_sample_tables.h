// The sample tables of every track in a movie box, checked against the file (their boxes and
// counts by mp4_table_boxes.h): a sample whose
// size leads out of the data box it lies in is taken up to the next data (the next chunk of
// any track), or lost when its chunk has no room for it; a chunk past the end of the file is
// lost, its samples given no bytes. Each repair is said once for a track.
#pragma once

#include <cstdint>
#include <vector>

#include "media/demux/mp4/mp4_table_boxes.h"
#include "media/demux/mp4/mp4_top_boxes.h"

namespace pelvor {

// Repairs `movie`'s bytes in place and records each repaired field in `patches`.
void RepairMp4SampleTables(TMp4MovieBytes& movie, const std::vector<TMp4TrackTables>& tracks,
                           const TMp4TopBoxes& top, std::int64_t file_size, TMp4Patches& patches);

} // namespace pelvor
