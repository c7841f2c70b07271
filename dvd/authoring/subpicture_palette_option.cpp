/*
 * Turns the palette's own text into one name=value option line.
 */
#include "dvd/authoring/subpicture_palette_option.h"

#include <string_view>

#include "picture/settings/dvd_palette.h"

namespace pelvor {

std::string SubpicturePaletteOption(const IDVDPalette& palette) {
    constexpr std::string_view kPrefix = "palette: ";
    std::string text = palette.as_string();
    // Left in, the prefix would become part of the option's value.
    if (text.starts_with(kPrefix)) text.erase(0, kPrefix.size());
    return "palette=" + text;
}

} // namespace pelvor
