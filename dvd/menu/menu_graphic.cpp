/*
 * Places a graphic on its page, finds its block, scene and text style through the collection that
 * holds it, and declares its stored properties. The rectangle is kept relative to the block:
 * BoundRect and Center add the block's origin, and the matching setters undo that. A graphic
 * outside any block uses an origin of 0, 0. Whatever changes the rectangle also marks the bounds
 * as defined.
 */
#include "dvd/menu/menu_graphic.h"

#include "dvd/menu/menu_block.h"
#include "dvd/menu/menu_template.h"
#include "foundation/unsigned_properties.h"
#include "picture/loaders/image_loaders.h"

namespace pelvor {

TMenuRect TMenu_Graphic::BoundRect() const {
    const TMenu_Block* block = Owner_Block();
    const std::int32_t dx = block ? block->Left() : 0, dy = block ? block->Top() : 0;
    return TMenuRect::FromBounds(FLeft + dx, FTop + dy, FWidth, FHeight);
}

// Half sizes truncate: a width of 51 counts as 25.
TMenuPoint TMenu_Graphic::Center() const {
    const TMenuRect r = BoundRect();
    return CenterOf(r.Left, r.Top, FWidth, FHeight);
}

// A value of 0 counts as defined too, as does one equal to the old.
void TMenu_Graphic::SetLeft(std::int32_t value) {
    FLeft = value;
    Fbounds_defined = true;
}
void TMenu_Graphic::SetTop(std::int32_t value) {
    FTop = value;
    Fbounds_defined = true;
}
void TMenu_Graphic::SetWidth(std::int32_t value) {
    FWidth = value;
    Fbounds_defined = true;
}
void TMenu_Graphic::SetHeight(std::int32_t value) {
    FHeight = value;
    Fbounds_defined = true;
}

void TMenu_Graphic::SetBounds(std::int32_t L, std::int32_t T, std::int32_t W, std::int32_t H) {
    FLeft = L;
    FTop = T;
    FWidth = W;
    FHeight = H;
    Fbounds_defined = true;
}

// With the block at Left 100, a page Left of 130 is stored as 30.
void TMenu_Graphic::SetBoundRect(const TMenuRect& value) {
    const TMenu_Block* block = Owner_Block();
    const std::int32_t dx = block ? block->Left() : 0, dy = block ? block->Top() : 0;
    SetBounds(value.Left - dx, value.Top - dy, value.Width(), value.Height());
}

// Moves by the distance between the two centres, so the size stays and the block's origin cancels
// out: from a centre X of 145 to 150, Left grows by 5.
void TMenu_Graphic::SetCenter(const TMenuPoint& value) {
    const TMenuPoint now = Center();
    SetBounds(FLeft + value.X - now.X, FTop + value.Y - now.Y, FWidth, FHeight);
}

TMenu_Block* TMenu_Graphic::Owner_Block() const {
    // A customisation is a graphic held by a customisation list, outside any block.
    const auto* graphics = dynamic_cast<const TMenu_Graphics*>(Collection());
    return graphics ? graphics->Owner_Block : nullptr;
}

TMenu_Scene* TMenu_Graphic::owner_scene() const {
    const TMenu_Block* block = Owner_Block();
    return block ? block->Owner_Scene() : nullptr;
}

// For a graphic outside any block, the scene passed to TemplateOf is null.
TTypeSettingEntry* TMenu_Graphic::used_typesetting() const {
    Tmenu_Template* menu_template = TemplateOf(owner_scene());
    return menu_template ? menu_template->TypeSettings.GetUsedSetting(FStyle) : nullptr;
}

bool TMenu_Graphic::Valid() const {
    return (Fgfx_type == GT_TEXT || Fgfx_type == GT_BITMAP || Fgfx_type == GT_VIDEO) &&
           !value().empty();
}

bool TMenu_Graphic::is_equivalent(const TMenu_Graphic& other) const {
    return Fgfx_type == other.Fgfx_type && FParam == other.FParam && FLocation == other.FLocation;
}

// Only for a graphic held by a TMenu_Graphics: the cast is unchecked, so a customisation must not
// come here.
TMenu_Graphic& TMenu_Graphic::add_duplicate() {
    auto* graphics = static_cast<TMenu_Graphics*>(Collection());
    TMenu_Graphic& copy = graphics->Add();
    CopyPublishedProps(*this, copy);
    return copy;
}

std::string TMenu_Graphic::Get_TypeSetting_As_FileName() const {
    return FStyle.empty() ? std::string{} : LocalizedFileOf(FStyle);
}

// Returns the type without setting it. With no file name there is nothing to judge by, so the type
// stays; a file that is not a supported image counts as video.
EGraphicType TMenu_Graphic::fix_gfx_type() const {
    if (Fgfx_type != GT_BITMAP && Fgfx_type != GT_VIDEO) return Fgfx_type;
    const std::string file = Getlocalized_file_name();
    if (file.empty()) return Fgfx_type;
    return IsSupportedImageFile(file) ? GT_BITMAP : GT_VIDEO;
}

namespace {

bool GraphicStartTimeStored(const TMenu_Graphic& g) {
    return g.src_start_time() != 0;
}

} // namespace

// The defaults given here equal the field initialisers of the class and have to change with them.
// bounds_defined is not listed: the setters of Left, Top, Width and Height raise it.
const PropertyTable& TMenu_Graphic::Table() {
    using G = TMenu_Graphic;
    static const PropertyTable table(
        "TMenu_Graphic",
        {
            Prop("gfx_type", &G::gfx_type, &G::Setgfx_type, GT_TEXT),
            Prop("Location", &G::Location, &G::SetLocation, ML_UNSPECIFIED),
            Prop("param", &G::param, &G::Setparam, 0),
            Prop("Left", &G::Left, &G::SetLeft, 0),
            Prop("Top", &G::Top, &G::SetTop, 0),
            Prop("Height", &G::Height, &G::SetHeight, 0),
            Prop("Width", &G::Width, &G::SetWidth, 0),
            Prop("Alpha", &G::Alpha, &G::SetAlpha, std::uint8_t{255}),
            Prop("src_stream_index", &G::src_stream_index, &G::Setsrc_stream_index, 0),
            StoredWhen(Prop("src_start_time", &G::src_start_time, &G::Setsrc_start_time, 0.0),
                       &GraphicStartTimeStored),
            Prop("src_loop", &G::src_loop, &G::Setsrc_loop, true),
            Prop("Style", &G::Style, &G::SetStyle),
            Prop("align_group", &G::align_group, &G::Setalign_group, -1),
        },
        &TLoadable_element::Table());
    return table;
}

const PropertyTable& TMenu_Graphics::Table() {
    static const PropertyTable table("TMenu_Graphics", {});
    return table;
}

} // namespace pelvor
