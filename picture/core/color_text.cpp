/*
 * Turns colour text into TBGRA values and back, for a general notation and for the &H notation of
 * subtitle files. ColorStringToBGRA tries fixed-length hexadecimal forms first, then the random
 * words, plain integers and the sorted name list, and logs a warning when nothing matches.
 * BGRAToColorString searches the same list before falling back to digits, and what it writes reads
 * back as the same colour. AssColorToBGRA shares ParseInteger with the general reader but reports
 * no failure. The name list and the random generator are built once, on first use, and then
 * shared.
 */
#include "picture/core/color_text.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "foundation/log.h"
#include "foundation/mt_random.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// clang-format off
const TNamedColor kNamedColors[] = {
    {"AliceBlue", 0xFFF0F8FF},
    {"AntiqueWhite", 0xFFFAEBD7},
    {"Aqua", 0xFF00FFFF},
    {"Aquamarine", 0xFF7FFFD4},
    {"Azure", 0xFFF0FFFF},
    {"Beige", 0xFFF5F5DC},
    {"Bisque", 0xFFFFE4C4},
    {"Black", 0xFF000000},
    {"BlanchedAlmond", 0xFFFFEBCD},
    {"Blue", 0xFF0000FF},
    {"BlueViolet", 0xFF8A2BE2},
    {"Brown", 0xFFA52A2A},
    {"BurlyWood", 0xFFDEB887},
    {"CadetBlue", 0xFF5F9EA0},
    {"Chartreuse", 0xFF7FFF00},
    {"Chocolate", 0xFFD2691E},
    {"Coral", 0xFFFF7F50},
    {"CornflowerBlue", 0xFF6495ED},
    {"Cornsilk", 0xFFFFF8DC},
    {"Crimson", 0xFFDC143C},
    {"Cyan", 0xFF00FFFF},
    {"DarkBlue", 0xFF00008B},
    {"DarkCyan", 0xFF008B8B},
    {"DarkGoldenRod", 0xFFB8860B},
    {"DarkGray", 0xFFA9A9A9},
    {"DarkGrey", 0xFFA9A9A9},
    {"DarkGreen", 0xFF006400},
    {"DarkKhaki", 0xFFBDB76B},
    {"DarkMagenta", 0xFF8B008B},
    {"DarkOliveGreen", 0xFF556B2F},
    {"Darkorange", 0xFFFF8C00},
    {"DarkOrchid", 0xFF9932CC},
    {"DarkRed", 0xFF8B0000},
    {"DarkSalmon", 0xFFE9967A},
    {"DarkSeaGreen", 0xFF8FBC8F},
    {"DarkSlateBlue", 0xFF483D8B},
    {"DarkSlateGray", 0xFF2F4F4F},
    {"DarkSlateGrey", 0xFF2F4F4F},
    {"DarkTurquoise", 0xFF00CED1},
    {"DarkViolet", 0xFF9400D3},
    {"DeepPink", 0xFFFF1493},
    {"DeepSkyBlue", 0xFF00BFFF},
    {"DimGray", 0xFF696969},
    {"DimGrey", 0xFF696969},
    {"DodgerBlue", 0xFF1E90FF},
    {"FireBrick", 0xFFB22222},
    {"FloralWhite", 0xFFFFFAF0},
    {"ForestGreen", 0xFF228B22},
    {"Fuchsia", 0xFFFF00FF},
    {"Gainsboro", 0xFFDCDCDC},
    {"GhostWhite", 0xFFF8F8FF},
    {"Gold", 0xFFFFD700},
    {"GoldenRod", 0xFFDAA520},
    {"Gray", 0xFF808080},
    {"Grey", 0xFF808080},
    {"Green", 0xFF008000},
    {"GreenYellow", 0xFFADFF2F},
    {"HoneyDew", 0xFFF0FFF0},
    {"HotPink", 0xFFFF69B4},
    {"IndianRed", 0xFFCD5C5C},
    {"Indigo", 0xFF4B0082},
    {"Ivory", 0xFFFFFFF0},
    {"Khaki", 0xFFF0E68C},
    {"Lavender", 0xFFE6E6FA},
    {"LavenderBlush", 0xFFFFF0F5},
    {"LawnGreen", 0xFF7CFC00},
    {"LemonChiffon", 0xFFFFFACD},
    {"LightBlue", 0xFFADD8E6},
    {"LightCoral", 0xFFF08080},
    {"LightCyan", 0xFFE0FFFF},
    {"LightGoldenRodYellow", 0xFFFAFAD2},
    {"LightGray", 0xFFD3D3D3},
    {"LightGrey", 0xFFD3D3D3},
    {"LightGreen", 0xFF90EE90},
    {"LightPink", 0xFFFFB6C1},
    {"LightSalmon", 0xFFFFA07A},
    {"LightSeaGreen", 0xFF20B2AA},
    {"LightSkyBlue", 0xFF87CEFA},
    {"LightSlateGray", 0xFF778899},
    {"LightSlateGrey", 0xFF778899},
    {"LightSteelBlue", 0xFFB0C4DE},
    {"LightYellow", 0xFFFFFFE0},
    {"Lime", 0xFF00FF00},
    {"LimeGreen", 0xFF32CD32},
    {"Linen", 0xFFFAF0E6},
    {"Magenta", 0xFFFF00FF},
    {"Maroon", 0xFF800000},
    {"MediumAquaMarine", 0xFF66CDAA},
    {"MediumBlue", 0xFF0000CD},
    {"MediumOrchid", 0xFFBA55D3},
    {"MediumPurple", 0xFF9370D8},
    {"MediumSeaGreen", 0xFF3CB371},
    {"MediumSlateBlue", 0xFF7B68EE},
    {"MediumSpringGreen", 0xFF00FA9A},
    {"MediumTurquoise", 0xFF48D1CC},
    {"MediumVioletRed", 0xFFC71585},
    {"MidnightBlue", 0xFF191970},
    {"MintCream", 0xFFF5FFFA},
    {"MistyRose", 0xFFFFE4E1},
    {"Moccasin", 0xFFFFE4B5},
    {"NavajoWhite", 0xFFFFDEAD},
    {"Navy", 0xFF000080},
    {"OldLace", 0xFFFDF5E6},
    {"Olive", 0xFF808000},
    {"OliveDrab", 0xFF6B8E23},
    {"Orange", 0xFFFFA500},
    {"OrangeRed", 0xFFFF4500},
    {"Orchid", 0xFFDA70D6},
    {"PaleGoldenRod", 0xFFEEE8AA},
    {"PaleGreen", 0xFF98FB98},
    {"PaleTurquoise", 0xFFAFEEEE},
    {"PaleVioletRed", 0xFFD87093},
    {"PapayaWhip", 0xFFFFEFD5},
    {"PeachPuff", 0xFFFFDAB9},
    {"Peru", 0xFFCD853F},
    {"Pink", 0xFFFFC0CB},
    {"Plum", 0xFFDDA0DD},
    {"PowderBlue", 0xFFB0E0E6},
    {"Purple", 0xFF800080},
    {"Red", 0xFFFF0000},
    {"RosyBrown", 0xFFBC8F8F},
    {"RoyalBlue", 0xFF4169E1},
    {"SaddleBrown", 0xFF8B4513},
    {"Salmon", 0xFFFA8072},
    {"SandyBrown", 0xFFF4A460},
    {"SeaGreen", 0xFF2E8B57},
    {"SeaShell", 0xFFFFF5EE},
    {"Sienna", 0xFFA0522D},
    {"Silver", 0xFFC0C0C0},
    {"SkyBlue", 0xFF87CEEB},
    {"SlateBlue", 0xFF6A5ACD},
    {"SlateGray", 0xFF708090},
    {"SlateGrey", 0xFF708090},
    {"Snow", 0xFFFFFAFA},
    {"SpringGreen", 0xFF00FF7F},
    {"SteelBlue", 0xFF4682B4},
    {"Tan", 0xFFD2B48C},
    {"Teal", 0xFF008080},
    {"Thistle", 0xFFD8BFD8},
    {"Tomato", 0xFFFF6347},
    {"Turquoise", 0xFF40E0D0},
    {"Violet", 0xFFEE82EE},
    {"Wheat", 0xFFF5DEB3},
    {"White", 0xFFFFFFFF},
    {"WhiteSmoke", 0xFFF5F5F5},
    {"Yellow", 0xFFFFFF00},
    {"YellowGreen", 0xFF9ACD32},
};
// clang-format on

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text has no character to keep; without this exit npos would reach substr, which
    // throws.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The value of hexadecimal digits; 0 when any character is not one.
std::uint32_t HexValue(std::string_view digits) {
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars stops at the first foreign character, so 12G4 parses as $12; the end check turns
    // that into 0.
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

// A 32-bit integer: decimal with an optional sign, or hexadecimal after "$" or "0x" (up to
// eight digits). False for anything else or a value out of range.
bool ParseInteger(std::string_view text, std::uint32_t& value) {
    std::string_view hex;
    if (text.starts_with('$'))
        hex = text.substr(1);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        hex = text.substr(2);
    // hex is empty both without a prefix and for a lone $; the second test sends the lone $ to the
    // rejection below.
    if (!hex.empty() || text == "$") {
        if (hex.empty() || hex.size() > 8 || hex.starts_with('-') || hex.starts_with('+'))
            return false;
        const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        return error == std::errc() && end == hex.data() + hex.size();
    }
    if (text.starts_with('+')) text.remove_prefix(1);
    // Parsed as signed, so decimals run from -2147483648 to 2147483647; -1 becomes $FFFFFFFF,
    // while 4294967295 is refused.
    std::int32_t signedValue = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), signedValue, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
    value = std::uint32_t(signedValue);
    return true;
}

// Six digits of colour and, unless the text is just those, its last two digits of alpha.
TBGRA HexColor(std::string_view text, std::size_t digitsAt, std::size_t plainLength) {
    // Counting alpha from the end covers both #RRGGBBAA and #RRGGBB@AA; the character between is
    // not checked. Invalid digits do not fail but count as 0, so #12345G is opaque black.
    const std::uint32_t alpha =
        text.size() == plainLength ? 255 : HexValue(text.substr(text.size() - 2));
    return TBGRA::FromColor32((HexValue(text.substr(digitsAt, 6)) & 0xFFFFFF) | alpha << 24);
}

std::uint32_t RandomColor() {
    static std::mutex lock;
    // Seeded once; all callers share this state, so each draw is made under the lock.
    static const TMTStatePtr state = MTCreate(std::uint32_t(ReadTimeStampCounter()));
    std::lock_guard guard(lock);
    return MTNext(*state);
}

std::string Hex(std::uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Filled from the right: short values keep leading zeros and higher digits are dropped, so 10
    // with six digits gives 00000A and $1234 with two gives 34.
    std::string text(std::size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[std::size_t(i)] = kDigits[value & 15];
    return text;
}

} // namespace

const std::vector<TNamedColor>& NamedColors() {
    static const std::vector<TNamedColor> colors = [] {
        std::vector<TNamedColor> sorted(std::begin(kNamedColors), std::end(kNamedColors));
        // The table is not in strict name order, DarkGrey standing before DarkGreen. The order
        // made here also decides which of several names for one value BGRAToColorString returns.
        std::ranges::stable_sort(sorted, [](const TNamedColor& a, const TNamedColor& b) {
            return CompareIgnoringCase(a.name, b.name) < 0;
        });
        return sorted;
    }();
    return colors;
}

TBGRA ColorStringToBGRA(std::string_view text) {
    const std::string_view t = Trimmed(text);
    const std::size_t n = t.size();
    // These lengths are taken before ParseInteger sees them, so $11223344 has R $11, G $22, B $33
    // and alpha $44, alpha last. Other lengths, such as $FF, fall through and are read as an
    // integer.
    if ((n == 7 || n == 9 || n == 10) && (t[0] == '#' || t[0] == '$')) return HexColor(t, 1, 7);
    if ((n == 8 || n == 10 || n == 11) && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        return HexColor(t, 2, 8);
    // Matched with exact case, unlike the colour names. The draw supplies the alpha as well as the
    // colour.
    if (t == "random" || t == "bikeshed") return TBGRA::FromColor32(RandomColor());
    std::uint32_t value = 0;
    // An integer is taken as $AARRGGBB, so 255 is blue with alpha 0, not opaque blue.
    if (ParseInteger(t, value)) return TBGRA::FromColor32(value);
    for (const TNamedColor& named : NamedColors())
        if (CompareIgnoringCase(named.name, t) == 0) return TBGRA::FromColor32(named.value);
    AddLogFmt(LK_WARNING,
              "Invalid color string \"%s\": Acceptable forms are #RRGGBB[AA] (#, 0x or $ prefix), "
              "one of the %d predefined color names, \"random\" or an integer value",
              std::string(t), int(NamedColors().size()));
    // All four bytes are zero, the same result as for the text 0, so the caller cannot tell the
    // two apart.
    return {};
}

std::string BGRAToColorString(TBGRA color) {
    const std::uint32_t value = color.Color32();
    // Every named colour has alpha 255, so others skip the search. Where names share a value the
    // first in sorted order wins: $FF00FFFF gives Aqua, not Cyan.
    if (color.A == 255) {
        for (const TNamedColor& named : NamedColors())
            if (named.value == value) return named.name;
        return "#" + Hex(value & 0xFFFFFF, 6);
    }
    // The @ makes ten characters, a length ColorStringToBGRA accepts.
    return "#" + Hex(value & 0xFFFFFF, 6) + "@" + Hex(color.A, 2);
}

// This notation holds transparency instead of alpha, with blue above green above red: opaque red
// becomes &H000000FF, and alpha 0 gives FF in the top byte.
std::string BGRAToAssColor(TBGRA color) {
    return "&H" + Hex(std::uint32_t(255 - color.A) << 24 | std::uint32_t(color.B) << 16 |
                          std::uint32_t(color.G) << 8 | color.R,
                      8);
}

TBGRA AssColorToBGRA(std::string_view text) {
    std::string t(Trimmed(text));
    // Turns the first &H into the $ that ParseInteger knows: &H0000FF& becomes $0000FF& and, once
    // the closing character is dropped, 255.
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == '&' && (t[i + 1] == 'H' || t[i + 1] == 'h')) {
            t.replace(i, 2, "$");
            break;
        }
    if (t.size() > 1 && t.back() == '&') t.pop_back(); // the closing "&" subtitle files add
    std::uint32_t value = 0;
    // A failed parse can leave a partial number behind, $12 for $12G, so the value is reset; the
    // result is then opaque black.
    if (!ParseInteger(t, value)) value = 0;
    // Six-digit text leaves the top byte 0, which the exclusive or turns into alpha 255, opaque.
    return {std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value),
            std::uint8_t((value >> 24) ^ 255)};
}

std::string BGRAToHex6(TBGRA color) {
    return Hex(color.Color32() & 0xFFFFFF, 6);
}

} // namespace pelvor
