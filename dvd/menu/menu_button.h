// The buttons of a menu page: highlight areas of the DVD sub-picture, each with a role, a
// command and four navigation links, scaled and clipped into the sub-picture frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dvd/menu/color_scheme.h"
#include "dvd/menu/loadable_element.h"
#include "dvd/menu/menu_enums.h"
#include "dvd/menu/menu_geometry.h"
#include "dvd/mux/vm_command.h"

namespace pelvor {

class TMenu_Buttons;

// The four colours of a mask or of the normal sub-picture: pixel codes 0-3.
using TDVDSubColorTable = std::array<TBGRA, 4>;

class TMenu_Button : public TLoadable_element, public IVisualItem {
public:
    TMenu_Button();

    bool visible() const { return Fvisible; }
    void Setvisible(bool value) { Fvisible = value; }
    bool auto_action() const { return Fauto_action; }
    void Setauto_action(bool value) { Fauto_action = value; }
    bool Default() const { return FDefault; }
    // True clears it on every other button of the page.
    void SetDefault(bool value);
    std::uint8_t color_scheme() const { return Fcolor_scheme; }
    void Setcolor_scheme(std::uint8_t value) { Fcolor_scheme = value; }
    EMenuLocation location() const { return Flocation; }
    void Setlocation(EMenuLocation value) { Flocation = value; }
    std::int32_t navh_index() const { return Fnavh_index; }
    void Setnavh_index(std::int32_t value) { Fnavh_index = value; }
    std::int32_t navv_index() const { return Fnavv_index; }
    void Setnavv_index(std::int32_t value) { Fnavv_index = value; }
    EMenuTransition tx_type() const { return Ftx_type; }
    void Settx_type(EMenuTransition value) { Ftx_type = value; }
    std::int32_t tx_index() const { return Ftx_index; }
    void Settx_index(std::int32_t value) { Ftx_index = value; }
    const TDVDSubColorTable& Src_Colors() const { return FSrc_Colors; }
    void SetSrc_Color(int code, const TBGRA& value) { FSrc_Colors[code & 3] = value; }
    // The navigation command, in disc byte order.
    TVmCommand Command{};
    // Sets Command from the button's role, param and transition, asking the pages it
    // reaches for the chains it passes through (numbered from CurPGC_Id, which moves on)
    // and counting a reference on each of those pages. Does nothing outside a page.
    void SetCommand(std::uint16_t& CurPGC_Id);

    // IVisualItem, in page coordinates.
    std::int32_t align_group() const override { return Falign_group; }
    std::int32_t param() const override { return Fparam; }
    std::int32_t Left() const override { return FLeft; }
    std::int32_t Top() const override { return FTop; }
    std::int32_t Width() const override { return FWidth; }
    std::int32_t Height() const override { return FHeight; }
    TMenuRect BoundRect() const override {
        return TMenuRect::FromBounds(FLeft, FTop, FWidth, FHeight);
    }
    TMenuPoint Center() const override { return CenterOf(FLeft, FTop, FWidth, FHeight); }
    void Setalign_group(std::int32_t value) override { Falign_group = value; }
    void Setparam(std::int32_t value) override { Fparam = value; }
    void SetLeft(std::int32_t value) override { FLeft = value; }
    void SetTop(std::int32_t value) override { FTop = value; }
    void SetWidth(std::int32_t value) override { FWidth = value; }
    void SetHeight(std::int32_t value) override { FHeight = value; }
    void SetBoundRect(const TMenuRect& value) override;
    void SetCenter(const TMenuPoint& value) override;
    void SetBounds(std::int32_t L, std::int32_t T, std::int32_t W, std::int32_t H);

    // In the sub-picture frame: scaled by the collection's factors (halves to even), the
    // right and bottom edges clipped (the bottom two lines above the frame's end). Without a
    // collection, unscaled and clipped to 720 x 574.
    std::int32_t scaled_left() const;
    std::int32_t scaled_top() const;
    std::int32_t scaled_width() const;
    std::int32_t scaled_height() const;
    TMenuRect scaled_rect() const;
    std::int32_t Clipped_Right() const;
    std::int32_t Clipped_Bottom() const;

    // The neighbours in navigation order, wrapping around; the button itself when alone.
    TMenu_Button* btn_up() const;
    TMenu_Button* btn_down() const;
    TMenu_Button* btn_left() const;
    TMenu_Button* btn_right() const;
    // The neighbours' 1-based DVD button numbers.
    int link_up() const;
    int link_down() const;
    int link_left() const;
    int link_right() const;
    ESceneItemRelativePosition relative_position(const TMenu_Button& bt) const;

    TMenu_Buttons* Buttons() const;
    TMenu_Scene* parent_video_scene() const override;
    bool Valid() const override { return !value().empty(); }
    bool is_equivalent(const TMenu_Button& other) const {
        return Fparam == other.Fparam && Flocation == other.Flocation;
    }

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    TMenu_Button* Neighbour(std::int32_t (TMenu_Button::*index)() const, int step) const;

    std::int32_t FWidth = 0;
    EMenuLocation Flocation = ML_UNSPECIFIED;
    std::int32_t Fparam = 0, FTop = 0, FHeight = 0, FLeft = 0;
    bool Fvisible = true;
    std::uint8_t Fcolor_scheme = 0;
    bool Fauto_action = false;
    std::int32_t Ftx_index = -1;
    EMenuTransition Ftx_type = TX_NONE;
    bool FDefault = false;
    std::int32_t Fnavv_index = 0, Fnavh_index = 0, Falign_group = -1;
    TDVDSubColorTable FSrc_Colors;
};

class TMenu_Buttons : public TGenericCollection<TMenu_Button> {
public:
    explicit TMenu_Buttons(TMenu_Scene* owner = nullptr);
    TMenu_Scene* const Owner_Scene;

    TColor_Schemes color_schemes;
    std::int32_t Clip_Width = 720;
    std::int32_t Clip_height = 576;
    float X_Scale = 1.0f;
    float Y_Scale = 1.0f;
    // The normal (not highlighted) colours of the button sub-picture.
    TDVDSubColorTable Colors;

    TMenu_Button* Button(int index) const { return Items(index); }

    // The Index-th (0-based) button of the location.
    bool FindButton(TMenu_Button*& button, EMenuLocation Action, int Index) const;
    int FindButton(EMenuLocation Action, int Index) const;
    // The 1-based number of the first button of the first listed location any button has;
    // 0 when none.
    int Button_Index(const std::vector<EMenuLocation>& locations) const;
    // The 1-based number of the button a player highlights as the page opens: the one
    // marked default, else the first; 0 when the page has none.
    int Entry_Button() const;
    TMenu_Button* FindByName(std::string_view name) const;
    int Gettype_count(EMenuLocation Action) const;
    bool Valid_all() const;
    void write_BGRA_palette(std::array<std::uint8_t, 16>& P) const;
    // Numbers the buttons for navigation (all of them, or those not yet numbered): chapter,
    // episode, audio and subtitle buttons by their param first, then the others by position.
    bool Auto_Build_Links(bool all);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
