// A graphic of a menu block: a text, a still picture, a video or an audio source placed in a
// rectangle relative to its block.
#pragma once

#include <cstdint>
#include <string>

#include "dvd/menu/loadable_element.h"
#include "dvd/menu/menu_enums.h"
#include "dvd/menu/menu_geometry.h"

namespace pelvor {

class TMenu_Block;
class TTypeSettingEntry;

class TMenu_Graphic : public TLoadable_element, public IVisualItem {
public:
    EGraphicType gfx_type() const { return Fgfx_type; }
    void Setgfx_type(EGraphicType value) { Fgfx_type = value; }
    EMenuLocation Location() const { return FLocation; }
    void SetLocation(EMenuLocation value) { FLocation = value; }
    std::uint8_t Alpha() const { return FAlpha; }
    void SetAlpha(std::uint8_t value) { FAlpha = value; }
    std::int32_t src_stream_index() const { return Fsrc_stream_index; }
    void Setsrc_stream_index(std::int32_t value) { Fsrc_stream_index = value; }
    double src_start_time() const { return Fsrc_start_time; }
    virtual void Setsrc_start_time(double value) { Fsrc_start_time = value; }
    bool src_loop() const { return Fsrc_loop; }
    void Setsrc_loop(bool value) { Fsrc_loop = value; }
    const std::string& Style() const { return FStyle; }
    void SetStyle(std::string value) { FStyle = std::move(value); }
    bool bounds_defined() const { return Fbounds_defined; }

    // IVisualItem: Left, Top, Width, Height relative to the block; BoundRect and Center on the
    // page. Setting any of the four marks the bounds as defined.
    std::int32_t align_group() const override { return Falign_group; }
    std::int32_t param() const override { return FParam; }
    std::int32_t Left() const override { return FLeft; }
    std::int32_t Top() const override { return FTop; }
    std::int32_t Width() const override { return FWidth; }
    std::int32_t Height() const override { return FHeight; }
    TMenuRect BoundRect() const override;
    TMenuPoint Center() const override;
    void Setalign_group(std::int32_t value) override { Falign_group = value; }
    void Setparam(std::int32_t value) override { FParam = value; }
    void SetLeft(std::int32_t value) override;
    void SetTop(std::int32_t value) override;
    void SetWidth(std::int32_t value) override;
    void SetHeight(std::int32_t value) override;
    void SetBoundRect(const TMenuRect& value) override;
    void SetCenter(const TMenuPoint& value) override;
    void SetBounds(std::int32_t L, std::int32_t T, std::int32_t W, std::int32_t H);

    TMenuRect Relative_BoundRect() const {
        return TMenuRect::FromBounds(FLeft, FTop, FWidth, FHeight);
    }
    TMenuPoint Relative_Center() const { return CenterOf(FLeft, FTop, FWidth, FHeight); }

    TMenu_Block* Owner_Block() const;
    TMenu_Scene* owner_scene() const;
    TMenu_Scene* parent_video_scene() const override { return owner_scene(); }
    // The template's text style named by Style; none outside a template.
    TTypeSettingEntry* used_typesetting() const;

    bool Valid() const override;
    // Same type, param and location: two language variants of one role.
    bool is_equivalent(const TMenu_Graphic& other) const;
    TMenu_Graphic& add_duplicate();
    // The mask picture named by Style, under the same locale and folder rules as the source.
    std::string Get_TypeSetting_As_FileName() const;
    // GT_BITMAP and GT_VIDEO swapped to match what the source file really is.
    EGraphicType fix_gfx_type() const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::uint8_t FAlpha = 255;
    std::int32_t FWidth = 0, FTop = 0, FHeight = 0, FLeft = 0;
    EMenuLocation FLocation = ML_UNSPECIFIED;
    std::int32_t Fsrc_stream_index = 0;
    std::int32_t FParam = 0;
    EGraphicType Fgfx_type = GT_TEXT;
    std::string FStyle;
    double Fsrc_start_time = 0;
    bool Fbounds_defined = false;
    bool Fsrc_loop = true;
    std::int32_t Falign_group = -1;
};

class TMenu_Graphics : public TGenericCollection<TMenu_Graphic> {
public:
    explicit TMenu_Graphics(TMenu_Block* owner = nullptr) : Owner_Block(owner) {}
    TMenu_Block* const Owner_Block;

    TMenu_Graphic* Gfx(int index) const { return Items(index); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
