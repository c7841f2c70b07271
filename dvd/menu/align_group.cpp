/*
 * Gathers the menu items that belong to an alignment group and moves them within the group's box.
 * Membership comes from the scene's blocks, their graphics and the buttons, by comparing each
 * item's group number with this group's index. auto_set_bounds stores the box around the members'
 * centers, and Realign later uses that box to place the members when the last slots are unused.
 * Boxes and moves work on item centers, not on outer edges.
 */
#include "dvd/menu/align_group.h"

#include <algorithm>
#include <limits>

#include "dvd/menu/menu_scene.h"

namespace pelvor {

TMenuRect CenterRectOf(const std::vector<const IVisualItem*>& items) {
    TMenuRect r{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
                0, 0};
    for (const IVisualItem* item : items) {
        const TMenuPoint c = item->Center();
        r.Left = std::min(r.Left, c.X);
        r.Top = std::min(r.Top, c.Y);
        r.Right = std::max(r.Right, c.X);
        r.Bottom = std::max(r.Bottom, c.Y);
    }
    // Without items Left and Top would keep their starting maximum, so the rectangle collapses to
    // 0, 0.
    if (items.empty()) {
        r.Left = r.Right;
        r.Top = r.Bottom;
    }
    return r;
}

void TAlign_Group::SetBounds(std::int32_t L, std::int32_t T, std::int32_t W, std::int32_t H) {
    FLeft = L;
    FTop = T;
    Fwidth = W;
    Fheight = H;
}

TMenu_Scene* TAlign_Group::Owner_Scene() const {
    const auto* groups = static_cast<const TAlign_Groups*>(Collection());
    return groups ? groups->Owner_Scene : nullptr;
}

std::vector<IVisualItem*> TAlign_Group::Members() const {
    std::vector<IVisualItem*> members;
    const TMenu_Scene* page = Owner_Scene();
    if (!page) return members;
    // Items name their group by its position in the collection, so a group whose index changes
    // also changes its members.
    const int group = Index();
    for (int b = 0; b < static_cast<int>(page->blocks.Count()); ++b) {
        TMenu_Block& block = *page->blocks.Items(b);
        if (block.align_group() == group) members.push_back(&block);
        for (int g = 0; g < static_cast<int>(block.Gfx.Count()); ++g)
            if (block.Gfx.Gfx(g)->align_group() == group) members.push_back(block.Gfx.Gfx(g));
    }
    for (int i = 0; i < static_cast<int>(page->buttons.Count()); ++i)
        if (page->buttons.Button(i)->align_group() == group)
            members.push_back(page->buttons.Button(i));
    return members;
}

bool TAlign_Group::auto_set_bounds(bool Horizontal, bool Vertical) {
    const std::vector<IVisualItem*> members = Members();
    if (members.empty()) return false;
    SetBoundRect(CenterRectOf({members.begin(), members.end()}));
    // A zero extent switches the axis off: Realign moves items horizontally only when Fwidth > 0
    // and vertically only when Fheight > 0.
    if (!Horizontal) FLeft = Fwidth = 0;
    if (!Vertical) FTop = Fheight = 0;
    return true;
}

bool TAlign_Group::Realign() {
    const std::vector<IVisualItem*> members = Members();
    // A Modulo below 1 has no slots to count: such a group keeps the template's layout.
    if (members.empty() || FModulo < 1) return false;
    // Finds the highest slot in use. With Modulo 4, params 0, 1 and 5 fall in slots 0, 1 and 1, so
    // a = 1 and the group is realigned. A member in slot 3 means that the row is filled to its
    // end, and the layout stays as it is.
    std::int32_t a = -1;
    for (const IVisualItem* item : members)
        a = std::max(a, item->param() % FModulo);
    if (a < 0 || a == FModulo - 1) return false;
    const bool horizontal = Fwidth > 0, vertical = Fheight > 0;
    if (!horizontal && !vertical) return false;
    const TMenuRect r = CenterRectOf({members.begin(), members.end()});

    const auto move_all = [&](std::int32_t dx, std::int32_t dy) {
        for (IVisualItem* item : members) {
            const TMenuPoint c = item->Center();
            item->SetCenter({horizontal ? c.X + dx : c.X, vertical ? c.Y + dy : c.Y});
        }
    };
    // Places members by slot rather than by their order in the list, so two members with the same
    // slot get the same coordinate on an active axis.
    const auto spread = [&](std::int32_t n, std::int32_t mx, std::int32_t my) {
        for (IVisualItem* item : members) {
            const std::int32_t slot = item->param() % FModulo;
            const TMenuPoint c = item->Center();
            const std::int32_t x =
                FLeft + mx + RoundToMenuCoordinate(static_cast<double>(slot) * Fwidth / n);
            const std::int32_t y =
                FTop + my + RoundToMenuCoordinate(static_cast<double>(slot) * Fheight / n);
            item->SetCenter({horizontal ? x : c.X, vertical ? y : c.Y});
        }
    };
    switch (FAlign) {
    case ALIGN_TOPLEFT:
        move_all(FLeft - r.Left, FTop - r.Top);
        return true;
    case ALIGN_CENTER:
        // Brings the middle of the members to the middle of the box. With FLeft 100, Fwidth 200
        // and centers from 100 to 160, the shift is 100 + (200 - 260) / 2 = 70, which takes the
        // middle from 130 to 200.
        move_all(FLeft + (Fwidth - r.Right - r.Left) / 2, FTop + (Fheight - r.Bottom - r.Top) / 2);
        return true;
    case ALIGN_BOTTOMRIGHT:
        move_all(FLeft + Fwidth - r.Right, FTop + Fheight - r.Bottom);
        return true;
    case ALIGN_SPACE_EQUALLY:
        // The highest slot goes to the far edge, so a is the number of gaps and must not be 0 as a
        // divisor. With a width of 300, slots 0 to 2 land at 0, 150 and 300 from FLeft.
        if (a <= 0) return false;
        spread(a, 0, 0);
        return true;
    case ALIGN_SPACE_EQUALLY_WITH_MARGIN: {
        // Each slot gets an equal share of the box and sits in the middle of it. With a width of
        // 300, slots 0 to 2 land at 50, 150 and 250 from FLeft.
        const std::int32_t n = a + 1;
        spread(n, Fwidth / (2 * n), Fheight / (2 * n));
        return true;
    }
    }
    return false;
}

const PropertyTable& TAlign_Group::Table() {
    using G = TAlign_Group;
    // The table is built on the first call and shared by the groups after that.
    static const PropertyTable table("TAlign_Group",
                                     {
                                         Prop("Name", &G::Name, &G::SetName),
                                         Prop("Align", &G::Align, &G::SetAlign),
                                         Prop("Modulo", &G::Modulo, &G::SetModulo),
                                         Prop("Left", &G::Left, &G::SetLeft, 0),
                                         Prop("Top", &G::Top, &G::SetTop, 0),
                                         Prop("height", &G::height, &G::Setheight, 0),
                                         Prop("width", &G::width, &G::Setwidth, 0),
                                     });
    return table;
}

const PropertyTable& TAlign_Groups::Table() {
    static const PropertyTable table("TAlign_Groups", {});
    return table;
}

} // namespace pelvor
