/*
 * Keeps a block's rectangle, graphics and animation keys in step when the block is moved or
 * fitted, and publishes its properties. A graphic's own Left and Top count from the block's
 * corner, while its BoundRect is on the page. Moving the corner therefore carries the graphics
 * along, and the two fitting methods shift them back by the same amount to hold them still.
 */
#include "dvd/menu/menu_block.h"

#include <algorithm>

namespace pelvor {

TMenu_Block::TMenu_Block() = default;

void TMenu_Block::SetBounds(std::int32_t L, std::int32_t T, std::int32_t W, std::int32_t H) {
    FLeft = L;
    FTop = T;
    FWidth = W;
    FHeight = H;
}

void TMenu_Block::SetBoundRect(const TMenuRect& value) {
    SetBounds(value.Left, value.Top, value.Width(), value.Height());
}

void TMenu_Block::SetCenter(const TMenuPoint& value) {
    const TMenuPoint now = Center();
    // Moving the centre from (100, 80) to (130, 80) adds 30 to the block's left and to its keys,
    // and the size stays.
    const std::int32_t dx = value.X - now.X, dy = value.Y - now.Y;
    FLeft += dx;
    FTop += dy;
    Anim.offset_center(dx, dy);
}

TMenu_Scene* TMenu_Block::Owner_Scene() const {
    const auto* blocks = static_cast<const TMenu_Blocks*>(Collection());
    // A block that is in no collection has no scene. The cast above relies on blocks being kept
    // only in a TMenu_Blocks.
    return blocks ? blocks->Owner_Scene : nullptr;
}

bool TMenu_Block::GraphicsUnion(TMenuRect& u) const {
    if (Gfx.Count() == 0) return false;
    // Starts from the first graphic, not from an empty rectangle, which would pull the point (0,
    // 0) into the union.
    u = Gfx.Gfx(0)->BoundRect();
    for (int i = 1; i < static_cast<int>(Gfx.Count()); ++i) {
        const TMenuRect r = Gfx.Gfx(i)->BoundRect();
        u = {std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right),
             std::max(u.Bottom, r.Bottom)};
    }
    return true;
}

void TMenu_Block::ShiftGraphics(std::int32_t dx, std::int32_t dy) {
    for (int i = 0; i < static_cast<int>(Gfx.Count()); ++i) {
        TMenu_Graphic& g = *Gfx.Gfx(i);
        g.SetBounds(g.Left() + dx, g.Top() + dy, g.Width(), g.Height());
    }
}

void TMenu_Block::SetBoundsToGraphicsUnion() {
    TMenuRect u;
    if (!GraphicsUnion(u)) return;
    // Taken before SetBoundRect overwrites the corner. With the block at 100 and the union
    // starting at 120, the block moves 20 right and the graphics get -20.
    const std::int32_t dx = FLeft - u.Left, dy = FTop - u.Top;
    SetBoundRect(u);
    ShiftGraphics(dx, dy);
}

void TMenu_Block::ResizeToFit() {
    TMenuRect u;
    // Without graphics the block shrinks to an empty rectangle, whereas SetBoundsToGraphicsUnion
    // leaves it alone.
    if (!GraphicsUnion(u)) u = {};
    if (u == BoundRect()) return;
    // A block growing from 200 to 300 wide gives 1.5, so a key 100 wide becomes 150. A block
    // without width has no ratio to scale by, so its keys keep theirs.
    const double sx = FWidth > 0 ? static_cast<double>(u.Width()) / FWidth : 1.0;
    const double sy = FHeight > 0 ? static_cast<double>(u.Height()) / FHeight : 1.0;
    const std::int32_t old_left = FLeft, old_top = FTop;
    FLeft = u.Left;
    FTop = u.Top;
    for (int i = 0; i < static_cast<int>(Anim.Count()); ++i) {
        TScene_Item_Animation& key = *Anim.Items(i);
        // Values the key marks as static are left as they are; the others follow the block's
        // change.
        if (!key.static_width()) key.Setwidth(RoundToMenuCoordinate(sx * key.width()));
        if (!key.static_height()) key.Setheight(RoundToMenuCoordinate(sy * key.height()));
        if (!key.static_left()) key.Setleft(key.left() + u.Left - old_left);
        if (!key.static_top()) key.Settop(key.top() + u.Top - old_top);
    }
    FWidth = u.Width();
    FHeight = u.Height();
    if (u.Left != old_left || u.Top != old_top) ShiftGraphics(old_left - u.Left, old_top - u.Top);
}

const PropertyTable& TMenu_Block::Table() {
    using B = TMenu_Block;
    // Built on the first call and shared by all blocks. The last arguments equal the initial
    // values of the fields in the class.
    static const PropertyTable table(
        "TMenu_Block",
        {
            Prop("name", &B::name, &B::Setname),
            Prop("Gfx", &B::Gfx),
            Prop("Anim", &B::Anim),
            Prop("Alpha", &B::Alpha, &B::SetAlpha, 255),
            Prop("Left", &B::Left, &B::SetLeft, 0),
            Prop("Top", &B::Top, &B::SetTop, 0),
            Prop("Width", &B::Width, &B::SetWidth, 0),
            Prop("Height", &B::Height, &B::SetHeight, 0),
            Prop("Param", &B::param, &B::Setparam, 0),
            Prop("align_group", &B::align_group, &B::Setalign_group, -1),
            Prop("mirror_size", &B::mirror_size, &B::Setmirror_size, 0),
            Prop("mirror_start_alpha", &B::mirror_start_alpha, &B::Setmirror_start_alpha, 0),
            Prop("mirror_end_alpha", &B::mirror_end_alpha, &B::Setmirror_end_alpha, 0),
            Prop("mirror_position", &B::mirror_position, &B::Setmirror_position, RP_BOTTOM),
            Prop("mirror_origin", &B::mirror_origin, &B::Setmirror_origin, 0),
            Prop("reflexion_offset", &B::reflexion_offset, &B::Setreflexion_offset, 0),
        });
    return table;
}

const PropertyTable& TMenu_Blocks::Table() {
    static const PropertyTable table("TMenu_Blocks", {});
    return table;
}

} // namespace pelvor
