/*
 * Maps a colour to the closest of four palette entries; init or set_color fills the palette that
 * index_of then searches.
 */
#include "picture/convert/quad_color_quantizer.h"

#include <algorithm>
#include <limits>

namespace pelvor {

void TQuadColorQuantizer::init() {
    for (int i = 0; i < 4; ++i) {
        const auto v = std::uint8_t(i * 255 / 3);
        FPalette[std::size_t(i)] = {v, v, v, v};
    }
}

void TQuadColorQuantizer::set_color(const TBGRA& pix, std::int32_t index) {
    FPalette[std::size_t(index & 3)] = pix;
}

// The strict comparison keeps the lowest index on a tie, as when zero alpha makes all distances 0.
// After init, opaque grey 128 gives 48387 for entry 3 but 12517 for entry 2, which wins.
std::int32_t TQuadColorQuantizer::index_of(const TBGRA& pix) const {
    auto square = [](int d) { return double(d) * d; };
    std::int32_t best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < 4; ++i) {
        const TBGRA& e = FPalette[std::size_t(i)];
        const double distance =
            pix.A / 255.0 *
            (square(e.A - pix.A) + square(e.R - pix.R) + square(e.G - pix.G) + square(e.B - pix.B));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

std::int32_t TQuadColorQuantizer::GetColors(TBGRA* P) const {
    if (P) std::copy(FPalette.begin(), FPalette.end(), P);
    return 4;
}

} // namespace pelvor
