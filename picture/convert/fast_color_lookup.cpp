/*
 * Maps colours to palette indices through a 65536-cell cache that fills as it is used. Both
 * constructors copy the palette and run Build, which seeds the cells holding palette colours;
 * Lookup searches the palette for a cell still at -1 and stores the answer. Lookup therefore
 * writes to the object, and threads sharing one need their own locking.
 */
#include "picture/convert/fast_color_lookup.h"

#include <algorithm>

namespace pelvor {
namespace {

// Red takes bits 0-4, green 5-10 and blue 11-15, so the key stays below 65536.
std::size_t Key(int r, int g, int b) {
    return std::size_t((b >> 3) << 11 | (g >> 2) << 5 | (r >> 3));
}

} // namespace

// At least one entry is allocated, so index 0 exists for Lookup.
TFastColorLookup::TFastColorLookup(const TQuantizer& Quantizer)
    : FPaletteEntries(std::size_t(std::max(Quantizer.GetColors(nullptr), 1))) {
    Quantizer.GetColors(FPaletteEntries.data());
    Build();
}

TFastColorLookup::TFastColorLookup(const TBGRA* Palette, std::int32_t nb_colors)
    : FPaletteEntries(Palette, Palette + std::clamp(nb_colors, 1, 256)) {
    Build();
}

void TFastColorLookup::Build() {
    FInverseLookup.fill(-1);
    for (std::size_t i = 0; i < FPaletteEntries.size(); ++i) {
        const TBGRA& e = FPaletteEntries[i];
        std::int16_t& cached = FInverseLookup[Key(e.R, e.G, e.B)];
        // When two entries share a cell, the lower index keeps it.
        if (cached < 0) cached = std::int16_t(i);
    }
}

std::uint8_t TFastColorLookup::Lookup(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue) {
    std::int16_t& cached = FInverseLookup[Key(Red, Green, Blue)];
    if (cached >= 0) return std::uint8_t(cached);
    // 196608 is 3 * 256 * 256, above the largest possible distance of 3 * 255 * 255 = 195075, so
    // the first entry is accepted. The strict comparison below keeps the lower index on a tie.
    int best = 0, bestDistance = 196608;
    for (std::size_t i = 0; i < FPaletteEntries.size(); ++i) {
        const TBGRA& e = FPaletteEntries[i];
        const int distance =
            (e.R - Red) * (e.R - Red) + (e.G - Green) * (e.G - Green) + (e.B - Blue) * (e.B - Blue);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    // The answer for this colour now serves its whole cell of 8 * 4 * 8 colours, so results can
    // depend on which colour of a cell came first.
    cached = std::int16_t(best);
    return std::uint8_t(best);
}

std::uint8_t TFastColorLookup::Lookup(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue,
                                      std::uint8_t& out_R, std::uint8_t& out_G,
                                      std::uint8_t& out_B) {
    const std::uint8_t index = Lookup(Red, Green, Blue);
    const TBGRA& e = FPaletteEntries[index];
    out_R = e.R;
    out_G = e.G;
    out_B = e.B;
    return index;
}

} // namespace pelvor
