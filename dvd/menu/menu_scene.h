// A menu page ("scene"): a fixed-size canvas of blocks, buttons and audio sources with an
// intro, a main loop and an outro part, and the collection of pages a template or the menu
// encoder holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dvd/menu/align_group.h"
#include "dvd/menu/audio_source.h"
#include "dvd/menu/internal_pgc.h"
#include "dvd/menu/menu_block.h"
#include "dvd/menu/menu_button.h"

namespace pelvor {

class Tmenu_Template;
class TMenu_Scenes;

class TMenu_Scene : public TSelectableCollectionItem {
public:
    TMenu_Scene();

    const std::string& name() const { return Fname; }
    void Setname(std::string value) { Fname = std::move(value); }
    EMenuStyle style() const { return Fstyle; }
    void Setstyle(EMenuStyle value) { Fstyle = value; }
    std::int32_t kind_index() const { return Fkind_index; }
    void Setkind_index(std::int32_t value) { Fkind_index = value; }
    const std::string& thumb() const { return Fthumb; }
    void Setthumb(std::string value) { Fthumb = std::move(value); }
    std::int32_t Width() const { return FWidth; }
    void SetWidth(std::int32_t value) { FWidth = value; }
    std::int32_t Height() const { return FHeight; }
    void SetHeight(std::int32_t value) { FHeight = value; }
    double aspect_ratio() const { return Faspect_ratio; }
    void Setaspect_ratio(double value) { Faspect_ratio = value; }
    double intro_duration() const { return Fintro_duration; }
    void Setintro_duration(double value) { Fintro_duration = value; }
    double main_duration() const { return Fmain_duration; }
    void Setmain_duration(double value) { Fmain_duration = value; }
    double outro_duration() const { return Foutro_duration; }
    void Setoutro_duration(double value) { Foutro_duration = value; }

    Taudio_sources audios{this};
    TMenu_Blocks blocks{this};
    TMenu_Buttons buttons{this};
    TAlign_Groups aligns{this};
    // The page's program chains; a page copy keeps them.
    TInternal_PGCS PGC_List{this};
    int PGC_Count() const { return static_cast<int>(PGC_List.Count()); }

    // Set by the menu encoder.
    std::uint16_t Base_VobID = 0;
    std::uint8_t Menu_type = 0;
    // How many button commands lead to the page.
    std::int32_t Ref_count = 0;
    void AddRef() { ++Ref_count; }

    // The encoded video frame.
    std::int32_t render_width() const { return Frender_width; }
    void Setrender_width(std::int32_t value) { Frender_width = value; }
    std::int32_t render_height() const { return Frender_height; }
    void Setrender_height(std::int32_t value) { Frender_height = value; }
    float X_Scale() const;
    float Y_Scale() const;
    // The sub-picture frame: the buttons are scaled and clipped into it.
    std::int32_t stt_render_width() const { return Fstt_render_width; }
    void Setstt_render_width(std::int32_t value);
    std::int32_t stt_render_height() const { return Fstt_render_height; }
    void Setstt_render_height(std::int32_t value);

    // The locations of all graphics (buttons do not count).
    EMenuLocations content() const;
    double main_start() const { return Fintro_duration; }
    double outro_start() const { return Fintro_duration + Fmain_duration; }
    double total_duration() const { return Fintro_duration + Fmain_duration + Foutro_duration; }

    // The part a page time falls in, and the time within it (clamped to the page).
    EMenuPart part(double ts, double& relative_ts) const;
    // Not clamped.
    EMenuPart part(double ts) const;
    double TimeStamp_Absolute(double Ts, EMenuPart Origin) const;
    double TimeStamp_Relative(double Ts, EMenuPart Origin) const;
    bool TimeStamp_Check(double Ts, EMenuPart Origin) const;
    // Each part extended to a whole number of GOPs of gop_len seconds.
    void adjust_duration(double gop_len);

    TMenu_Scene* next_page() const;
    TMenu_Scene* prev_page() const;
    TMenu_Scenes* Scenes() const;

    bool findgraphic(EMenuLocation location, std::int32_t parameter, EGraphicType gtype,
                     TMenu_Graphic*& gfx) const;
    int listgraphics(EMenuLocation loc, EGraphicType gtype, std::vector<TMenu_Graphic*>& L,
                     bool ListNotcustomizable) const;
    int list_all_graphics(EMenuLocations loc, std::vector<TMenu_Graphic*>& L) const;
    int list_all_Buttons(EMenuLocations loc, std::vector<TMenu_Button*>& L) const;
    TMenuRect Gfx_Center_Rect(EMenuLocations Loc) const;
    TMenuRect Btn_Center_Rect(EMenuLocations Loc) const;
    TMenuPoint Getmax_video_bullet_size(EMenuLocation loc) const;
    int Change_content(EMenuLocation Src, EMenuLocation Dst);
    // Fn in lower case.
    void RemoveGfxWithfile(const std::string& Fn);
    void Clear();

    // Keeps one language variant per role: aLocale, else the neutral one, else the first.
    void Select_with_locale(std::int32_t aLocale);
    // Re-lays every alignment group; true when any moved its members.
    bool Realign();

    // Published properties and what a page copy keeps besides: Menu_type, Ref_count, the
    // program chains and the folder of the template the page came from.
    void Assign(const TMenu_Scene& source);
    // The folder of the template the page came from.
    std::string Template_Folder() const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::int32_t FWidth = 0, FHeight = 0;
    double Fintro_duration = 0, Fmain_duration = 0, Foutro_duration = 0;
    std::string Fname;
    EMenuStyle Fstyle = MNUS_UNSPECIFIED;
    std::int32_t Frender_height = 0, Frender_width = 0, Fkind_index = 0;
    std::string Fthumb;
    std::int32_t Fstt_render_height = 0, Fstt_render_width = 0;
    double Faspect_ratio = 4.0 / 3.0;
    std::string FTemplate_folder;
};

class TMenu_Scenes : public TGenericCollection<TMenu_Scene> {
public:
    explicit TMenu_Scenes(Tmenu_Template* owner = nullptr) : Owner_Template(owner) {}
    Tmenu_Template* const Owner_Template;

    // The menu PGC numbers of the subtitle and audio settings menus; 0 when there is none.
    std::uint16_t stt_settings_PGC = 0;
    std::uint16_t aud_settings_PGC = 0;

    TMenu_Scene* Page(int index) const { return Items(index); }
    void Assign(const TMenu_Scenes& source);

    TMenu_Scene* get_page(EMenuStyle kind, std::int32_t Tag) const;
    // The 1-based position of the Index-th page of the style; 0 when there is none.
    int IndexOfPage(EMenuStyle kind, int Index) const;
    int getMenu_pages_count(EMenuStyle kind) const;
    int Getbutton_count(EMenuLocation location) const;
    int GetScene_with_content_Count(EMenuLocations content) const;
    TMenu_Scene* GetScene_with_content_Pages(EMenuLocations content, int Index) const;
    bool findbutton(EMenuLocation location, std::int32_t parameter, TMenu_Scene*& Page,
                    TMenu_Button*& Button) const;
    bool findgraphic(EMenuLocation location, std::int32_t parameter, EGraphicType gtype,
                     TMenu_Scene*& Page, TMenu_Graphic*& gfx) const;
    int listgraphics(EMenuStyle page, EMenuLocation location, EGraphicType gtype,
                     std::vector<TMenu_Graphic*>& List, bool ListNotcustomizable) const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// The template a page belongs to; none for a page outside a template.
Tmenu_Template* TemplateOf(const TMenu_Scene* page);

} // namespace pelvor
