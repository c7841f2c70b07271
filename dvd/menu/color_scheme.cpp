#include "dvd/menu/color_scheme.h"

#include <algorithm>

#include "dvd/menu/menu_color_property.h"
#include "picture/settings/dvd_palette.h"

namespace pelvor {

const TColor_Scheme::TColors& TColor_Scheme::DefaultColors() {
    static const TColors colors = [] {
        TColors c;
        c.fill(TBGRA{255, 255, 255, 255});
        c[SelectionBackground] = TBGRA{};
        c[ActionBackground] = TBGRA{};
        return c;
    }();
    return colors;
}

void TColor_Scheme::write_BGRA_palette(std::array<std::uint8_t, 32>& P) const {
    for (std::size_t i = 0; i < FColors.size(); ++i) {
        P[i * 4] = FColors[i].B;
        P[i * 4 + 1] = FColors[i].G;
        P[i * 4 + 2] = FColors[i].R;
        P[i * 4 + 3] = FColors[i].A;
    }
}

const PropertyTable& TColor_Scheme::Table() {
    using S = TColor_Scheme;
    const TColors& d = DefaultColors();
    static const PropertyTable table(
        "TColor_Scheme", {
                             Prop("Name", &S::Name, &S::SetName),
                             MenuColorProp("selection_background", &S::FColors, 0, d[0]),
                             MenuColorProp("selection_pattern", &S::FColors, 1, d[1]),
                             MenuColorProp("selection_emphasis1", &S::FColors, 2, d[2]),
                             MenuColorProp("selection_emphasis2", &S::FColors, 3, d[3]),
                             MenuColorProp("action_background", &S::FColors, 4, d[4]),
                             MenuColorProp("action_pattern", &S::FColors, 5, d[5]),
                             MenuColorProp("action_emphasis1", &S::FColors, 6, d[6]),
                             MenuColorProp("action_emphasis2", &S::FColors, 7, d[7]),
                         });
    return table;
}

namespace {

// Four colours (background, pattern, emphasis 1, emphasis 2) as the four bytes of one half
// of an entry: colour nibbles, then contrast nibbles, emphasis 2 in the high nibbles.
void FillColorTableHalf(const TBGRA* colors, IDVDPalette& palette, std::uint8_t* out) {
    std::uint8_t index[4];
    for (int i = 0; i < 4; ++i)
        index[i] = palette.push(colors[i]) & 0x0F;
    out[0] = static_cast<std::uint8_t>(index[3] << 4 | index[2]);
    out[1] = static_cast<std::uint8_t>(index[1] << 4 | index[0]);
    out[2] = static_cast<std::uint8_t>((colors[3].A & 0xF0) + colors[2].A / 16);
    out[3] = static_cast<std::uint8_t>((colors[1].A & 0xF0) + colors[0].A / 16);
}

} // namespace

bool TColor_Schemes::FillColorTable(TMenuButtonColorTable& BCIT, IDVDPalette& Palette) const {
    const int count = static_cast<int>(Count());
    for (int entry = 0; entry < 3; ++entry) {
        const TColor_Scheme::TColors& colors = count > 0
                                                   ? Scheme(std::min(entry, count - 1))->Colors()
                                                   : TColor_Scheme::DefaultColors();
        FillColorTableHalf(&colors[TColor_Scheme::SelectionBackground], Palette, &BCIT[entry][0]);
        FillColorTableHalf(&colors[TColor_Scheme::ActionBackground], Palette, &BCIT[entry][4]);
    }
    return count >= 3;
}

const PropertyTable& TColor_Schemes::Table() {
    static const PropertyTable table("TColor_Schemes", {});
    return table;
}

} // namespace pelvor
