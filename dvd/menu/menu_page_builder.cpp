#include "dvd/menu/menu_page_builder.h"

#include <array>

#include "dvd/mux/vob_mux_titleset.h"
#include "media/streams/multimedia_interfaces.h"

namespace pelvor {

// The four kinds of page the rules tell apart, as columns of the rule tables.
enum EBuiltPageKind { BPK_CHAPTER, BPK_SETTINGS, BPK_ROOT, BPK_TITLE };

namespace {

enum EBuiltItemAction : std::uint8_t { BIA_KEEP, BIA_CUSTOMISE, BIA_REMOVE, BIA_ENTRY };

// When an item that the action would keep goes all the same.
enum EBuiltItemRemoval : std::uint8_t {
    BIR_NEVER,
    BIR_MUX_ZERO,      // the title set is numbered 0: no title to resume or go back to
    BIR_NO_NEIGHBOUR,  // no next (previous) page for a next (previous) link
    BIR_STT_DONE,      // every subtitle entry lies on an earlier page
    BIR_NO_TITLE_MENU, // back leads to a title menu that is not built
    BIR_NO_TITLE_MENU_UNUSED,
    BIR_UNUSED_CHAPTERS, // unused links are removed and no chapter page was built
    BIR_UNUSED_SETTINGS, // the same for settings pages
};

struct TBuiltItemRule {
    EBuiltItemAction action = BIA_KEEP;
    EBuiltItemRemoval removal = BIR_NEVER;
};
using TBuiltRuleRow = std::array<TBuiltItemRule, 4>; // chapter, settings, root, title

constexpr TBuiltItemRule kRuleK{BIA_KEEP}, kRuleC{BIA_CUSTOMISE}, kRuleR{BIA_REMOVE},
    kRuleE{BIA_ENTRY};
constexpr TBuiltRuleRow kRowKeep{kRuleK, kRuleK, kRuleK, kRuleK};
constexpr TBuiltRuleRow kRowCustomise{kRuleC, kRuleC, kRuleC, kRuleC};
constexpr TBuiltItemRule kRuleNavC{BIA_CUSTOMISE, BIR_NO_NEIGHBOUR};
constexpr TBuiltItemRule kRuleNavK{BIA_KEEP, BIR_NO_NEIGHBOUR};
constexpr TBuiltItemRule kRuleMuxC{BIA_CUSTOMISE, BIR_MUX_ZERO};
constexpr TBuiltItemRule kRuleMuxK{BIA_KEEP, BIR_MUX_ZERO};

// Graphics, by location (values above the table are kept).
constexpr TBuiltRuleRow kGraphicRules[] = {
    kRowKeep,                                                                  // unspecified
    kRowCustomise,                                                             // page title
    kRowCustomise,                                                             // background
    kRowCustomise,                                                             // page index
    {kRuleR, kRuleR, kRuleR, kRuleE},                                          // title entry
    {kRuleE, kRuleR, kRuleR, kRuleR},                                          // chapter entry
    {kRuleR, kRuleE, kRuleR, kRuleR},                                          // audio entry
    {kRuleR, kRuleE, kRuleR, kRuleR},                                          // subtitle entry
    {kRuleR, {BIA_CUSTOMISE, BIR_STT_DONE}, kRuleR, kRuleR},                   // subtitles off
    {kRuleC, kRuleK, kRuleK, kRuleK},                                          // play
    {kRuleMuxC, kRuleC, kRuleC, kRuleMuxK},                                    // resume
    {kRuleMuxC, kRuleC, {BIA_CUSTOMISE, BIR_NO_TITLE_MENU_UNUSED}, kRuleMuxK}, // back
    {kRuleNavC, kRuleNavC, kRuleR, kRuleNavC},                                 // next page
    {kRuleNavC, kRuleNavC, kRuleR, kRuleNavC},                                 // previous page
    {kRuleR, kRuleC, {BIA_CUSTOMISE, BIR_UNUSED_CHAPTERS}, kRuleR},            // to chapter menu
    {kRuleC, kRuleC, {BIA_CUSTOMISE, BIR_UNUSED_SETTINGS}, kRuleR},            // to settings menu
    kRowKeep,                                                                  // to bonus menu
    {kRuleC, kRuleK, kRuleK, kRuleK},                                          // play all
    kRowKeep,                                                                  // loop play all
    kRowKeep,                                                                  // audio bullet
    {kRuleC, kRuleC, kRuleC, kRuleR},                                          // to title menu
};

// Buttons, by location (values above the table are kept).
constexpr TBuiltRuleRow kButtonRules[] = {
    kRowKeep,                                                         // unspecified
    kRowKeep,                                                         // page title
    kRowKeep,                                                         // background
    kRowKeep,                                                         // page index
    {kRuleR, kRuleR, kRuleR, kRuleE},                                 // title entry
    {kRuleE, kRuleR, kRuleR, kRuleR},                                 // chapter entry
    {kRuleR, kRuleE, kRuleR, kRuleR},                                 // audio entry
    {kRuleR, kRuleE, kRuleR, kRuleR},                                 // subtitle entry
    {kRuleR, {BIA_KEEP, BIR_STT_DONE}, kRuleR, kRuleR},               // subtitles off
    kRowKeep,                                                         // play
    {kRuleMuxK, kRuleMuxK, kRuleK, kRuleMuxK},                        // resume
    {kRuleMuxK, kRuleMuxK, {BIA_KEEP, BIR_NO_TITLE_MENU}, kRuleMuxK}, // back
    {kRuleNavK, kRuleNavK, kRuleR, kRuleNavK},                        // next page
    {kRuleNavK, kRuleNavK, kRuleR, kRuleNavK},                        // previous page
    {kRuleR, kRuleR, {BIA_KEEP, BIR_UNUSED_CHAPTERS}, kRuleR},        // to chapter menu
    {kRuleR, kRuleR, {BIA_KEEP, BIR_UNUSED_SETTINGS}, kRuleR},        // to settings menu
};

template <std::size_t N>
TBuiltItemRule BuiltRuleFor(const TBuiltRuleRow (&rules)[N], EMenuLocation location,
                            EBuiltPageKind kind) {
    const auto row = static_cast<std::size_t>(location);
    return row < N ? rules[row][kind] : kRuleK;
}

constexpr std::uint8_t kChapterMenuType = 0x87;
constexpr std::uint8_t kAudioMenuType = 0x85;
constexpr std::uint8_t kSubpictureMenuType = 0x84;

} // namespace

// The pages one builder adds: the kind, the entry locations it counts and how many entries
// of each there are; then the pages kept and the entries each offers.
struct TV4Menu_Encoder::TSeries {
    EMenuStyle style = MNUS_UNSPECIFIED;
    std::vector<EMenuLocation> wanted;
    std::vector<int> targets;
    std::vector<TMenu_Scene*> pages{};
    std::vector<std::vector<int>> entries{}; // per page, per wanted location
};

// What the rules of one page depend on.
struct TV4Menu_Encoder::TPageContext {
    // The entries of one location on the page: the first's absolute number, how many
    // exist over all pages, and what fills them (chapter customisations or bullet texts).
    struct TEntries {
        EMenuLocation location = ML_UNSPECIFIED;
        int offset = 0;
        int count = 0;
        const TMenu_Customizers* items = nullptr;
        const std::vector<std::string>* bullets = nullptr;
    };
    EBuiltPageKind kind = BPK_ROOT;
    const TMenu_Customizers* snaps = nullptr;
    std::vector<TEntries> entries{};
    bool has_next = false, has_prev = false, no_title_menu = false;

    const TEntries* EntriesOf(EMenuLocation location) const {
        for (const TEntries& e : entries)
            if (e.location == location) return &e;
        return nullptr;
    }
};

namespace {

bool BuiltItemRemoved(EBuiltItemRemoval removal, EMenuLocation location, bool has_next,
                      bool has_prev, bool stt_done, bool no_title_menu,
                      const TV4Menu_Encoder& encoder) {
    switch (removal) {
    case BIR_NEVER:
        return false;
    case BIR_MUX_ZERO:
        return encoder.mux() && encoder.mux()->number() == 0;
    case BIR_NO_NEIGHBOUR:
        return location == ML_NEXT ? !has_next : !has_prev;
    case BIR_STT_DONE:
        return stt_done;
    case BIR_NO_TITLE_MENU:
        return no_title_menu;
    case BIR_NO_TITLE_MENU_UNUSED:
        return no_title_menu && encoder.Remove_unused_entries();
    case BIR_UNUSED_CHAPTERS:
        return encoder.Remove_unused_entries() && encoder.getMenu_pages_count(MNUS_CHAPTER) == 0;
    case BIR_UNUSED_SETTINGS:
        return encoder.Remove_unused_entries() && encoder.getMenu_pages_count(MNUS_SETTINGS) == 0;
    }
    return false;
}

// A customizable graphic takes the user's choice for it; it stays when it still shows
// something.
bool KeepCustomisedGraphic(TMenu_Graphic& graphic, EMenuStyle style,
                           const TMenu_Customizers& snaps) {
    TMenu_customizer* snap = nullptr;
    if (snaps.Find(style, graphic.Location(), graphic.gfx_type(), graphic.param(), snap) &&
        map_snap(graphic, *snap))
        return false;
    return !graphic.value().empty();
}

} // namespace

TV4Menu_Encoder::TV4Menu_Encoder() : TV4Menu_Encoder(std::make_unique<Tmenu_Template>()) {}

TV4Menu_Encoder::TV4Menu_Encoder(std::unique_ptr<Tmenu_Template> style_holder)
    : TMenu_Scenes(style_holder.get()), FStyleHolder(std::move(style_holder)) {}

TV4Menu_Encoder::~TV4Menu_Encoder() {
    // The pages go before the template they look their styles up in.
    TMenu_Scenes::Clear();
}

std::int32_t TV4Menu_Encoder::titleset_index() const {
    return Fmux ? Fmux->number() : 1;
}

void TV4Menu_Encoder::Clear() {
    TMenu_Scenes::Clear();
    FCurrent_Scene = nullptr;
    SetStarting_PGC(1);
    FMainVideoStream = nullptr;
}

TMenu_Scene& TV4Menu_Encoder::AddPage(const Tmenu_Template& aTemplate, const TMenu_Scene& source) {
    // Relative sources of the page are looked up in the folder of its template.
    FStyleHolder->Path = aTemplate.Path;
    TMenu_Scene& page = Add();
    page.Assign(source);
    return page;
}

// Template pages in turn, from the first and round again, each copy kept only when it has
// buttons of a wanted kind, until those buttons cover every entry.
void TV4Menu_Encoder::AddSeries(const Tmenu_Template& aTemplate, TSeries& series) {
    const int template_pages = static_cast<int>(aTemplate.pages.Count());
    std::vector<int> covered(series.wanted.size(), 0);
    const auto all_covered = [&] {
        for (std::size_t k = 0; k < covered.size(); ++k)
            if (covered[k] < series.targets[k]) return false;
        return true;
    };
    int next = 0;
    int dropped_in_a_row = 0;
    while (!all_covered() && dropped_in_a_row < template_pages) {
        const TMenu_Scene& source = *aTemplate.pages.Page(next);
        next = (next + 1) % template_pages;
        std::vector<int> offered;
        int total = 0;
        for (EMenuLocation location : series.wanted) {
            offered.push_back(source.buttons.Gettype_count(location));
            total += offered.back();
        }
        if (total == 0) {
            ++dropped_in_a_row;
            continue;
        }
        dropped_in_a_row = 0;
        TMenu_Scene& page = AddPage(aTemplate, source);
        page.Setkind_index(static_cast<std::int32_t>(series.pages.size()));
        page.Setstyle(series.style);
        for (std::size_t k = 0; k < covered.size(); ++k)
            covered[k] += offered[k];
        series.pages.push_back(&page);
        series.entries.push_back(std::move(offered));
    }
}

void TV4Menu_Encoder::MapAudioBullets(TMenu_Scene& page, const TMenu_Customizers& SnapList) const {
    TMenu_customizer* snap = nullptr;
    if (!SnapList.Find(page.style(), ML_AUDIO_BULLET, GT_AUDIO, snap)) return;
    for (int i = static_cast<int>(page.audios.Count()) - 1; i >= 0; --i)
        if (map_snap(*page.audios.Items(i), *snap)) page.audios.Delete(static_cast<std::size_t>(i));
}

void TV4Menu_Encoder::FinishPage(TMenu_Scene& page, const TPageContext& context) {
    MapAudioBullets(page, *context.snaps);
    const TPageContext::TEntries* subtitles = context.EntriesOf(ML_SET_STT);
    const bool stt_done = !subtitles || subtitles->offset >= subtitles->count;
    const auto removed = [&](const TBuiltItemRule& rule, EMenuLocation location) {
        return rule.action == BIA_REMOVE ||
               BuiltItemRemoved(rule.removal, location, context.has_next, context.has_prev,
                                stt_done, context.no_title_menu, *this);
    };
    // An entry takes its number across the pages; none beyond the last entry.
    const auto number_entry = [&](IVisualItem& item,
                                  EMenuLocation location) -> const TPageContext::TEntries* {
        const TPageContext::TEntries* entries = context.EntriesOf(location);
        if (!entries) return nullptr;
        // A template's param may be anything: only 0 up to the last entry is one.
        const std::int64_t absolute = std::int64_t{item.param()} + entries->offset;
        if (absolute < 0 || absolute >= entries->count) return nullptr;
        item.Setparam(static_cast<std::int32_t>(absolute));
        return entries;
    };
    const auto keep_entry_graphic = [&](TMenu_Graphic& graphic) {
        const TPageContext::TEntries* entries = number_entry(graphic, graphic.Location());
        if (!entries) return false;
        if (entries->bullets) {
            if (!graphic.customizable()) return true;
            if (graphic.gfx_type() == GT_TEXT)
                graphic.Setvalue(
                    static_cast<std::size_t>(graphic.param()) < entries->bullets->size()
                        ? (*entries->bullets)[static_cast<std::size_t>(graphic.param())]
                        : std::string());
            return !graphic.value().empty();
        }
        const auto* item =
            dynamic_cast<const TChapter_customizer*>(entries->items->customizers(graphic.param()));
        if (!item) return true;
        const bool remove = map_chapter(graphic, *item);
        const bool picture = graphic.gfx_type() == GT_BITMAP || graphic.gfx_type() == GT_VIDEO;
        if (item->cust_action() == SNAPACTION_REPLACE && picture && graphic.value().empty() &&
            !Fdefault_video.empty()) {
            graphic.Setvalue(Fdefault_video);
            return true;
        }
        return !remove;
    };
    const auto keep_graphic = [&](TMenu_Graphic& graphic) {
        const TBuiltItemRule rule = BuiltRuleFor(kGraphicRules, graphic.Location(), context.kind);
        if (removed(rule, graphic.Location())) return false;
        if (rule.action == BIA_CUSTOMISE)
            return KeepCustomisedGraphic(graphic, page.style(), *context.snaps);
        if (rule.action == BIA_ENTRY) return keep_entry_graphic(graphic);
        return true;
    };
    for (int b = static_cast<int>(page.blocks.Count()) - 1; b >= 0; --b) {
        TMenu_Block& block = *page.blocks.Items(b);
        for (int g = static_cast<int>(block.Gfx.Count()) - 1; g >= 0; --g)
            if (!keep_graphic(*block.Gfx.Gfx(g))) block.Gfx.Delete(static_cast<std::size_t>(g));
        if (block.Gfx.Count() == 0) page.blocks.Delete(static_cast<std::size_t>(b));
    }
    for (int i = static_cast<int>(page.buttons.Count()) - 1; i >= 0; --i) {
        TMenu_Button& button = *page.buttons.Items(i);
        const TBuiltItemRule rule = BuiltRuleFor(kButtonRules, button.location(), context.kind);
        const bool keep = !removed(rule, button.location()) &&
                          (rule.action != BIA_ENTRY || number_entry(button, button.location()));
        if (!keep) page.buttons.Delete(static_cast<std::size_t>(i));
    }
    if (context.kind != BPK_ROOT) page.Realign();
}

// The pages of a series, each finished with its neighbours and the numbers of its entries.
void TV4Menu_Encoder::FinishSeries(TSeries& series, TPageContext context) {
    std::vector<int> offsets(series.wanted.size(), 0);
    for (std::size_t p = 0; p < series.pages.size(); ++p) {
        TMenu_Scene& page = *series.pages[p];
        context.has_next = page.Index() != static_cast<int>(Count()) - 1;
        context.has_prev = p != 0;
        for (std::size_t k = 0; k < series.wanted.size(); ++k)
            context.entries[k].offset = offsets[k];
        FinishPage(page, context);
        for (std::size_t k = 0; k < series.wanted.size(); ++k)
            offsets[k] += series.entries[p][k];
    }
}

bool TV4Menu_Encoder::BuildTransition(const Tmenu_Template& aTemplate) {
    bool added = false;
    for (int i = 0; i < static_cast<int>(aTemplate.pages.Count()); ++i) {
        const TMenu_Scene& source = *aTemplate.pages.Page(i);
        if (source.style() != MNUS_TRANSITION) continue;
        AddPage(aTemplate, source).Setstyle(MNUS_TRANSITION);
        added = true;
    }
    return added;
}

bool TV4Menu_Encoder::BuildChapterMenu(const Tmenu_Template& aTemplate,
                                       const TMenu_Customizers& SnapList,
                                       TMenu_Customizers& Chapters) {
    if (Chapters.Count() < 2 || aTemplate.getLocation_count(ML_PLAY_CHAPTER) == 0) return false;
    const std::shared_ptr<IInputFileAdapter> adapter = InputFileAdapter();
    int active = 0;
    for (int i = 0; i < static_cast<int>(Chapters.Count()); ++i) {
        auto* chapter = dynamic_cast<TChapter_customizer*>(Chapters.customizers(i));
        if (!chapter) continue;
        if (adapter && adapter->CheckPrototype(chapter->value())) chapter->SetActive(true);
        active += chapter->Active();
    }
    TSeries series{MNUS_CHAPTER, {ML_PLAY_CHAPTER}, {active}};
    AddSeries(aTemplate, series);
    if (series.pages.empty()) return false;
    for (TMenu_Scene* page : series.pages)
        page->Menu_type = page == series.pages.front() ? kChapterMenuType : 0;
    FinishSeries(series, {BPK_CHAPTER, &SnapList, {{ML_PLAY_CHAPTER, 0, active, &Chapters}}});
    return true;
}

bool TV4Menu_Encoder::BuildAudioSttMenu(const Tmenu_Template& aTemplate,
                                        const TMenu_Customizers& SnapList,
                                        const std::vector<std::string>* Audio_bullets,
                                        const std::vector<std::string>* Subtitle_bullets,
                                        bool Force_generate) {
    if (!Force_generate && !(Audio_bullets && Audio_bullets->size() > 1) &&
        !(Subtitle_bullets && !Subtitle_bullets->empty()))
        return false;
    const auto entries_of = [&](const std::vector<std::string>* bullets, EMenuLocation location) {
        return bullets && aTemplate.getLocation_count(location) > 0
                   ? static_cast<int>(bullets->size())
                   : 0;
    };
    const int audio = entries_of(Audio_bullets, ML_SET_AUD);
    const int subtitles = entries_of(Subtitle_bullets, ML_SET_STT);
    if (aTemplate.pages.Count() == 0 || (!Force_generate && audio + subtitles == 0)) return false;
    TSeries series{MNUS_SETTINGS, {ML_SET_AUD, ML_SET_STT}, {audio, subtitles}};
    AddSeries(aTemplate, series);
    if (series.pages.empty()) return false;
    for (TMenu_Scene* page : series.pages)
        page->Menu_type = page != series.pages.front() ? 0
                          : subtitles < audio          ? kAudioMenuType
                                                       : kSubpictureMenuType;
    FinishSeries(series, {BPK_SETTINGS,
                          &SnapList,
                          {{ML_SET_AUD, 0, audio, nullptr, Audio_bullets},
                           {ML_SET_STT, 0, subtitles, nullptr, Subtitle_bullets}}});
    return true;
}

bool TV4Menu_Encoder::BuildRootMenu(const Tmenu_Template& aTemplate,
                                    const TMenu_Customizers& SnapList, bool NoTitleMenu) {
    for (int i = 0; i < static_cast<int>(aTemplate.pages.Count()); ++i) {
        const TMenu_Scene& source = *aTemplate.pages.Page(i);
        if (source.buttons.Gettype_count(ML_GO_CHAPTER_MENU) == 0) continue;
        TMenu_Scene& page = AddPage(aTemplate, source);
        Move(static_cast<std::size_t>(page.Index()), 0);
        page.Setstyle(MNUS_ROOT);
        page.Menu_type = 0;
        TPageContext context{BPK_ROOT, &SnapList};
        context.no_title_menu = NoTitleMenu;
        FinishPage(page, context);
        return true;
    }
    return false;
}

bool TV4Menu_Encoder::BuildTitleMenu(const Tmenu_Template& aTemplate,
                                     const TMenu_Customizers& SnapList,
                                     const TMenu_Customizers& Titles) {
    const int titles = static_cast<int>(Titles.Count());
    if (titles < 1 || aTemplate.getLocation_count(ML_PLAY_EPISODE) == 0) return false;
    TSeries series{MNUS_TITLE, {ML_PLAY_EPISODE}, {titles}};
    AddSeries(aTemplate, series);
    if (series.pages.empty()) return false;
    FinishSeries(series, {BPK_TITLE, &SnapList, {{ML_PLAY_EPISODE, 0, titles, &Titles}}});
    return true;
}

} // namespace pelvor
