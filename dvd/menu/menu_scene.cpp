/*
 * Models a menu page and the ordered collection that holds pages. A page splits its time line into
 * intro, main and outro, converts between page time and part time, and finds its graphics and
 * buttons by location and parameter. The graphic lookups share one walk over the blocks whose
 * callback answers true to stop or false to see the rest. Searches on the collection go through
 * the pages in order, so the first match wins. Sibling pages and the live template are reached
 * through the owning collection; a page outside one has neither.
 */
#include "dvd/menu/menu_scene.h"

#include <algorithm>
#include <cmath>

#include "dvd/menu/menu_template.h"
#include "foundation/unicode_text.h"

namespace pelvor {

TMenu_Scene::TMenu_Scene() = default;

// A page 1440 wide rendered at 720 gives 0.5. A zero on either side means the size is not set yet
// and yields 1, which also avoids the division by zero.
float TMenu_Scene::X_Scale() const {
    return Frender_width == 0 || FWidth == 0 ? 1.0f : static_cast<float>(Frender_width) / FWidth;
}

float TMenu_Scene::Y_Scale() const {
    return Frender_height == 0 || FHeight == 0 ? 1.0f
                                               : static_cast<float>(Frender_height) / FHeight;
}

void TMenu_Scene::Setstt_render_width(std::int32_t value) {
    Fstt_render_width = value;
    // The scale is computed here and not refreshed by SetWidth, so the page width has to be set
    // first. With a zero page width the old scale stays while the clip width still changes.
    if (FWidth != 0) buttons.X_Scale = static_cast<float>(value) / FWidth;
    buttons.Clip_Width = value;
}

void TMenu_Scene::Setstt_render_height(std::int32_t value) {
    Fstt_render_height = value;
    if (FHeight != 0) buttons.Y_Scale = static_cast<float>(value) / FHeight;
    buttons.Clip_height = value;
}

EMenuLocations TMenu_Scene::content() const {
    EMenuLocations locations;
    for (int b = 0; b < static_cast<int>(blocks.Count()); ++b)
        for (int g = 0; g < static_cast<int>(blocks.Items(b)->Gfx.Count()); ++g)
            locations.Include(blocks.Items(b)->Gfx.Gfx(g)->Location());
    return locations;
}

EMenuPart TMenu_Scene::part(double ts, double& relative_ts) const {
    // With intro 2, main 10 and outro 3, a time of 5 gives MAIN with relative 3, and 20 is clamped
    // to 15, which gives OUTRO with relative 3.
    double r = std::clamp(ts, 0.0, total_duration());
    relative_ts = r;
    // Both ends are inclusive and the earlier part is tested first, so a time exactly on a
    // boundary belongs to the part that ends there: 2 is still INTRO with relative 2.
    if (Fintro_duration > 0 && r >= 0 && r <= Fintro_duration) return MNUP_INTRO;
    r -= Fintro_duration;
    relative_ts = r;
    // Unlike the intro and outro, the main part is not required to be longer than zero, so a page
    // whose durations are all zero reports MAIN at time 0.
    if (r >= 0 && r <= Fmain_duration) return MNUP_MAIN;
    r -= Fmain_duration;
    relative_ts = r;
    if (Foutro_duration > 0 && r >= 0 && r <= Foutro_duration) return MNUP_OUTRO;
    return MNUP_NONE;
}

EMenuPart TMenu_Scene::part(double ts) const {
    // Same boundary rules as the clamped overload, but a negative time or one past the end falls
    // through to MNUP_NONE.
    double r = ts;
    if (Fintro_duration > 0 && r >= 0 && r <= Fintro_duration) return MNUP_INTRO;
    r -= Fintro_duration;
    if (r >= 0 && r <= Fmain_duration) return MNUP_MAIN;
    r -= Fmain_duration;
    if (Foutro_duration > 0 && r >= 0 && r <= Foutro_duration) return MNUP_OUTRO;
    return MNUP_NONE;
}

// With intro 2 and main 10, an outro time of 3 becomes 15. Times of the intro, or without a part,
// already count from the page start and come back unchanged.
double TMenu_Scene::TimeStamp_Absolute(double Ts, EMenuPart Origin) const {
    if (Origin == MNUP_MAIN) return Ts + Fintro_duration;
    if (Origin == MNUP_OUTRO) return Ts + Fintro_duration + Fmain_duration;
    return Ts;
}

double TMenu_Scene::TimeStamp_Relative(double Ts, EMenuPart Origin) const {
    // The bracket is the start offset of the part, obtained by converting Ts and taking Ts off
    // again. With intro 2 and main 10, page time 15 for the outro gives 15 - (27 - 15) = 3.
    return Ts - (TimeStamp_Absolute(Ts, Origin) - Ts);
}

bool TMenu_Scene::TimeStamp_Check(double Ts, EMenuPart Origin) const {
    // A page without any duration accepts all times.
    if (total_duration() == 0) return true;
    switch (Origin) {
    case MNUP_NONE:
        return Ts >= 0 && Ts <= total_duration();
    case MNUP_INTRO:
        return Ts >= 0 && Ts <= Fintro_duration;
    case MNUP_MAIN:
        // Negative times are allowed as far back as the page start: with intro 2 and main 10, the
        // accepted range is -2 to 10. The outro case works the same way.
        return Fintro_duration + Ts >= 0 && Ts <= Fmain_duration;
    case MNUP_OUTRO:
        return Fintro_duration + Fmain_duration + Ts >= 0 && Ts <= Foutro_duration;
    }
    return false;
}

void TMenu_Scene::adjust_duration(double gop_len) {
    if (gop_len <= 0) return;
    for (double* d : {&Fintro_duration, &Fmain_duration, &Foutro_duration})
        *d = gop_len * std::nearbyint(*d / gop_len + 0.4999);
}

TMenu_Scenes* TMenu_Scene::Scenes() const {
    // The cast is unchecked, so a page may be owned by no other kind of collection than
    // TMenu_Scenes. A null owner stays null, and callers test for it.
    return static_cast<TMenu_Scenes*>(Collection());
}

namespace {

TMenu_Scene* SiblingMenuPage(const TMenu_Scene& page, int step) {
    const TMenu_Scenes* pages = page.Scenes();
    if (!pages) return nullptr;
    for (int i = 0; i < static_cast<int>(pages->Count()); ++i) {
        TMenu_Scene* other = pages->Page(i);
        // Neighbours are matched by style and kind_index, not by position in the collection. With
        // indices 1, 2 and 4, page 2 has no next page because 3 is missing.
        if (other != &page && other->style() == page.style() &&
            other->kind_index() == page.kind_index() + step)
            return other;
    }
    return nullptr;
}

// Calls f(graphic) for every graphic of every block of the page, in order, until f answers
// true.
template <typename F> bool AnyPageGraphic(const TMenu_Scene& page, F f) {
    for (int b = 0; b < static_cast<int>(page.blocks.Count()); ++b) {
        const TMenu_Graphics& graphics = page.blocks.Items(b)->Gfx;
        for (int g = 0; g < static_cast<int>(graphics.Count()); ++g)
            if (f(*graphics.Gfx(g))) return true;
    }
    return false;
}

} // namespace

TMenu_Scene* TMenu_Scene::next_page() const {
    return SiblingMenuPage(*this, 1);
}
TMenu_Scene* TMenu_Scene::prev_page() const {
    return SiblingMenuPage(*this, -1);
}

bool TMenu_Scene::findgraphic(EMenuLocation location, std::int32_t parameter, EGraphicType gtype,
                              TMenu_Graphic*& gfx) const {
    // Cleared first, so a failed search leaves null. GT_ALL accepts any type; otherwise the type
    // must match as well as location and parameter.
    gfx = nullptr;
    return AnyPageGraphic(*this, [&](TMenu_Graphic& g) {
        if (g.Location() != location || g.param() != parameter) return false;
        if (gtype != GT_ALL && g.gfx_type() != gtype) return false;
        gfx = &g;
        return true;
    });
}

int TMenu_Scene::listgraphics(EMenuLocation loc, EGraphicType gtype, std::vector<TMenu_Graphic*>& L,
                              bool ListNotcustomizable) const {
    // Matches are appended to L without clearing it, which lets TMenu_Scenes::listgraphics gather
    // several pages into one list. The return value counts this call's matches alone. gtype is
    // compared as is, with no special case for GT_ALL.
    int count = 0;
    AnyPageGraphic(*this, [&](TMenu_Graphic& g) {
        if (g.gfx_type() == gtype && g.Location() == loc &&
            (ListNotcustomizable || g.customizable())) {
            L.push_back(&g);
            ++count;
        }
        return false;
    });
    return count;
}

int TMenu_Scene::list_all_graphics(EMenuLocations loc, std::vector<TMenu_Graphic*>& L) const {
    int count = 0;
    AnyPageGraphic(*this, [&](TMenu_Graphic& g) {
        if (loc.Contains(g.Location())) {
            L.push_back(&g);
            ++count;
        }
        return false;
    });
    return count;
}

int TMenu_Scene::list_all_Buttons(EMenuLocations loc, std::vector<TMenu_Button*>& L) const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(buttons.Count()); ++i)
        if (loc.Contains(buttons.Button(i)->location())) {
            L.push_back(buttons.Button(i));
            ++count;
        }
    return count;
}

TMenuRect TMenu_Scene::Gfx_Center_Rect(EMenuLocations Loc) const {
    std::vector<TMenu_Graphic*> graphics;
    list_all_graphics(Loc, graphics);
    return CenterRectOf({graphics.begin(), graphics.end()});
}

TMenuRect TMenu_Scene::Btn_Center_Rect(EMenuLocations Loc) const {
    std::vector<TMenu_Button*> list;
    list_all_Buttons(Loc, list);
    return CenterRectOf({list.begin(), list.end()});
}

TMenuPoint TMenu_Scene::Getmax_video_bullet_size(EMenuLocation loc) const {
    TMenuPoint size;
    AnyPageGraphic(*this, [&](TMenu_Graphic& g) {
        if (g.gfx_type() == GT_VIDEO && g.Location() == loc && g.customizable()) {
            // Width and height are maximised independently: videos of 100x40 and 60x80 give
            // 100x80, a size that fits both.
            size.X = std::max(size.X, g.Width());
            size.Y = std::max(size.Y, g.Height());
        }
        return false;
    });
    return size;
}

// Moves graphics and buttons together, because a text button finds its graphic by equal location
// and parameter. The result counts both kinds.
int TMenu_Scene::Change_content(EMenuLocation Src, EMenuLocation Dst) {
    int changed = 0;
    AnyPageGraphic(*this, [&](TMenu_Graphic& g) {
        if (g.Location() == Src) {
            g.SetLocation(Dst);
            ++changed;
        }
        return false;
    });
    for (int i = 0; i < static_cast<int>(buttons.Count()); ++i)
        if (buttons.Button(i)->location() == Src) {
            buttons.Button(i)->Setlocation(Dst);
            ++changed;
        }
    return changed;
}

void TMenu_Scene::RemoveGfxWithfile(const std::string& Fn) {
    for (int b = 0; b < static_cast<int>(blocks.Count()); ++b) {
        TMenu_Graphics& graphics = blocks.Items(b)->Gfx;
        // Runs backwards because Delete shifts the later items down. A match at any position in
        // the value counts, so a longer path that contains Fn is removed too.
        for (int g = static_cast<int>(graphics.Count()) - 1; g >= 0; --g)
            if (Utf8FindIgnoringCase(graphics.Gfx(g)->value(), Fn).position !=
                std::string_view::npos)
                graphics.Delete(static_cast<std::size_t>(g));
    }
}

// The style, kind_index, thumb, aspect ratio and render sizes keep their values.
void TMenu_Scene::Clear() {
    FWidth = FHeight = 0;
    Fintro_duration = Fmain_duration = Foutro_duration = 0;
    Fname.clear();
    blocks.Clear();
    buttons.Clear();
    audios.Clear();
}

namespace {

// One variant per role among the items of a collection (graphics of a block, or buttons).
template <typename Collection> void SelectLocaleVariants(Collection& items, std::int32_t wanted) {
    int i = 0;
    while (i < static_cast<int>(items.Count())) {
        int survivor = i;
        int j = i + 1;
        while (j < static_cast<int>(items.Count())) {
            // Fetched anew on each pass, since a Delete below changes what stands at these
            // indices. Items that are not equivalent, or that share a locale, are both kept.
            auto& kept = *items.Items(survivor);
            auto& other = *items.Items(j);
            if (!kept.is_equivalent(other) || kept.Locale() == other.Locale()) {
                ++j;
                continue;
            }
            // The kept item yields to the wanted locale or to the neutral 0, but never once it has
            // the wanted locale itself. With 9 wanted, locales 7, 0, 9 shrink to 0, 9 and then to
            // 9.
            if (kept.Locale() != wanted && (other.Locale() == wanted || other.Locale() == 0)) {
                items.Delete(static_cast<std::size_t>(survivor));
                // Deleting the earlier item moves the other one down by one, hence j - 1.
                survivor = j - 1;
                j = survivor + 1;
            } else {
                items.Delete(static_cast<std::size_t>(j));
            }
        }
        // When the first variant gave way, another item now stands at i.
        if (survivor == i) ++i;
    }
}

} // namespace

void TMenu_Scene::Select_with_locale(std::int32_t aLocale) {
    // Graphics compete within their own block, whereas buttons compete across the whole page.
    for (int b = 0; b < static_cast<int>(blocks.Count()); ++b)
        SelectLocaleVariants(blocks.Items(b)->Gfx, aLocale);
    SelectLocaleVariants(buttons, aLocale);
}

bool TMenu_Scene::Realign() {
    bool moved = false;
    for (int g = 0; g < static_cast<int>(aligns.Count()); ++g)
        moved = aligns.Items(g)->Realign() || moved;
    return moved;
}

std::string TMenu_Scene::Template_Folder() const {
    // The owning template's current path wins over the stored folder, which serves pages copied
    // out of a template.
    if (const Tmenu_Template* owner = TemplateOf(this)) return owner->Path;
    return FTemplate_folder;
}

std::string TemplateFolderOf(const TMenu_Scene* page) {
    return page ? page->Template_Folder() : std::string{};
}

void TMenu_Scene::Assign(const TMenu_Scene& source) {
    // Covers what Table() lists. Any other field that a copy must keep has to be added by hand
    // below, as Base_VobID, for one, is not carried over.
    CopyPublishedProps(source, *this);
    Menu_type = source.Menu_type;
    Ref_count = source.Ref_count;
    PGC_List.Assign(source.PGC_List);
    // Takes the resolved folder rather than the source's field, so a copy outside any template
    // still knows where the page came from.
    FTemplate_folder = source.Template_Folder();
}

const PropertyTable& TMenu_Scene::Table() {
    using S = TMenu_Scene;
    static const PropertyTable table(
        "TMenu_Scene", {
                           Prop("name", &S::name, &S::Setname),
                           Prop("style", &S::style, &S::Setstyle),
                           Prop("kind_index", &S::kind_index, &S::Setkind_index),
                           Prop("thumb", &S::thumb, &S::Setthumb),
                           Prop("audios", &S::audios),
                           Prop("blocks", &S::blocks),
                           Prop("buttons", &S::buttons),
                           Prop("aligns", &S::aligns),
                           Prop("Width", &S::Width, &S::SetWidth),
                           Prop("Height", &S::Height, &S::SetHeight),
                           Prop("aspect_ratio", &S::aspect_ratio, &S::Setaspect_ratio, 4.0 / 3.0),
                           Prop("intro_duration", &S::intro_duration, &S::Setintro_duration),
                           Prop("main_duration", &S::main_duration, &S::Setmain_duration),
                           Prop("outro_duration", &S::outro_duration, &S::Setoutro_duration),
                       });
    return table;
}

// ---------------------------------------------------------------------------------------

Tmenu_Template* TemplateOf(const TMenu_Scene* page) {
    const TMenu_Scenes* pages = page ? page->Scenes() : nullptr;
    return pages ? pages->Owner_Template : nullptr;
}

void TMenu_Scenes::Assign(const TMenu_Scenes& source) {
    // The source must be a different collection, because the target is emptied before reading.
    // Owner_Template is const and stays, so copied pages resolve their folder through the new
    // owner if there is one.
    Clear();
    for (int i = 0; i < static_cast<int>(source.Count()); ++i)
        Add().Assign(*source.Page(i));
    stt_settings_PGC = source.stt_settings_PGC;
    aud_settings_PGC = source.aud_settings_PGC;
}

TMenu_Scene* TMenu_Scenes::get_page(EMenuStyle kind, std::int32_t Tag) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (Page(i)->style() == kind && Page(i)->kind_index() == Tag) return Page(i);
    return nullptr;
}

int TMenu_Scenes::IndexOfPage(EMenuStyle kind, int Index) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (Page(i)->style() == kind && Index-- == 0) return i + 1;
    return 0;
}

int TMenu_Scenes::getMenu_pages_count(EMenuStyle kind) const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        count += Page(i)->style() == kind;
    return count;
}

int TMenu_Scenes::Getbutton_count(EMenuLocation location) const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        count += Page(i)->buttons.Gettype_count(location);
    return count;
}

namespace {

bool MenuPageHasContent(const TMenu_Scene& page, EMenuLocations wanted) {
    // All wanted locations must be present, extra ones do not matter, and an empty set matches any
    // page. Buttons are not considered.
    return (page.content().Mask() & wanted.Mask()) == wanted.Mask();
}

} // namespace

int TMenu_Scenes::GetScene_with_content_Count(EMenuLocations content) const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        count += MenuPageHasContent(*Page(i), content);
    return count;
}

TMenu_Scene* TMenu_Scenes::GetScene_with_content_Pages(EMenuLocations content, int Index) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (MenuPageHasContent(*Page(i), content) && Index-- == 0) return Page(i);
    return nullptr;
}

bool TMenu_Scenes::findbutton(EMenuLocation location, std::int32_t parameter, TMenu_Scene*& Page,
                              TMenu_Button*& Button) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        // The parameter Page hides the method of that name, so this-> is needed here.
        const TMenu_Buttons& list = this->Page(i)->buttons;
        for (int b = 0; b < static_cast<int>(list.Count()); ++b)
            if (list.Button(b)->location() == location && list.Button(b)->param() == parameter) {
                Page = this->Page(i);
                Button = list.Button(b);
                return true;
            }
    }
    Page = nullptr;
    Button = nullptr;
    return false;
}

bool TMenu_Scenes::findgraphic(EMenuLocation location, std::int32_t parameter, EGraphicType gtype,
                               TMenu_Scene*& Page, TMenu_Graphic*& gfx) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (this->Page(i)->findgraphic(location, parameter, gtype, gfx)) {
            Page = this->Page(i);
            return true;
        }
    Page = nullptr;
    // Needed for a collection without pages, where no page-level search has cleared gfx.
    gfx = nullptr;
    return false;
}

int TMenu_Scenes::listgraphics(EMenuStyle page, EMenuLocation location, EGraphicType gtype,
                               std::vector<TMenu_Graphic*>& List, bool ListNotcustomizable) const {
    // Starts from an empty list, unlike the page-level method, so the final size is the total over
    // the matching pages.
    List.clear();
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (Page(i)->style() == page)
            Page(i)->listgraphics(location, gtype, List, ListNotcustomizable);
    return static_cast<int>(List.size());
}

const PropertyTable& TMenu_Scenes::Table() {
    static const PropertyTable table("TMenu_Scenes", {});
    return table;
}

} // namespace pelvor
