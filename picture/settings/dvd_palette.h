// The 16-colour palette that DVD sub-pictures (subtitles and menu highlights) index. A builder
// collects colours into it as they are needed and stores it in the Y, Cr, Cb form of the disc.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "picture/core/color_records.h"

namespace pelvor {

using TDVDPaletteTable = std::array<TBGRA, 16>;

// Where a DVD subtitle stream is shown.
enum SUBTITLE_DISPLAY_TARGET : std::uint8_t {
    SDT_NARROW = 0,
    SDT_WIDE = 1,
    SDT_LETTERBOX = 2,
    SDT_PANSCAN = 3,
};

// Colours compare over B, G, R only: the alpha plays no part in any search.
class IDVDPalette {
public:
    virtual ~IDVDPalette() = default;

    // "palette: " and the 16 entries as RRGGBB, separated by ", ".
    virtual std::string as_string() const = 0;
    // Reads such a text into the 16 entries, all then in use. Texts shorter than the text form
    // of a palette change nothing; an entry without digits becomes 0.
    virtual void set_as_string(std::string_view text) = 0;
    // The used entry nearest to Color (the first of equal distances); 0 when none is used.
    virtual int getnearest_color_index(std::uint32_t Color) const = 0;
    virtual std::uint8_t color_used() const = 0;
    // Black for an index outside the table.
    virtual TBGRA Getcolor(int index) const = 0;
    // The first used entry equal to Color, or -1.
    virtual int getcolor_index(std::uint32_t Color) const = 0;
    // Changes a used entry only.
    virtual void Setcolor(int index, const TBGRA& Value) = 0;
    virtual bool empty() const = 0;
    virtual void Load_default() = 0;
    // Adds the default colours still missing while there is room; an empty palette becomes
    // the default one.
    virtual void Stuff_default() = 0;
    virtual void clear() = 0;
    // Copies the entries, the count and the limit of Src; Src stays as it is.
    virtual void Assign(const IDVDPalette& Src) = 0;
    // The index of the colour: an equal used entry, else a new entry while there is room, else
    // the nearest used entry.
    virtual std::uint8_t push(std::uint32_t color32) = 0;
    virtual std::uint8_t push(const TBGRA& BGRA) = 0;
    // Loads D[n..15] from n = the first free entry (0 with clear), each counted when allow_dup
    // is set or its colour is not yet used. Returns the final count.
    virtual int load_BGRA(const TDVDPaletteTable& D, bool clear, bool allow_dup) = 0;
    virtual void save_BGRA(TDVDPaletteTable& Dest) const = 0;
    // The same over entries in the disc's form (bytes Z, Y, Cr, Cb; studio range, BT.601).
    virtual int load_ZYCrCb(const TDVDPaletteTable& D, bool clear, bool allow_dup) = 0;
    virtual void save_ZYCrCb(TDVDPaletteTable& Dest) const = 0;
    virtual std::uint16_t color_limit() const = 0;
};

class TDVDSub_Palette final : public IDVDPalette {
public:
    static constexpr std::uint16_t kTableSize = 16;

    std::string as_string() const override;
    void set_as_string(std::string_view text) override;
    int getnearest_color_index(std::uint32_t Color) const override;
    std::uint8_t color_used() const override { return Fcolor_used; }
    // At most the table size.
    void set_color_used(std::uint8_t value);
    TBGRA Getcolor(int index) const override;
    int getcolor_index(std::uint32_t Color) const override;
    void Setcolor(int index, const TBGRA& Value) override;
    bool empty() const override { return Fcolor_used == 0; }
    void Load_default() override;
    void Stuff_default() override;
    void clear() override;
    void Assign(const IDVDPalette& Src) override;
    std::uint8_t push(std::uint32_t color32) override;
    std::uint8_t push(const TBGRA& BGRA) override;
    // A colour with R in byte 0.
    std::uint8_t push(const TRGBA& RGBA);
    int load_BGRA(const TDVDPaletteTable& D, bool clear, bool allow_dup) override;
    void save_BGRA(TDVDPaletteTable& Dest) const override;
    int load_ZYCrCb(const TDVDPaletteTable& D, bool clear, bool allow_dup) override;
    void save_ZYCrCb(TDVDPaletteTable& Dest) const override;
    std::uint16_t color_limit() const override { return Fcolor_limit; }
    // At most the table size, so that push stays inside the table.
    void set_color_limit(std::uint16_t value);

    static const TDVDPaletteTable& DefaultPalette();

private:
    std::uint16_t Fcolor_limit = kTableSize;
    TDVDPaletteTable FPalette{};
    std::uint8_t Fcolor_used = 0;
};

std::shared_ptr<IDVDPalette> CreateDVDPalette();

// "H:MM:SS.hh" for a subtitle script: the seconds rounded to hundredths (halves to even).
std::string SecondsToAssTime(double x);

} // namespace pelvor
