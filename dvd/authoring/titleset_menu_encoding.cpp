/*
 * Turns the project's menu template into pages for one title set and encodes them into its menu
 * domain. EncodeTitlesetMenus sets the order: the domain is prepared and tied to the pages, the
 * pages are built, and only then does the run encode them. PrepareMenuPages and RunMenuEncoding
 * also serve the disc's title menu, which brings its own pages and run.
 */
#include "dvd/authoring/titleset_menu_encoding.h"

#include <filesystem>
#include <string>
#include <vector>

#include "dvd/authoring/input_titleset.h"
#include "dvd/authoring/menu_encoding_run.h"
#include "dvd/authoring/vmg_menu_encoding.h"
#include "dvd/menu/menu_page_builder.h"
#include "dvd/mux/vob_mux_titleset.h"
#include "foundation/log.h"
#include "media/conversion/video_converter.h"

namespace pelvor {

void BuildTitlesetMenuPages(const Tinput_titleset& titleset, TChapter_collection& chapters,
                            TV4Menu_Encoder& pages) {
    // The title set must belong to a project; EncodeTitlesetMenus checks this before it calls
    // here.
    const Tmenu_Template& menu_template = titleset.Title_sets()->menu_template();
    std::vector<std::string> audio_bullets, subtitle_bullets;
    // Null asks for no title entry, but the chapters passed in are changed: they become active,
    // and empty ones get a source.
    titleset.fill_DVDMenu_customizations(nullptr, chapters, audio_bullets, subtitle_bullets);
    pages.BuildTransition(menu_template);
    pages.BuildChapterMenu(menu_template, titleset.snaps(), chapters);
    pages.BuildAudioSttMenu(menu_template, titleset.snaps(), &audio_bullets, &subtitle_bullets,
                            true);
    // A button back to the title menu only where the disc is to have one.
    pages.BuildRootMenu(menu_template, titleset.snaps(), !TemplateHasTitleMenu(menu_template));
}

bool EncodeTitlesetMenus(const Tinput_titleset& titleset, const TDVDMux4_titleset& title_mux,
                         TDVDMux4_titleset& menu_mux, TChapter_collection& chapters,
                         TVideoConverter* converter, bool* failed) {
    const Tinput_titlesets* project = titleset.Title_sets();
    if (!project || project->menu_template().pages.Count() == 0) return true;
    TV4Menu_Encoder pages;
    PrepareMenuPages(pages, project->menu_template(), title_mux, menu_mux);
    BuildTitlesetMenuPages(titleset, chapters, pages);

    TMenuEncodingRun run(pages);
    // Declared after the run so that it is destroyed first: its callback holds a reference to the
    // run and must not outlive it.
    const TVideoConverter::TCancelRoute cancel(converter, [&run] { run.Cancel(); });
    if (RunMenuEncoding(run)) return true;
    // Tells a cancel from a failure, as only the cancel may stop the job; a failure sets the flag
    // and still returns true.
    if (run.Cancelled()) return false;
    if (failed) *failed = true;
    return true;
}

EDVDDisplayMode MenuDisplayMode(const Tmenu_Template& menu_template, EDVDDisplayMode title_mode) {
    // Half-way between 4:3 and 16:9: DVD-sized canvases (720 x 576, 720 x 480) count as 4:3.
    constexpr double kWideCanvasAspect = (4.0 / 3.0 + 16.0 / 9.0) / 2;
    const TMenu_Scene* page =
        menu_template.pages.Count() > 0 ? menu_template.pages.Page(0) : nullptr;
    // The limit is about 1.556: a page of 1024 x 576 (1.778) is wide, one of 720 x 480 (1.5) is
    // not. The height check keeps the division off zero.
    const bool wide_canvas =
        page && page->Height() > 0 && double(page->Width()) / page->Height() > kWideCanvasAspect;
    // Only narrow titles are changed; any other mode passes through, even with narrow pages.
    return wide_canvas && title_mode == DVDDM_NARROW ? DVDDM_WIDE_AUTO_LETTERBOXED : title_mode;
}

void PrepareMenuPages(TV4Menu_Encoder& pages, const Tmenu_Template& menu_template,
                      const TDVDMux4_titleset& title_mux, TDVDMux4_titleset& menu_mux) {
    menu_mux.SetPal(title_mux.Pal());
    menu_mux.SetDisplay_mode(MenuDisplayMode(menu_template, title_mux.display_mode()));
    menu_mux.SetResolution_code(title_mux.resolution_code());
    std::error_code ignored;
    // The error is ignored because a missing file is the normal case on a first run.
    std::filesystem::remove(menu_mux.vob_name(), ignored);
    pages.Setmux(&menu_mux);
    pages.SetRemove_unused_entries(true);
    pages.TypeSettings().Assign(menu_template.TypeSettings);
}

bool RunMenuEncoding(TMenuEncodingRun& run) {
    if (run.BuildVOBS()) return true;
    if (run.Cancelled())
        AddLog(LK_WARNING, EncodeResultText(ENCRES_USERCANCEL));
    else
        AddLog(LK_ERROR, "Error while encoding DVD menus");
    return false;
}

} // namespace pelvor
