// The colour texts of the system: the named or hexadecimal form of menus and text styles
// ("#RRGGBB", optionally "@AA"; "0x" or "$" prefixes; 147 colour names; an integer;
// "random"), the "&H" form of subtitle styles (alpha inverted), and six hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture/core/color_records.h"

namespace pelvor {

struct TNamedColor {
    const char* name;
    std::uint32_t value; // $AARRGGBB, always opaque
};

// The 147 named colours sorted by name, case ignored.
const std::vector<TNamedColor>& NamedColors();

// A colour text to a colour; an invalid text gives 0 (transparent black) and a debugger
// message, never an exception.
TBGRA ColorStringToBGRA(std::string_view text);
// An opaque colour's name (the first in name order) or "#RRGGBB"; other alphas
// "#RRGGBB@AA".
std::string BGRAToColorString(TBGRA color);

// "&H" and eight upper-case digits of the transparency (255 - A), B, G, R.
std::string BGRAToAssColor(TBGRA color);
// The reverse; a text that does not convert gives opaque black.
TBGRA AssColorToBGRA(std::string_view text);

// Six upper-case hexadecimal digits RRGGBB.
std::string BGRAToHex6(TBGRA color);

} // namespace pelvor
