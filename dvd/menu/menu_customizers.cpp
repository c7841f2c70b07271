/*
 * Builds and maintains the list of customisations behind a menu template. build_customizations
 * turns a page's customizable graphics and audio sources into entries without an action. When the
 * template changes, merge_global_customizations rebuilds the list and carries the choices across
 * by location, page style, param and original type. Searches are linear scans in list order, and
 * Groups arranges the entries for display. The pointers handed out belong to the list, and an
 * index holds only until entries are deleted, moved or rebuilt.
 */
#include "dvd/menu/menu_customizers.h"

#include <algorithm>
#include <numeric>
#include <tuple>

#include "dvd/menu/menu_scene.h"

namespace pelvor {
namespace {

bool StyleInMask(TMenuStyleMask mask, EMenuStyle style) {
    if (mask == 0) return true;
    // A style read from a project file may lie past the mask's bits.
    const int bit = static_cast<int>(style);
    // The range test precedes the shift, since a negative or too large shift count is undefined.
    // With mask 6, style 2 gives 6 >> 2 = 3 & 1 only after shifting by one, so count bits from 0:
    // styles 1 and 2 are accepted, style 3 is refused.
    return bit >= 0 && bit < 16 && (mask >> bit) & 1;
}

// Button roles whose entries belong to the chapters, titles and streams, not the template.
constexpr EMenuLocations kPerItemLocations{ML_PLAY_EPISODE, ML_PLAY_CHAPTER, ML_SET_AUD,
                                           ML_SET_STT};
// Text entries of these locations each form a group of their own.
constexpr EMenuLocations kSingleTextGroupLocations{
    ML_PAGE_TITLE, ML_PAGE_BACKGROUND, ML_PLAY_EPISODE, ML_PLAY_CHAPTER, ML_SET_AUD, ML_SET_STT};

// One source range as long as the page, from the item's start time.
void AddPageLongSlice(TMenu_customizer& snap, double start, const TMenu_Scene& page) {
    TTime_Slice& slice = snap.time_slices.Add();
    slice.Setstart_time(start);
    slice.SetDuration(page.total_duration());
}

} // namespace

TMenu_Customizers::TMenu_Customizers()
    : TMenu_Customizers(TMenu_customizer::Table().ClassName(),
                        [] { return std::make_unique<TMenu_customizer>(); }) {}

// The factory goes to the base class and is also kept, because EmptyCopy needs it to make another
// list of the same kind.
TMenu_Customizers::TMenu_Customizers(std::string item_class_name, ItemFactory factory)
    : TSelectableCollection(std::move(item_class_name), factory), FFactory(factory) {}

// Null when the index is out of range. The cast relies on the factory making TMenu_customizer
// objects or ones derived from it.
TMenu_customizer* TMenu_Customizers::customizers(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= Count()) return nullptr;
    return static_cast<TMenu_customizer*>(&ItemAt(static_cast<std::size_t>(index)));
}

std::unique_ptr<TMenu_Customizers> TMenu_Customizers::EmptyCopy() const {
    return std::unique_ptr<TMenu_Customizers>(new TMenu_Customizers(ItemClassName(), FFactory));
}

void TMenu_Customizers::Assign(const TMenu_Customizers& source) {
    // The list is emptied before source is read, so source must be a different list.
    Clear();
    for (int i = 0; i < static_cast<int>(source.Count()); ++i)
        Add().Assign(*source.customizers(i));
}

// The inner loop does not stop at a match, so one old choice can update several entries: matching
// two new ones, it adds 2 to the answer. When two old entries match the same new one, the later
// wins and both count.
int TMenu_Customizers::merge(const TMenu_Customizers& old) {
    int updated = 0;
    for (int o = 0; o < static_cast<int>(old.Count()); ++o) {
        const TMenu_customizer& was = *old.customizers(o);
        if (was.cust_action() == SNAPACTION_NOCHANGES) continue;
        for (int i = 0; i < static_cast<int>(Count()); ++i) {
            TMenu_customizer& now = *customizers(i);
            if (now.Location() != was.Location() || now.menu_style() != was.menu_style() ||
                now.param() != was.param() || now.original_type() != was.original_type())
                continue;
            now.Setvalue(was.value());
            // A text takes over the words but keeps the style the new template gave it.
            if (now.original_type() != GT_TEXT) now.SetStyle(was.Style());
            // Must follow Setvalue, which sets SNAPACTION_REPLACE; otherwise an old
            // SNAPACTION_DELETE would come back as a replacement. The text action below follows
            // its text for the same reason.
            now.Setcust_action(was.cust_action());
            now.Setsrc_stream_index(was.src_stream_index());
            now.Setsrc_start_time(was.src_start_time());
            now.Setsrc_loop(was.src_loop());
            const auto* chapterWas = dynamic_cast<const TChapter_customizer*>(&was);
            if (auto* chapterNow = dynamic_cast<TChapter_customizer*>(&now);
                chapterWas && chapterNow) {
                chapterNow->Settext_style(chapterWas->text_style());
                chapterNow->Settext_value(chapterWas->text_value());
                chapterNow->Settext_action(chapterWas->text_action());
            }
            ++updated;
        }
    }
    return updated;
}

// The page style is not compared, which lets the choice reach other menus. The types already
// agree, so none is copied, and Setvalue marks each target as a replacement.
int TMenu_Customizers::CopySettingsToAllMenus(const TMenu_customizer* snap) {
    if (!snap) return 0;
    int changed = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        TMenu_customizer& other = *customizers(i);
        if (&other == snap || other.Location() != snap->Location() ||
            other.param() != snap->param() || other.gfx_type() != snap->gfx_type())
            continue;
        other.Setsrc_start_time(snap->src_start_time());
        other.Setsrc_stream_index(snap->src_stream_index());
        other.Setvalue(snap->value());
        other.SetStyle(snap->Style());
        ++changed;
    }
    return changed;
}

// Works from the end so that a deletion shifts only entries already examined, and the earliest of
// equal entries survives. With A, B, A, A, index 3 goes, then index 2, B matches nothing, and the
// answer is 2.
int TMenu_Customizers::Cleanup() {
    int removed = 0;
    for (int i = static_cast<int>(Count()) - 1; i > 0; --i)
        for (int earlier = 0; earlier < i; ++earlier)
            if (customizers(earlier)->Equal(*customizers(i))) {
                Delete(static_cast<std::size_t>(i));
                ++removed;
                break;
            }
    return removed;
}

void TMenu_Customizers::Sort() {
    std::vector<TMenu_customizer*> order;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        order.push_back(customizers(i));
    // text_overflow is whatever the last fit left, so fit has to run first for a current order.
    // False sorts before true, and negating gfx_type makes that key descending.
    const auto key = [](const TMenu_customizer* c) {
        return std::make_tuple(c->text_overflow(), c->original_type(), c->menu_style(),
                               -static_cast<int>(c->gfx_type()), c->Location());
    };
    std::stable_sort(order.begin(), order.end(), [&](auto* a, auto* b) { return key(a) < key(b); });
    // Positions below i are final, so each entry is looked up afresh and moved to i. Turning A, B,
    // C into C, A, B moves index 2 to 0, after which A and B are already in place.
    for (std::size_t i = 0; i < order.size(); ++i)
        Move(static_cast<std::size_t>(IndexOf(order[i])), i);
}

// List order decides between several matches, so Sort can change which entry a Find returns.
template <typename Match> TMenu_customizer* TMenu_Customizers::FirstWhere(Match match) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (match(*customizers(i))) return customizers(i);
    return nullptr;
}

// The argument types choose the overload: an integer in first place is a mask, where 0 accepts any
// style, while an EMenuStyle asks for exactly that style.
bool TMenu_Customizers::Find(TMenuStyleMask Menu_Styles, EMenuLocation location,
                             EGraphicType gfx_type, TMenu_customizer*& aSnap) const {
    aSnap = FirstWhere([&](const TMenu_customizer& c) {
        return c.Location() == location && StyleInMask(Menu_Styles, c.menu_style()) &&
               c.original_type() == gfx_type;
    });
    return aSnap != nullptr;
}

bool TMenu_Customizers::Find(const std::string& UniqueID, TMenu_customizer*& aSnap) const {
    aSnap = FirstWhere([&](const TMenu_customizer& c) { return c.Unique_ID() == UniqueID; });
    return aSnap != nullptr;
}

bool TMenu_Customizers::Find(EMenuStyle kind, EMenuLocation location, EGraphicType gfx_type,
                             std::int32_t param, TMenu_customizer*& aSnap) const {
    aSnap = FirstWhere([&](const TMenu_customizer& c) {
        return c.Location() == location && c.menu_style() == kind &&
               c.original_type() == gfx_type && c.param() == param;
    });
    return aSnap != nullptr;
}

bool TMenu_Customizers::Find(EMenuStyle kind, EMenuLocation location, EGraphicType gfx_type,
                             TMenu_customizer*& aSnap) const {
    aSnap = FirstWhere([&](const TMenu_customizer& c) {
        return c.Location() == location && c.menu_style() == kind && c.original_type() == gfx_type;
    });
    return aSnap != nullptr;
}

bool TMenu_Customizers::Find(EMenuStyle kind, EMenuLocation location, std::int32_t param,
                             TMenu_customizer*& aSnap) const {
    aSnap = FirstWhere([&](const TMenu_customizer& c) {
        return c.Location() == location && c.menu_style() == kind && c.param() == param;
    });
    return aSnap != nullptr;
}

template <typename Match>
int TMenu_Customizers::CollectWhere(Match match, std::vector<TMenu_customizer*>* L) const {
    // Matches are appended, so entries already in L stay and are not counted.
    int count = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (match(*customizers(i))) {
            if (L) L->push_back(customizers(i));
            ++count;
        }
    return count;
}

int TMenu_Customizers::GetSnapList(TMenuStyleMask Menu_Styles, EMenuLocation location,
                                   EGraphicType gfx_type, std::vector<TMenu_customizer*>* L) const {
    return CollectWhere(
        [&](const TMenu_customizer& c) {
            return c.original_type() == gfx_type && c.Location() == location &&
                   StyleInMask(Menu_Styles, c.menu_style());
        },
        L);
}

int TMenu_Customizers::GetSnapList(TMenuStyleMask Menu_Styles, EMenuLocation location,
                                   std::vector<TMenu_customizer*>* L) const {
    return CollectWhere(
        [&](const TMenu_customizer& c) {
            return c.Location() == location && StyleInMask(Menu_Styles, c.menu_style());
        },
        L);
}

// Computed anew on each call. Looping over type, then location, fixes the order of the groups, and
// list order holds within one. Two page title texts and three pictures of one location give groups
// of 1, 1 and 3. An entry whose type or location lies outside the loop ranges is in no group.
std::vector<std::vector<TMenu_customizer*>> TMenu_Customizers::Groups() const {
    std::vector<std::vector<TMenu_customizer*>> groups;
    for (int type = GT_TEXT; type <= GT_AUDIO; ++type)
        for (int location = ML_UNSPECIFIED; location <= ML_AUDIO_BULLET; ++location) {
            const bool single =
                type == GT_TEXT && kSingleTextGroupLocations.Contains(EMenuLocation(location));
            std::vector<TMenu_customizer*> group;
            for (int i = 0; i < static_cast<int>(Count()); ++i) {
                TMenu_customizer* c = customizers(i);
                if (c->original_type() != type || c->Location() != location) continue;
                if (single)
                    groups.push_back({c});
                else
                    group.push_back(c);
            }
            if (!group.empty()) groups.push_back(std::move(group));
        }
    return groups;
}

int TMenu_Customizers::nb_groups() const {
    return static_cast<int>(Groups().size());
}

// Groups are recomputed here, so loc_index must come from the same state of the list; after an
// edit or a Sort it may name another group.
int TMenu_Customizers::getgroup_count(int loc_index) const {
    const auto groups = Groups();
    if (loc_index < 0 || loc_index >= static_cast<int>(groups.size())) return 0;
    return static_cast<int>(groups[static_cast<std::size_t>(loc_index)].size());
}

// The pointer refers to the list's own entry, so it stays valid after the temporary groups are
// gone.
TMenu_customizer* TMenu_Customizers::getgroup_item(int loc_index, int index) const {
    const auto groups = Groups();
    if (loc_index < 0 || loc_index >= static_cast<int>(groups.size())) return nullptr;
    const auto& group = groups[static_cast<std::size_t>(loc_index)];
    if (index < 0 || index >= static_cast<int>(group.size())) return nullptr;
    return group[static_cast<std::size_t>(index)];
}

const PropertyTable& TMenu_Customizers::Table() {
    static const PropertyTable table("TMenu_Customizers", {});
    return table;
}

// ---------------------------------------------------------------------------------------

int build_customizations(const TMenu_Scene& page, TMenu_Customizers& cust_list) {
    int added = 0;
    for (int b = 0; b < static_cast<int>(page.blocks.Count()); ++b) {
        const TMenu_Graphics& graphics = page.blocks.Items(b)->Gfx;
        for (int g = 0; g < static_cast<int>(graphics.Count()); ++g) {
            const TMenu_Graphic& graphic = *graphics.Gfx(g);
            if (!graphic.customizable() || kPerItemLocations.Contains(graphic.Location())) continue;
            TMenu_customizer& snap = cust_list.Add();
            // Copying a plain graphic leaves the action at SNAPACTION_NOCHANGES, so merge passes
            // over the entry until a choice is made.
            snap.Assign(graphic);
            snap.Setmenu_style(page.style());
            AddPageLongSlice(snap, graphic.src_start_time(), page);
            ++added;
        }
    }
    for (int a = 0; a < static_cast<int>(page.audios.Count()); ++a) {
        const Taudio_source& source = *page.audios.Items(a);
        if (!source.customizable()) continue;
        TMenu_customizer& snap = cust_list.Add();
        // Assign takes original_type only from a graphic. Without the settings below, an audio
        // entry would keep the default GT_TEXT and be searched and grouped as a text.
        snap.Assign(source);
        snap.Setgfx_type(GT_AUDIO);
        snap.Setoriginal_type(GT_AUDIO);
        snap.SetLocation(ML_AUDIO_BULLET);
        snap.Setmenu_style(page.style());
        AddPageLongSlice(snap, source.src_start_time(), page);
        ++added;
    }
    return added;
}

// Appends without clearing, with separate entries for each page; Cleanup can remove those that
// turn out equal.
int build_global_customizations(const TMenu_Scenes& pages, TMenu_Customizers& cust_list,
                                TMenuStyleMask kinds) {
    int added = 0;
    for (int p = 0; p < static_cast<int>(pages.Count()); ++p)
        if (StyleInMask(kinds, pages.Page(p)->style()))
            added += build_customizations(*pages.Page(p), cust_list);
    return added;
}

int merge_global_customizations(const TMenu_Scenes& pages, TMenu_Customizers& cust_list,
                                TMenuStyleMask kinds) {
    // The choices are copied out before the list is cleared, into the same kind of items so that a
    // derived entry's fields have a place.
    const std::unique_ptr<TMenu_Customizers> old = cust_list.EmptyCopy();
    old->Assign(cust_list);
    cust_list.Clear();
    const int built = build_global_customizations(pages, cust_list, kinds);
    // A former choice that matches no new entry is dropped with the temporary copy.
    cust_list.merge(*old);
    return built;
}

} // namespace pelvor
