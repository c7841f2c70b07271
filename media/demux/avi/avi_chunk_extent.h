// Where an AVI chunk really ends when its size field is damaged: a header chunk ends where
// the next header chunk starts inside the list around it, a "movi" list where its chunks end.
#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <cstdint>

namespace pelvor {

// The position of the first header chunk at or after `from` that ends by `bound`; `bound`
// when none does.
std::int64_t NextAviHeaderChunk(AVIOContext& pb, std::int64_t from, std::int64_t bound);

// Whether a header chunk starts at `position` (the list after a list's last chunk counts).
bool AviHeaderChunkAt(AVIOContext& pb, std::int64_t position, std::int64_t file_size);

// The end of a "movi" list whose first chunk is at `first`, from its chunks' own sizes: the
// first chunk that belongs to no movi list (the "idx1" after it), or the end of the file.
std::int64_t AviMoviEndFromChunks(AVIOContext& pb, std::int64_t first, std::int64_t file_size);

} // namespace pelvor
