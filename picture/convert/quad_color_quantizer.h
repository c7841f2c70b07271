// A fixed palette of four colours with an alpha-weighted nearest search: the four-colour
// sub-pictures of DVD subtitles.
#pragma once

#include <array>

#include "picture/core/color_records.h"

namespace pelvor {

class TQuadColorQuantizer {
public:
    // Entries of grey and alpha 0, 85, 170, 255.
    void init();
    // Entry index & 3 becomes pix.
    void set_color(const TBGRA& pix, std::int32_t index);
    // The entry nearest to pix, every channel's squared difference weighted by pix's alpha;
    // a transparent pixel gives 0.
    std::int32_t index_of(const TBGRA& pix) const;
    // Copies the four entries to P; answers 4.
    std::int32_t GetColors(TBGRA* P) const;

private:
    std::array<TBGRA, 4> FPalette{};
};

} // namespace pelvor
