// The order a decoder can show pictures in. A decoder holds at most kDecoderReorderDepth
// pictures back (H.264's and HEVC's largest picture buffer), so no picture shows behind more
// of the pictures decoded before it; a stream whose times read so contradicts itself, however
// far apart its pictures lie in seconds (a slide show's still shows minutes after it
// decodes, and is healthy). Every rule over a stream's presentation times counts by this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelvor {

inline constexpr int kDecoderReorderDepth = 16;
// Encoders put at most as many B pictures between two reference pictures as a decoder holds
// back: a reference picture shows at most their sum and itself later than it decodes, so the
// pictures that may show around one lie within this many of it in decoding order.
inline constexpr int kLongestLeadPictures = 2 * kDecoderReorderDepth + 1;

// How many pictures a decoder holds back for presentation times in decoding order: for each
// picture, the pictures before it that show after it, the most of them.
std::size_t HeldBackDepth(std::span<const std::int64_t> shown);

// Whether the time `shown` contradicts the pictures on one side of it in decoding order:
// `behind` counts those decoded before it that show after it (or those decoded after it
// that show before it), of `side` read there. More than a decoder holds is a contradiction,
// and so is every one of them where the side is all that was read.
bool ContradictsDecoderOrder(std::size_t behind, std::size_t side);

// The pictures of `times` that show after `shown` (later: true) or before it.
std::size_t CountShown(std::span<const std::int64_t> times, std::int64_t shown, bool later);

// The smallest step between the presentation times, in order; the largest number when none.
std::int64_t SmallestStep(std::vector<std::int64_t> shown);

} // namespace pelvor
