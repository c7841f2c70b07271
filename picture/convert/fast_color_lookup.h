// The palette index of a colour: the nearest palette entry (alpha ignored), remembered in a
// cache keyed by the colour's 5:6:5 bits, so later colours of the same cell cost one read.
#pragma once

#include <array>
#include <vector>

#include "picture/convert/quantizer.h"

namespace pelvor {

class TFastColorLookup {
public:
    // The palette a quantizer chose.
    explicit TFastColorLookup(const TQuantizer& Quantizer);
    // nb_colors entries (1..256) of a palette.
    TFastColorLookup(const TBGRA* Palette, std::int32_t nb_colors);

    std::int32_t ColorCount() const { return std::int32_t(FPaletteEntries.size()); }
    std::uint8_t Lookup(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue);
    // The same, with the chosen entry's colour.
    std::uint8_t Lookup(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue,
                        std::uint8_t& out_R, std::uint8_t& out_G, std::uint8_t& out_B);

private:
    void Build();

    std::vector<TBGRA> FPaletteEntries;
    std::array<std::int16_t, 65536> FInverseLookup{}; // -1: not known yet
};

} // namespace pelvor
