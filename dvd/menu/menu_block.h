// A block of a menu page: graphics that move, fade and reflect together, with the animation
// keys that move them.
#pragma once

#include <cstdint>
#include <string>

#include "dvd/menu/menu_animation.h"
#include "dvd/menu/menu_graphic.h"

namespace pelvor {

// Holds a block's place on the page, its opacity and its mirror settings as plain values, and owns
// its graphics and animation keys. The single setters only store what they are given, without a
// range check; SetCenter and the two fitting methods also keep graphics or keys in step. A block
// has no scene pointer of its own and finds the scene through the TMenu_Blocks that holds it.
class TMenu_Block : public TSelectableCollectionItem, public IVisualItem {
public:
    TMenu_Block();

    const std::string& name() const { return Fname; }
    void Setname(std::string value) { Fname = std::move(value); }
    std::int32_t Alpha() const { return FAlpha; }
    // The renderer clamps the animated alpha to 0 to 255 when it draws, not here.
    void SetAlpha(std::int32_t value) { FAlpha = value; }
    std::int32_t mirror_size() const { return Fmirror_size; }
    void Setmirror_size(std::int32_t value) { Fmirror_size = value; }
    std::int32_t mirror_start_alpha() const { return Fmirror_start_alpha; }
    void Setmirror_start_alpha(std::int32_t value) { Fmirror_start_alpha = value; }
    std::int32_t mirror_end_alpha() const { return Fmirror_end_alpha; }
    void Setmirror_end_alpha(std::int32_t value) { Fmirror_end_alpha = value; }
    ERelativePosition mirror_position() const { return Fmirror_position; }
    void Setmirror_position(ERelativePosition value) { Fmirror_position = value; }
    std::int32_t mirror_origin() const { return Fmirror_origin; }
    void Setmirror_origin(std::int32_t value) { Fmirror_origin = value; }
    std::int32_t reflexion_offset() const { return Freflexion_offset; }
    void Setreflexion_offset(std::int32_t value) { Freflexion_offset = value; }
    // The size alone decides, so the other mirror settings have no effect while it is 0.
    bool have_reflexion() const { return Fmirror_size > 0; }

    // Gfx and Anim are constructed before the private fields further down, so their constructors
    // may keep the owner pointer but must not read those fields through it.
    TMenu_Graphics Gfx{this};
    TScene_Item_Animations Anim{this};

    // IVisualItem, all in page coordinates. Moving the centre carries the animation keys.
    std::int32_t align_group() const override { return Falign_group; }
    std::int32_t param() const override { return FParam; }
    std::int32_t Left() const override { return FLeft; }
    std::int32_t Top() const override { return FTop; }
    std::int32_t Width() const override { return FWidth; }
    std::int32_t Height() const override { return FHeight; }
    TMenuRect BoundRect() const override {
        return TMenuRect::FromBounds(FLeft, FTop, FWidth, FHeight);
    }
    TMenuPoint Center() const override { return CenterOf(FLeft, FTop, FWidth, FHeight); }
    void Setalign_group(std::int32_t value) override { Falign_group = value; }
    void Setparam(std::int32_t value) override { FParam = value; }
    // Unlike SetCenter, this leaves the animation keys where they were.
    void SetLeft(std::int32_t value) override { FLeft = value; }
    void SetTop(std::int32_t value) override { FTop = value; }
    void SetWidth(std::int32_t value) override { FWidth = value; }
    void SetHeight(std::int32_t value) override { FHeight = value; }
    void SetBoundRect(const TMenuRect& value) override;
    void SetCenter(const TMenuPoint& value) override;
    // Takes a width and a height, not a right and a bottom edge; SetBoundRect converts from those.
    void SetBounds(std::int32_t L, std::int32_t T, std::int32_t W, std::int32_t H);

    // Null when the block is in no collection or its collection was made without a scene.
    TMenu_Scene* Owner_Scene() const;

    // The block becomes the union of its graphics; nothing moves on the page.
    void SetBoundsToGraphicsUnion();
    // The same, with the animation keys scaled and moved along.
    void ResizeToFit();

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    // The union of the graphics' page rectangles; false when there is none.
    bool GraphicsUnion(TMenuRect& u) const;
    // Changes positions counted from the block's corner, so the graphics move on the page unless
    // the corner moves the other way.
    void ShiftGraphics(std::int32_t dx, std::int32_t dy);

    std::string Fname;
    std::int32_t FWidth = 0, FAlpha = 255, FTop = 0, FHeight = 0, FLeft = 0;
    // The bottom is the one position for which the block renderer draws a reflection.
    ERelativePosition Fmirror_position = RP_BOTTOM;
    std::int32_t Fmirror_end_alpha = 0, Freflexion_offset = 0, Fmirror_size = 0;
    std::int32_t Fmirror_start_alpha = 0, Fmirror_origin = 0, Falign_group = -1, FParam = 0;
};

// The scene is fixed at construction, as the pointer itself is const. TMenu_Block::Owner_Scene
// casts its collection to this type, so blocks belong in no other kind of collection.
class TMenu_Blocks : public TGenericCollection<TMenu_Block> {
public:
    explicit TMenu_Blocks(TMenu_Scene* owner = nullptr) : Owner_Scene(owner) {}
    TMenu_Scene* const Owner_Scene;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
