// Alignment groups: rectangles into which the graphics, blocks and buttons sharing a group
// are re-laid when a page shows fewer items than the template has slots for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dvd/menu/menu_enums.h"
#include "dvd/menu/menu_geometry.h"
#include "foundation/selectable_collection.h"

namespace pelvor {

class TMenu_Scene;

class TAlign_Group : public TSelectableCollectionItem {
public:
    const std::string& Name() const { return FName; }
    void SetName(std::string value) { FName = std::move(value); }
    EVisualItemAlignment Align() const { return FAlign; }
    void SetAlign(EVisualItemAlignment value) { FAlign = value; }
    std::int32_t Modulo() const { return FModulo; }
    void SetModulo(std::int32_t value) { FModulo = value; }
    std::int32_t Left() const { return FLeft; }
    void SetLeft(std::int32_t value) { FLeft = value; }
    std::int32_t Top() const { return FTop; }
    void SetTop(std::int32_t value) { FTop = value; }
    std::int32_t width() const { return Fwidth; }
    void Setwidth(std::int32_t value) { Fwidth = value; }
    std::int32_t height() const { return Fheight; }
    void Setheight(std::int32_t value) { Fheight = value; }

    TMenuRect BoundRect() const { return TMenuRect::FromBounds(FLeft, FTop, Fwidth, Fheight); }
    void SetBoundRect(const TMenuRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    void SetBounds(std::int32_t L, std::int32_t T, std::int32_t W, std::int32_t H);

    TMenu_Scene* Owner_Scene() const;
    // The group's items on its page: blocks and their graphics block by block, then buttons.
    std::vector<IVisualItem*> Members() const;
    // The rectangle spanned by the members' centres, on the asked axes only; false when the
    // group has no member or no page.
    bool auto_set_bounds(bool Horizontal, bool Vertical);
    // Re-lays the members; true when they moved. A group whose every slot is used, or that
    // has no size, or a Modulo below 1, is left alone.
    bool Realign();

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    EVisualItemAlignment FAlign = ALIGN_TOPLEFT;
    std::string FName;
    std::int32_t Fwidth = 0, FTop = 0, Fheight = 0, FLeft = 0, FModulo = 0;
};

class TAlign_Groups : public TGenericCollection<TAlign_Group> {
public:
    explicit TAlign_Groups(TMenu_Scene* owner = nullptr) : Owner_Scene(owner) {}
    TMenu_Scene* const Owner_Scene;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// Left/Top the smallest, Right/Bottom the largest centre coordinates (started at the largest
// integer and 0); with no item, Left := Right and Top := Bottom.
TMenuRect CenterRectOf(const std::vector<const IVisualItem*>& items);

} // namespace pelvor
