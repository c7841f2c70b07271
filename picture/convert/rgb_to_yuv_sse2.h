// The SSE2 line-pair routine of RGB to 4:2:0 (for the converter only).
#pragma once

#include <cstdint>

#include "picture/convert/color_standards.h"

namespace pelvor {

// Two lines of 32-bit pixels (colour bytes at rgbBytes[0..2], the fourth byte ignored) to
// two luma lines and one line of Cb and Cr; `pixels` is a multiple of 4. Same bytes as the
// plain rule: each sum of products rounded once, chroma the mean of each 2 x 2 block.
void RgbLinePairTo420Sse2(const std::uint8_t* line0, const std::uint8_t* line1, std::int32_t pixels,
                          const int rgbBytes[3], const TRgbToYuvFixed& f, std::uint8_t* y0,
                          std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v);

} // namespace pelvor
