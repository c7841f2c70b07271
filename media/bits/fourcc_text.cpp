/*
 * Builds log text for four-character codes, first byte by byte and then with the quotes between
 * neighbouring characters removed.
 */
#include "media/bits/fourcc_text.h"

#include <cstdio>

namespace pelvor {

std::string FourCCCharText(std::uint8_t byte) {
    char text[8];
    if (byte < 32)
        std::snprintf(text, sizeof text, "#$%02X", byte);
    else
        std::snprintf(text, sizeof text, "\"%c\"", static_cast<char>(byte));
    return text;
}

std::string FourCCText(std::uint32_t code) {
    std::string text;
    // The lowest byte comes first, so 0x33564D57 starts with 0x57, "W".
    for (int i = 0; i < 4; ++i)
        text += FourCCCharText(static_cast<std::uint8_t>(code >> (8 * i)));
    char number[24];
    std::snprintf(number, sizeof number, " (0x%08X)", code);
    text += number;
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skipping both quotes of a touching pair turns "W""M" into "WM".
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            ++i;
            continue;
        }
        joined += text[i];
    }
    return joined;
}

} // namespace pelvor
