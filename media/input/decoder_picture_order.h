// The order a decoder can show pictures in. A decoder holds at most kDecoderReorderDepth
// pictures back (H.264's and HEVC's largest picture buffer), so no picture shows behind more
// of the pictures decoded before it; a stream whose times read so contradicts itself, however
// far apart its pictures lie in seconds (a slide show's still shows minutes after it
// decodes, and is healthy). Every rule over a stream's presentation times counts by this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pelvor {

inline constexpr int kDecoderReorderDepth = 16;

// How many pictures a decoder holds back for presentation times in decoding order: for each
// picture, the pictures before it that show after it, the most of them.
std::size_t HeldBackDepth(std::span<const std::int64_t> shown);

// The pictures of `times` that show after `shown` (later: true) or before it.
std::size_t CountShown(std::span<const std::int64_t> times, std::int64_t shown, bool later);

} // namespace pelvor
