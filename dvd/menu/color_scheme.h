// The highlight colours of a page's buttons, and the DVD button colour table built from them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/selectable_collection.h"
#include "picture/core/color_records.h"

namespace pelvor {

class IDVDPalette;

// Three entries of the PCI button colour table, 8 bytes each: the selection colour and
// contrast nibbles (bytes 0-3), then the action ones (bytes 4-7).
using TMenuButtonColorTable = std::array<std::array<std::uint8_t, 8>, 3>;

class TColor_Scheme : public TSelectableCollectionItem {
public:
    enum EColorSlot {
        SelectionBackground,
        SelectionPattern,
        SelectionEmphasis1,
        SelectionEmphasis2,
        ActionBackground,
        ActionPattern,
        ActionEmphasis1,
        ActionEmphasis2,
    };
    using TColors = std::array<TBGRA, 8>;

    // Backgrounds transparent black, the rest opaque white.
    static const TColors& DefaultColors();

    TColor_Scheme() : FColors(DefaultColors()) {}

    const std::string& Name() const { return FName; }
    void SetName(std::string value) { FName = std::move(value); }
    const TBGRA& Color(EColorSlot slot) const { return FColors[slot]; }
    void SetColor(EColorSlot slot, const TBGRA& value) { FColors[slot] = value; }
    const TColors& Colors() const { return FColors; }

    // The eight colours, 4 bytes each (B, G, R, A), in slot order.
    void write_BGRA_palette(std::array<std::uint8_t, 32>& P) const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    TColors FColors;
    std::string FName;
};

class TColor_Schemes : public TGenericCollection<TColor_Scheme> {
public:
    TColor_Scheme* Scheme(int index) const { return Items(index); }

    // Fills the three entries from schemes 1 to 3, their colours pushed into Palette. A
    // missing scheme repeats the last one, and with no scheme at all a new scheme's default
    // colours stand in; true only when all three exist.
    bool FillColorTable(TMenuButtonColorTable& BCIT, IDVDPalette& Palette) const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
