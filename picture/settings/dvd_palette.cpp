/*
 * Keeps a table of 16 colours, the first Fcolor_used of them in use, and fills, searches and
 * converts it. Both searches look at used entries only, and push builds on them to reuse, append
 * or approximate a colour. Bulk loads go through load_BGRA; entries in the disc's form are
 * converted on a copy first, so the table itself holds B, G, R and turns into Y, Cr, Cb only on
 * saving. The text form is written and parsed here too, and a separate function formats subtitle
 * times.
 */
#include "picture/settings/dvd_palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/text_helpers.h"
#include "picture/core/color_text.h"

namespace pelvor {
namespace {

// The text form of 16 entries: "palette: " and 16 x 6 digits with 15 separators of 2.
constexpr std::size_t kShortestPaletteText = 112;

bool IsSeparator(char c) {
    return c == ' ' || c == ',' || c == ':' || c == '=' || c == '\r' || c == '\n';
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Skips separators and "#" or ";" comments up to the line end; false at the end of the text.
bool SkipSeparators(std::string_view text, std::size_t& pos) {
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '#' || c == ';') {
            // Stops on the line end itself, which the next round skips as a separator.
            while (pos < text.size() && !IsLineEnd(text[pos]))
                ++pos;
        } else if (IsSeparator(c)) {
            ++pos;
        } else {
            return true;
        }
    }
    return false;
}

// Leaves pos on the first character that is not a hex digit. Without any digit it answers 0 and
// does not move, so a stray letter such as "x" makes this entry and all later ones 0. Of more than
// eight digits the last eight count, as the value wraps.
std::uint32_t ReadHexNumber(std::string_view text, std::size_t& pos) {
    std::uint32_t value = 0;
    for (int digit; pos < text.size() && (digit = HexCharValue(text[pos])) >= 0; ++pos)
        value = value * 16 + std::uint32_t(digit);
    return value;
}

// A colon wins over an equals sign even when it comes later. The position returned is that of the
// mark, which SkipSeparators steps over; a text with neither is read from its start.
std::size_t ParseStart(std::string_view text) {
    for (char mark : {':', '='}) {
        if (const std::size_t pos = text.find(mark); pos != std::string_view::npos) return pos;
    }
    return 0;
}

} // namespace

const TDVDPaletteTable& TDVDSub_Palette::DefaultPalette() {
    static const TDVDPaletteTable table = [] {
        constexpr std::uint32_t values[kTableSize] = {
            0x00000000, 0x00FEFEFE, 0x003A3A3A, 0x007F7F7F, 0x007F0000, 0x00007F00,
            0x007F7F00, 0x0000007F, 0x007F007F, 0x00FD8100, 0x00FE0000, 0x0000FE00,
            0x00F0F000, 0x000000FE, 0x00F000F0, 0x0000F0F0};
        TDVDPaletteTable result;
        for (std::size_t i = 0; i < kTableSize; ++i)
            result[i] = TBGRA::FromColor32(values[i]);
        return result;
    }();
    return table;
}

std::string TDVDSub_Palette::as_string() const {
    std::string text = "palette: ";
    for (std::size_t i = 0; i < kTableSize; ++i) {
        if (i > 0) text += ", ";
        text += BGRAToHex6(FPalette[i]);
    }
    return text;
}

void TDVDSub_Palette::set_as_string(std::string_view text) {
    if (text.size() < kShortestPaletteText) return;
    // Entries the text does not reach keep this cleared value.
    clear();
    std::size_t pos = ParseStart(text);
    for (TBGRA& entry : FPalette) {
        if (!SkipSeparators(text, pos)) break;
        entry = TBGRA::FromColor32(ReadHexNumber(text, pos));
    }
    // The text holds the whole table: every entry is in use.
    Fcolor_used = kTableSize;
}

int TDVDSub_Palette::getnearest_color_index(std::uint32_t Color) const {
    const TBGRA wanted = TBGRA::FromColor32(Color);
    int best = 0;
    std::uint32_t bestDistance = UINT32_MAX;
    for (int i = 0; i < Fcolor_used; ++i) {
        const std::uint32_t distance = FPalette[std::size_t(i)].BGR_distance(wanted);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void TDVDSub_Palette::set_color_used(std::uint8_t value) {
    // Raising the count exposes whatever the table holds at those positions; nothing is cleared
    // here.
    Fcolor_used = std::min<std::uint8_t>(value, kTableSize);
}

TBGRA TDVDSub_Palette::Getcolor(int index) const {
    // The test is against the table, not the count, so unused entries can be read as well.
    if (index < 0 || index >= int(kTableSize)) return {};
    return FPalette[std::size_t(index)];
}

int TDVDSub_Palette::getcolor_index(std::uint32_t Color) const {
    const TBGRA wanted = TBGRA::FromColor32(Color);
    for (int i = 0; i < Fcolor_used; ++i) {
        if (FPalette[std::size_t(i)].same_BGR(wanted)) return i;
    }
    return -1;
}

void TDVDSub_Palette::Setcolor(int index, const TBGRA& Value) {
    if (index >= 0 && index < Fcolor_used) FPalette[std::size_t(index)] = Value;
}

void TDVDSub_Palette::Load_default() {
    FPalette = DefaultPalette();
    Fcolor_used = kTableSize;
}

void TDVDSub_Palette::Stuff_default() {
    if (empty())
        Load_default();
    else
        load_BGRA(DefaultPalette(), false, false);
}

void TDVDSub_Palette::clear() {
    Fcolor_used = 0;
    FPalette.fill(TBGRA{});
}

void TDVDSub_Palette::Assign(const IDVDPalette& Src) {
    if (&Src == this) return;
    Src.save_BGRA(FPalette);
    // Src may be another implementation of the interface, so its count is cut to what this table
    // can hold.
    Fcolor_used = std::min<std::uint8_t>(Src.color_used(), kTableSize);
    set_color_limit(Src.color_limit());
}

std::uint8_t TDVDSub_Palette::push(std::uint32_t color32) {
    if (const int index = getcolor_index(color32); index >= 0) return std::uint8_t(index);
    // The limit never exceeds the table size, which keeps the write inside. With 3 colours used, a
    // new one lands at position 3, 3 is returned and the count becomes 4.
    if (Fcolor_used < Fcolor_limit) {
        FPalette[Fcolor_used] = TBGRA::FromColor32(color32);
        return Fcolor_used++;
    }
    return std::uint8_t(getnearest_color_index(color32));
}

std::uint8_t TDVDSub_Palette::push(const TBGRA& BGRA) {
    return push(BGRA.Color32());
}

std::uint8_t TDVDSub_Palette::push(const TRGBA& RGBA) {
    return push(RGBAToBGRA(RGBA.RGBA()));
}

int TDVDSub_Palette::load_BGRA(const TDVDPaletteTable& D, bool clear, bool allow_dup) {
    if (clear) Fcolor_used = 0;
    // The start index applies to D and to the table alike: with 4 colours used, D[4] to D[15] are
    // tried. Fcolor_used never overtakes j, so the write below stays in range.
    for (std::size_t j = Fcolor_used; j < kTableSize; ++j) {
        // Has to be found out before the entry is stored; the search covers the used entries,
        // including those added earlier in this loop.
        const bool duplicate = getcolor_index(D[j].Color32()) >= 0;
        // A duplicate is written too but not counted, so the next entry overwrites it.
        FPalette[Fcolor_used] = D[j];
        if (allow_dup || !duplicate) ++Fcolor_used;
    }
    return Fcolor_used;
}

void TDVDSub_Palette::save_BGRA(TDVDPaletteTable& Dest) const {
    Dest = FPalette;
}

int TDVDSub_Palette::load_ZYCrCb(const TDVDPaletteTable& D, bool clear, bool allow_dup) {
    // Converting before loading lets the duplicate test compare B, G, R with B, G, R; D is left as
    // it is.
    TDVDPaletteTable converted = D;
    for (TBGRA& entry : converted)
        entry.Convert_to_BGR(false, false);
    return load_BGRA(converted, clear, allow_dup);
}

void TDVDSub_Palette::save_ZYCrCb(TDVDPaletteTable& Dest) const {
    Dest = FPalette;
    for (TBGRA& entry : Dest)
        entry.Convert_to_YCrCb(false, false);
}

void TDVDSub_Palette::set_color_limit(std::uint16_t value) {
    Fcolor_limit = std::min(value, kTableSize);
}

std::shared_ptr<IDVDPalette> CreateDVDPalette() {
    return std::make_shared<TDVDSub_Palette>();
}

std::string SecondsToAssTime(double x) {
    // Rounding comes before the split so that a carry reaches every field: 59.999 gives 6000
    // hundredths and "0:01:00.00", and 3661.256 gives "1:01:01.26".
    const long long t = std::llrint(x * 100);
    const long long seconds = t / 100;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%.2lld:%.2lld.%.2lld", seconds / 3600,
                  (seconds / 60) % 60, seconds % 60, t % 100);
    return text;
}

} // namespace pelvor
