// The boxes at the top of an MP4 or MOV file, read header by header (a few bytes each, the
// data between them never read). A box that claims no size or more than the file while no
// movie box came before it swallows the movie box its writer put after it (a media data box
// written first, its size never set): it is taken up to the movie box found after it.
#pragma once

#include <cstdint>
#include <vector>

#include "media/demux/mp4/mp4_patches.h"
#include "storage/stream.h"

namespace pelvor {

struct TMp4TopBox {
    std::int64_t at;
    std::int64_t size; // bounded by the file
    std::uint32_t type;
};

// The top-level boxes up to the end of the file, or up to one whose size leads nowhere.
std::vector<TMp4TopBox> ReadMp4TopBoxes(TStream& file, std::int64_t file_size,
                                        TMp4Patches& patches);

} // namespace pelvor
