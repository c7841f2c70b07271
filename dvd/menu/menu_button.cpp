/*
 * Keeps a page's buttons in page coordinates and works out on request what the disc needs: the
 * scaled and clipped area in the sub-picture frame, the neighbours and their 1-based numbers. A
 * button asks the collection that holds it for the scale, the clip limits and its siblings, and
 * falls back to fixed values without one. Auto_Build_Links writes the navh_index and navv_index
 * that the neighbour lookups sort by on each call, so links follow whatever indexes stand at that
 * moment. Nothing derived is cached.
 */
#include "dvd/menu/menu_button.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dvd/menu/menu_color_property.h"
#include "foundation/unicode_text.h"
#include "foundation/unsigned_properties.h"

namespace pelvor {
namespace {

constexpr TDVDSubColorTable kButtonMaskDefaultColors = {
    TBGRA{0, 0, 0, 255}, TBGRA{255, 255, 255, 255}, TBGRA{0, 0, 255, 255}, TBGRA{255, 0, 0, 255}};
// Alpha is 0 in all four, against 255 in the mask colours, so buttons that are not highlighted add
// nothing visible by default.
constexpr TDVDSubColorTable kButtonNormalDefaultColors = {
    TBGRA{0, 0, 0, 0}, TBGRA{255, 255, 255, 0}, TBGRA{0xAA, 0xAA, 0xAA, 0},
    TBGRA{0x55, 0x55, 0x55, 0}};

// The bottom limit equals what a collection with the default Clip_height gives: 576 - 2 = 574.
constexpr std::int32_t kUnownedButtonClipWidth = 720;
constexpr std::int32_t kUnownedButtonClipBottom = 574;

} // namespace

TMenu_Button::TMenu_Button() : FSrc_Colors(kButtonMaskDefaultColors) {}

// The others' flags are cleared directly, and clearing this one returns early, so a page may end
// up with no default button; Entry_Button then takes the first. Outside a collection only this
// button changes.
void TMenu_Button::SetDefault(bool value) {
    FDefault = value;
    if (!value) return;
    if (const TMenu_Buttons* buttons = Buttons())
        for (int i = 0; i < static_cast<int>(buttons->Count()); ++i)
            if (buttons->Button(i) != this) buttons->Button(i)->FDefault = false;
}

void TMenu_Button::SetBounds(std::int32_t L, std::int32_t T, std::int32_t W, std::int32_t H) {
    FLeft = L;
    FTop = T;
    FWidth = W;
    FHeight = H;
}

void TMenu_Button::SetBoundRect(const TMenuRect& value) {
    SetBounds(value.Left, value.Top, value.Width(), value.Height());
}

// Moves by the difference of centres and keeps the size: with Left 100 and the centre at 150,
// asking for 170 gives Left 120.
void TMenu_Button::SetCenter(const TMenuPoint& value) {
    const TMenuPoint now = Center();
    FLeft += value.X - now.X;
    FTop += value.Y - now.Y;
}

// The cast is unchecked, so a button may only be held by a TMenu_Buttons. Null stays null, and
// callers take that as a button outside a page.
TMenu_Buttons* TMenu_Button::Buttons() const {
    return static_cast<TMenu_Buttons*>(Collection());
}

TMenu_Scene* TMenu_Button::parent_video_scene() const {
    const TMenu_Buttons* buttons = Buttons();
    return buttons ? buttons->Owner_Scene : nullptr;
}

std::int32_t TMenu_Button::scaled_left() const {
    const TMenu_Buttons* b = Buttons();
    return b ? RoundToMenuCoordinate(FLeft * static_cast<double>(b->X_Scale)) : FLeft;
}
std::int32_t TMenu_Button::scaled_top() const {
    const TMenu_Buttons* b = Buttons();
    return b ? RoundToMenuCoordinate(FTop * static_cast<double>(b->Y_Scale)) : FTop;
}
// The width is scaled on its own, not as the difference of two scaled edges. With Left 101, Width
// 101 and a scale of 0.5, both round from 50.5 to 50, so the right edge is 100, although the page
// edge 202 would scale to 101.
std::int32_t TMenu_Button::scaled_width() const {
    const TMenu_Buttons* b = Buttons();
    return b ? RoundToMenuCoordinate(FWidth * static_cast<double>(b->X_Scale)) : FWidth;
}
std::int32_t TMenu_Button::scaled_height() const {
    const TMenu_Buttons* b = Buttons();
    return b ? RoundToMenuCoordinate(FHeight * static_cast<double>(b->Y_Scale)) : FHeight;
}
TMenuRect TMenu_Button::scaled_rect() const {
    return TMenuRect::FromBounds(scaled_left(), scaled_top(), scaled_width(), scaled_height());
}

std::int32_t TMenu_Button::Clipped_Right() const {
    const TMenu_Buttons* b = Buttons();
    // Summed in 64 bits so that a large left plus width cannot wrap before the limit is applied.
    // Left 700 and width 50 give 750, clipped to 720.
    const std::int64_t right = std::int64_t{scaled_left()} + scaled_width();
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(right, b ? b->Clip_Width : kUnownedButtonClipWidth));
}

std::int32_t TMenu_Button::Clipped_Bottom() const {
    const TMenu_Buttons* b = Buttons();
    const std::int64_t bottom = std::int64_t{scaled_top()} + scaled_height();
    return static_cast<std::int32_t>(std::min<std::int64_t>(
        bottom, b ? std::int64_t{b->Clip_height} - 2 : kUnownedButtonClipBottom));
}

// Sorts the siblings afresh by the given index and steps along that order.
TMenu_Button* TMenu_Button::Neighbour(std::int32_t (TMenu_Button::*index)() const, int step) const {
    const TMenu_Buttons* buttons = Buttons();
    auto* self = const_cast<TMenu_Button*>(this);
    if (!buttons || buttons->Count() < 2) return self;
    std::vector<TMenu_Button*> order;
    for (int i = 0; i < static_cast<int>(buttons->Count()); ++i)
        order.push_back(buttons->Button(i));
    // A stable sort keeps buttons with equal indexes, such as the initial 0, in collection order,
    // so the links stay repeatable.
    std::stable_sort(order.begin(), order.end(), [index](TMenu_Button* a, TMenu_Button* b) {
        return (a->*index)() < (b->*index)();
    });
    const auto n = static_cast<int>(order.size());
    const auto at = static_cast<int>(std::find(order.begin(), order.end(), self) - order.begin());
    // The remainder of a negative number is negative in C++, hence the added n: from place 0 with
    // step -1 among 4 buttons, (-1 + 4) % 4 = 3, the last one.
    return order[((at + step) % n + n) % n];
}

// Right and left walk the navh_index order, down and up the navv_index order. These are two closed
// rings, not searches for the geometrically nearest button.
TMenu_Button* TMenu_Button::btn_right() const {
    return Neighbour(&TMenu_Button::navh_index, 1);
}
TMenu_Button* TMenu_Button::btn_left() const {
    return Neighbour(&TMenu_Button::navh_index, -1);
}
TMenu_Button* TMenu_Button::btn_down() const {
    return Neighbour(&TMenu_Button::navv_index, 1);
}
TMenu_Button* TMenu_Button::btn_up() const {
    return Neighbour(&TMenu_Button::navv_index, -1);
}
// The number comes from the place in the collection, not from the navigation index, so reordering
// the collection changes the links even when the indexes stay.
int TMenu_Button::link_up() const {
    return btn_up()->Index() + 1;
}
int TMenu_Button::link_down() const {
    return btn_down()->Index() + 1;
}
int TMenu_Button::link_left() const {
    return btn_left()->Index() + 1;
}
int TMenu_Button::link_right() const {
    return btn_right()->Index() + 1;
}

// Tells where bt lies as seen from this button, comparing top-left corners. From (100, 100) to
// (300, 150), dx is -200 and dy -50, so the horizontal distance wins and bt is at the right. Equal
// distances count as vertical.
ESceneItemRelativePosition TMenu_Button::relative_position(const TMenu_Button& bt) const {
    if (FLeft == bt.FLeft && FTop == bt.FTop) return SIRP_EQUAL;
    const std::int32_t dx = FLeft - bt.FLeft, dy = FTop - bt.FTop;
    if (std::abs(dy) < std::abs(dx)) return dx < 1 ? SIRP_AT_MY_RIGHT : SIRP_AT_MY_LEFT;
    return dy < 1 ? SIRP_BELOW : SIRP_ABOVE;
}

const PropertyTable& TMenu_Button::Table() {
    using B = TMenu_Button;
    // Built once, on the first call, and chained to the base class's table. Default is set through
    // SetDefault, so reading a true value also clears the flag on the page's other buttons.
    static const PropertyTable table(
        "TMenu_Button",
        {
            Prop("Left", &B::Left, &B::SetLeft, 0),
            Prop("Top", &B::Top, &B::SetTop, 0),
            Prop("Width", &B::Width, &B::SetWidth, 0),
            Prop("Height", &B::Height, &B::SetHeight, 0),
            Prop("visible", &B::visible, &B::Setvisible, true),
            Prop("auto_action", &B::auto_action, &B::Setauto_action, false),
            Prop("Default", &B::Default, &B::SetDefault, false),
            MenuColorProp("src_background", &B::FSrc_Colors, 0, kButtonMaskDefaultColors[0]),
            MenuColorProp("src_pattern", &B::FSrc_Colors, 1, kButtonMaskDefaultColors[1]),
            MenuColorProp("src_emphasis1", &B::FSrc_Colors, 2, kButtonMaskDefaultColors[2]),
            MenuColorProp("src_emphasis2", &B::FSrc_Colors, 3, kButtonMaskDefaultColors[3]),
            Prop("color_scheme", &B::color_scheme, &B::Setcolor_scheme, std::uint8_t{0}),
            Prop("location", &B::location, &B::Setlocation),
            Prop("param", &B::param, &B::Setparam, 0),
            Prop("navh_index", &B::navh_index, &B::Setnavh_index),
            Prop("navv_index", &B::navv_index, &B::Setnavv_index),
            Prop("tx_type", &B::tx_type, &B::Settx_type, TX_NONE),
            Prop("tx_index", &B::tx_index, &B::Settx_index, -1),
            Prop("align_group", &B::align_group, &B::Setalign_group, -1),
        },
        &TLoadable_element::Table());
    return table;
}

// ---------------------------------------------------------------------------------------

TMenu_Buttons::TMenu_Buttons(TMenu_Scene* owner)
    : Owner_Scene(owner), Colors(kButtonNormalDefaultColors) {}

// On failure the caller's pointer is overwritten with null.
bool TMenu_Buttons::FindButton(TMenu_Button*& button, EMenuLocation Action, int Index) const {
    const int at = FindButton(Action, Index);
    button = at >= 0 ? Button(at) : nullptr;
    return button != nullptr;
}

int TMenu_Buttons::FindButton(EMenuLocation Action, int Index) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (Button(i)->location() == Action && Index-- == 0) return i;
    return -1;
}

// The order of the list decides before the order of the buttons: a later location is tried only
// when no button has an earlier one.
int TMenu_Buttons::Button_Index(const std::vector<EMenuLocation>& locations) const {
    for (EMenuLocation location : locations) {
        const int at = FindButton(location, 0);
        if (at >= 0) return at + 1;
    }
    return 0;
}

int TMenu_Buttons::Entry_Button() const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (Button(i)->Default()) return i + 1;
    return Count() > 0 ? 1 : 0;
}

TMenu_Button* TMenu_Buttons::FindByName(std::string_view name) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (CompareIgnoringCase(Button(i)->name(), name) == 0) return Button(i);
    return nullptr;
}

int TMenu_Buttons::Gettype_count(EMenuLocation Action) const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        count += Button(i)->location() == Action;
    return count;
}

// An empty collection counts as valid.
bool TMenu_Buttons::Valid_all() const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (!Button(i)->Valid()) return false;
    return true;
}

// Four bytes per pixel code, so code 2 starts at byte 8 and the four colours fill P exactly.
void TMenu_Buttons::write_BGRA_palette(std::array<std::uint8_t, 16>& P) const {
    for (std::size_t i = 0; i < Colors.size(); ++i) {
        P[i * 4] = Colors[i].B;
        P[i * 4 + 1] = Colors[i].G;
        P[i * 4 + 2] = Colors[i].R;
        P[i * 4 + 3] = Colors[i].A;
    }
}

namespace {

// Role buttons in the order of their role and param, then the others by position.
std::int64_t ButtonNavigationKey(const TMenu_Button& b, std::int64_t position) {
    // Each role has a band 256 wide, which keeps the roles apart for params 0 to 255: chapter 5
    // gets 5, episode 0 gets 256, audio 1 gets 513. The remaining buttons start at 2048 plus their
    // position, in 64 bits so that the sum cannot overflow.
    switch (b.location()) {
    case ML_PLAY_CHAPTER:
        return b.param();
    case ML_PLAY_EPISODE:
        return std::int64_t{b.param()} + 256;
    case ML_SET_AUD:
        return std::int64_t{b.param()} + 512;
    case ML_RESET_STT:
        return std::int64_t{b.param()} + 768;
    case ML_SET_STT:
        return std::int64_t{b.param()} + 1024;
    default:
        return position + 2048;
    }
}

// Gives the list the numbers first + 1, first + 2 and so on in key order; equal keys keep their
// collection order.
void NumberButtonsForNavigation(std::vector<TMenu_Button*>& list, std::int32_t first,
                                std::int32_t (TMenu_Button::*position)() const,
                                void (TMenu_Button::*set_index)(std::int32_t)) {
    std::stable_sort(list.begin(), list.end(), [position](TMenu_Button* a, TMenu_Button* b) {
        return ButtonNavigationKey(*a, (a->*position)()) <
               ButtonNavigationKey(*b, (b->*position)());
    });
    for (std::size_t i = 0; i < list.size(); ++i)
        (list[i]->*set_index)(first + static_cast<std::int32_t>(i) + 1);
}

} // namespace

// Each axis is handled by itself, and an index of 0 or less counts as not numbered. Without `all`,
// existing numbers stay and new ones follow the highest: with 1, 3 and 0, the last button gets 4.
// With `all`, the maxima stay 0 and numbering starts at 1.
bool TMenu_Buttons::Auto_Build_Links(bool all) {
    if (Count() == 0) return false;
    std::vector<TMenu_Button*> horizontal, vertical;
    std::int32_t hmax = 0, vmax = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        TMenu_Button* b = Button(i);
        if (all || b->navh_index() <= 0)
            horizontal.push_back(b);
        else
            hmax = std::max(hmax, b->navh_index());
        if (all || b->navv_index() <= 0)
            vertical.push_back(b);
        else
            vmax = std::max(vmax, b->navv_index());
    }
    // Only buttons outside the listed roles are ordered by Left here and by Top below. Role
    // buttons have the same key on both axes.
    NumberButtonsForNavigation(horizontal, hmax, &TMenu_Button::Left, &TMenu_Button::Setnavh_index);
    NumberButtonsForNavigation(vertical, vmax, &TMenu_Button::Top, &TMenu_Button::Setnavv_index);
    return true;
}

const PropertyTable& TMenu_Buttons::Table() {
    using C = TMenu_Buttons;
    // The scale factors and clip size are not published, so they have to be set on the collection
    // in code.
    static const PropertyTable table(
        "TMenu_Buttons",
        {
            Prop("color_schemes", &C::color_schemes),
            MenuColorProp("background", &C::Colors, 0, kButtonNormalDefaultColors[0]),
            MenuColorProp("pattern", &C::Colors, 1, kButtonNormalDefaultColors[1]),
            MenuColorProp("emphasis1", &C::Colors, 2, kButtonNormalDefaultColors[2]),
            MenuColorProp("emphasis2", &C::Colors, 3, kButtonNormalDefaultColors[3]),
        });
    return table;
}

} // namespace pelvor
