/*
 * Allocates byte blocks for FFmpeg's readers; the requested bytes stay uninitialised and just the
 * tail is cleared.
 */
#include "picture/core/av_records.h"

#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/mem.h>
}

namespace pelvor {

std::uint8_t* AllocPaddedBuffer(std::int64_t size) {
    constexpr std::int64_t kPadding = AV_INPUT_BUFFER_PADDING_SIZE;
    // Subtracting the padding here keeps the sum below from overflowing.
    if (size < 1 || size > std::numeric_limits<std::int64_t>::max() - kPadding) return nullptr;
    auto* block = static_cast<std::uint8_t*>(av_malloc(std::size_t(size + kPadding)));
    if (block) std::memset(block + size, 0, kPadding);
    return block;
}

} // namespace pelvor
