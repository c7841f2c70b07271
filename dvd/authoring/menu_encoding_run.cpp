#include "dvd/authoring/menu_encoding_run.h"

#include <filesystem>

#include "dvd/authoring/menu_page_encoder.h"
#include "dvd/menu/menu_page_builder.h"
#include "dvd/menu/menu_player.h"
#include "dvd/mux/chapter_collection.h"
#include "dvd/mux/vob_encoder_muxer.h"
#include "dvd/mux/vob_mux_titleset.h"
#include "foundation/log.h"
#include "media/conversion/video_converter.h"
#include "media/encoding/mm_encoder.h"
#include "picture/settings/dvd_palette.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"

namespace pelvor {
namespace {

// Menu chain 1 is the language unit's entry and 2 resumes playback; a menu that starts
// titles keeps 3 for the title dispatch, whether its title entries are labelled or buttons
// alone.
constexpr std::uint16_t kEntryMenuPgc = 1;
constexpr std::uint16_t kFirstFreeMenuPgc = 3;
constexpr std::uint16_t kFirstFreeMenuPgcWithTitles = 4;

// A part of a page lasts a whole number of these groups of pictures.
constexpr double kPalMenuGopSeconds = 12.0 / 25.0;
constexpr double kNtscMenuGopSeconds = 15.0 * 1001.0 / 30000.0;

// The settings menus' chains, then each page's intro and main chains, then the chains the
// button commands need. Pages take the VOB ids from first_vob_id in their places.
void NumberMenuChains(TV4Menu_Encoder& pages, std::uint16_t first_vob_id) {
    pages.SetStarting_PGC(kEntryMenuPgc);
    const bool starts_titles = pages.GetScene_with_content_Count({ML_PLAY_EPISODE}) > 0 ||
                               pages.Getbutton_count(ML_PLAY_EPISODE) > 0;
    std::uint16_t cur = starts_titles ? kFirstFreeMenuPgcWithTitles : kFirstFreeMenuPgc;
    pages.aud_settings_PGC = pages.GetScene_with_content_Count({ML_SET_AUD}) > 0 ? cur++ : 0;
    pages.stt_settings_PGC = pages.GetScene_with_content_Count({ML_SET_STT}) > 0 ? cur++ : 0;
    const int count = static_cast<int>(pages.Count());
    for (int i = 0; i < count; ++i) {
        TMenu_Scene& page = *pages.Page(i);
        page.PGC_List.Clear();
        page.Ref_count = 0;
        page.Base_VobID = static_cast<std::uint16_t>(first_vob_id + i);
        if (page.style() == MNUS_TRANSITION) continue;
        page.PGC_List.Get_Link_PGC(MNUP_INTRO, PGCA_LINKPGC, cur + 1, cur);
        page.PGC_List.Get_Link_PGC(MNUP_MAIN, PGCA_LINKPGC, cur, cur);
    }
    for (int i = 0; i < count; ++i) {
        TMenu_Scene& page = *pages.Page(i);
        for (int b = 0; b < static_cast<int>(page.buttons.Count()); ++b)
            page.buttons.Button(b)->SetCommand(cur);
    }
    pages.SetCurrent_PGC(cur);
}

// Dropping them changes no command: none leads through them.
void DropUnreferencedTransitions(TV4Menu_Encoder& pages) {
    for (int i = static_cast<int>(pages.Count()) - 1; i >= 0; --i) {
        const TMenu_Scene& page = *pages.Page(i);
        if (page.style() != MNUS_TRANSITION || page.Ref_count > 0) continue;
        if (pages.Current_Scene() == &page) pages.SetCurrent_Scene(nullptr);
        pages.Delete(static_cast<std::size_t>(i));
    }
}

// Whether a player can come to the page: the first page of the root, title and chapter
// menus is entered by the domain's entry or a remote's menu key, a settings page holding a
// stream button (or the first) by its settings chain, any page by a button leading to it.
bool PageReachable(const TV4Menu_Encoder& pages, int index) {
    const TMenu_Scene& page = *pages.Page(index);
    if (page.Ref_count > 0) return true;
    const bool first = pages.IndexOfPage(page.style(), 0) == index + 1;
    switch (page.style()) {
    case MNUS_ROOT:
    case MNUS_TITLE:
    case MNUS_CHAPTER:
        return first;
    case MNUS_SETTINGS: {
        const bool audio = pages.aud_settings_PGC != 0, subtitles = pages.stt_settings_PGC != 0;
        return ((audio || subtitles) && first) ||
               (audio && page.buttons.Gettype_count(ML_SET_AUD) > 0) ||
               (subtitles && page.buttons.Button_Index({ML_SET_STT, ML_RESET_STT}) > 0);
    }
    default:
        return false;
    }
}

// A page written where nothing leads to it is a menu nobody sees: said, so that the template
// can be mended (a second chapter page needs next and previous buttons).
void WarnOfUnreachablePages(const TV4Menu_Encoder& pages) {
    for (int i = 0; i < static_cast<int>(pages.Count()); ++i)
        if (!PageReachable(pages, i))
            AddLogFmt(LK_WARNING, "The menu page \"%s\" cannot be reached: no button leads to it",
                      pages.Page(i)->name());
}

// The page is sized for the domain's frame and sub-picture frame, in its display aspect.
void FitPageToDomain(TMenu_Scene& page, const TDVDMux4_titleset& mux) {
    page.Setrender_width(mux.video_width());
    page.Setrender_height(mux.video_height());
    page.Setstt_render_width(kMenuSubpictureWidth);
    page.Setstt_render_height(mux.frame_height());
    page.adjust_duration(mux.Pal() ? kPalMenuGopSeconds : kNtscMenuGopSeconds);
}

// For as long as the page loop runs, also when it throws: Building_menu is set and the mux
// writes into the run's VOB file.
class TPageLoopScope {
public:
    TPageLoopScope(TV4Menu_Encoder& pages, TDVDMux4_titleset& mux, TStream& output)
        : FPages(pages), FMux(mux) {
        FPages.SetBuilding_menu(true);
        FMux.SetOutput(&output);
    }
    ~TPageLoopScope() {
        FMux.SetOutput(nullptr);
        FPages.SetBuilding_menu(false);
    }
    TPageLoopScope(const TPageLoopScope&) = delete;
    TPageLoopScope& operator=(const TPageLoopScope&) = delete;

private:
    TV4Menu_Encoder& FPages;
    TDVDMux4_titleset& FMux;
};

} // namespace

// A running page loop keeps its mux: a new one is not taken meanwhile.
bool TMenuEncodingRun::prepare_encoding(TDVDMux4_titleset* amux) {
    if (FPages.Building_menu()) return false;
    if (amux) FPages.Setmux(amux);
    TDVDMux4_titleset* mux = FPages.mux();
    if (!mux) return false;
    NumberMenuChains(FPages, mux->next_vob_id());
    DropUnreferencedTransitions(FPages);
    WarnOfUnreachablePages(FPages);
    for (int i = 0; i < static_cast<int>(FPages.Count()); ++i)
        FitPageToDomain(*FPages.Page(i), *mux);
    // The mux renumbers the pages' VOBs after their final places before it copies them, so
    // that the chains' cells, the commands and the encodes agree.
    return mux->SetMenu_pages(FPages);
}

bool TMenuEncodingRun::BuildVOBS() {
    if (FCancel_Requested || !prepare_encoding()) return false;
    TDVDMux4_titleset& mux = *FPages.mux();
    // The pages follow one another in the one VOB file of the domain.
    TFileCluster vob;
    vob.BuildVobWriterCluster(mux.vob_name());
    auto output = vob.GetRWStream(false);
    bool encoded = output != nullptr;
    if (!encoded) AddLogFmt(LK_ERROR, "\"%s\" cannot be written", mux.vob_name());
    if (encoded) {
        const TPageLoopScope loop(FPages, mux, *output);
        for (int i = 0; encoded && i < static_cast<int>(FPages.Count()); ++i)
            encoded = !FCancel_Requested && EncodePage(*FPages.Page(i));
    }
    output.reset();
    if (!encoded) AbandonMenuDomain();
    return encoded;
}

bool TMenuEncodingRun::EncodePage(TMenu_Scene& page) {
    TDVDMux4_titleset& mux = *FPages.mux();
    FPages.SetCurrent_Scene(&page);
    FitPageToDomain(page, mux);
    page.Setaspect_ratio(mux.display_mode() != DVDDM_NARROW ? 16.0 / 9.0 : 4.0 / 3.0);
    auto player = std::make_shared<TV4Menu_Player>(page);
    player->renderer().stt_preview = FPages.Stt_Preview();
    player->renderer().nav_preview = FPages.nav_preview();
    player->options().insert(player->options().end(), {"ac=2", "ar=48000", "sample_fmt=s16"});
    if (!player->open()) {
        AddLogFmt(LK_ERROR, "Menu page \"%s\" cannot be played", page.name());
        return false;
    }
    // The page's colours join the domain's palette, which its sub-picture is coded in and
    // its chains show.
    if (const auto& colors = player->palette())
        for (int c = 0; c < colors->color_used(); ++c)
            mux.palette().push(colors->Getcolor(c));
    TMMEncoder encoder;
    FPages.SetMainVideoStream(AddMenuPageStreams(encoder, *player, mux));
    auto cells = std::make_shared<TChapter_collection>();
    AddMenuPageCells(*cells, page);
    encoder.set_chapters(cells);
    encoder.set_source(player);
    encoder.set_file_name(mux.vob_name());
    encoder.set_output_format(av_guess_format("dvd", nullptr, nullptr));
    encoder.set_muxer(std::make_shared<TDVDTitlesetMuxer>(mux, &page.buttons));
    // The encoder forgets a cancel asked before it starts: it is passed on once it has.
    encoder.OnEncodingStart = [this](TMMEncoder& running) {
        if (FCancel_Requested) running.user_cancel();
    };
    // Nothing points at the encoder or its stream once it is gone, also when it throws.
    struct TReleaseEncoder {
        TMenuEncodingRun& run;
        ~TReleaseEncoder() {
            run.SetPageEncoder(nullptr);
            run.FPages.SetMainVideoStream(nullptr);
        }
    } release{*this};
    SetPageEncoder(&encoder);
    const EEncodeResult result = encoder.encode();
    if (result != ENCRES_SUCCESS && result != ENCRES_USERCANCEL)
        AddLogFmt(LK_ERROR, "Menu page \"%s\" cannot be encoded: %s", page.name(),
                  EncodeResultText(result));
    return result == ENCRES_SUCCESS;
}

// A menu VOB missing pages its tables point at would not play: the domain is left without
// pages or picture, which the folder builder gives the ready-made menu.
void TMenuEncodingRun::AbandonMenuDomain() {
    TDVDMux4_titleset& mux = *FPages.mux();
    TMenu_Scenes no_pages;
    mux.SetMenu_pages(no_pages);
    mux.video_sector_count = 0;
    std::error_code ignored;
    std::filesystem::remove(mux.vob_name(), ignored);
}

void TMenuEncodingRun::SetPageEncoder(TMMEncoder* encoder) {
    const std::lock_guard lock(FEncoderLock);
    FPageEncoder = encoder;
}

void TMenuEncodingRun::Cancel() {
    FCancel_Requested = true;
    const std::lock_guard lock(FEncoderLock);
    if (FPageEncoder) FPageEncoder->user_cancel();
}

} // namespace pelvor
