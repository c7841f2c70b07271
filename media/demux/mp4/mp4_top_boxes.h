// The boxes at the top of an MP4 or MOV file, read header by header through a small window of
// the file (the data between them never read, the headers of many small boxes one read). A
// box that claims no size or more than the file while no movie box came before it swallows
// the movie box its writer put after it (a media data box written first, its size never
// set): it is taken up to the movie box found in the file's tail after it. Only what the
// check uses is kept: the first movie box and the media data boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/demux/mp4/mp4_patches.h"
#include "storage/stream.h"

namespace pelvor {

struct TMp4TopBox {
    std::int64_t at;
    std::int64_t size; // bounded by the file
};

struct TMp4TopBoxes {
    std::optional<TMp4TopBox> movie;
    // The media data boxes, adjacent ones joined, in file order, up to a bound: every one
    // before `data_known_to` is here.
    std::vector<TMp4TopBox> data;
    std::int64_t data_known_to = 0;
    // Where the boxes end: offsets at or past it lie in no box.
    std::int64_t end = 0;
};

// The boxes up to the end of the file, or up to one whose size leads nowhere.
TMp4TopBoxes ReadMp4TopBoxes(TStream& file, std::int64_t file_size, TMp4Patches& patches);

} // namespace pelvor
