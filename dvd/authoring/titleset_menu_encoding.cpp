#include "dvd/authoring/titleset_menu_encoding.h"

#include <filesystem>
#include <string>
#include <vector>

#include "dvd/authoring/input_titleset.h"
#include "dvd/authoring/menu_encoding_run.h"
#include "dvd/menu/menu_page_builder.h"
#include "dvd/mux/vob_mux_titleset.h"
#include "foundation/log.h"
#include "media/conversion/video_converter.h"

namespace pelvor {

bool EncodeTitlesetMenus(const Tinput_titleset& titleset, const TDVDMux4_titleset& title_mux,
                         TDVDMux4_titleset& menu_mux, TChapter_collection& chapters,
                         TVideoConverter* converter) {
    const Tinput_titlesets* project = titleset.Title_sets();
    if (!project || project->menu_template().pages.Count() == 0) return true;
    const Tmenu_Template& menu_template = project->menu_template();
    menu_mux.SetPal(title_mux.Pal());
    menu_mux.SetDisplay_mode(title_mux.display_mode());
    menu_mux.SetResolution_code(title_mux.resolution_code());
    std::error_code ignored;
    std::filesystem::remove(menu_mux.vob_name(), ignored);

    TV4Menu_Encoder pages;
    pages.Setmux(&menu_mux);
    pages.SetRemove_unused_entries(true);
    pages.TypeSettings().Assign(menu_template.TypeSettings);
    std::vector<std::string> audio_bullets, subtitle_bullets;
    titleset.fill_DVDMenu_customizations(nullptr, chapters, audio_bullets, subtitle_bullets);
    pages.BuildTransition(menu_template);
    pages.BuildChapterMenu(menu_template, titleset.snaps(), chapters);
    pages.BuildAudioSttMenu(menu_template, titleset.snaps(), &audio_bullets, &subtitle_bullets,
                            true);
    pages.BuildRootMenu(menu_template, titleset.snaps(), false);

    TMenuEncodingRun run(pages);
    const TVideoConverter::TCancelRoute cancel(converter, [&run] { run.Cancel(); });
    if (run.BuildVOBS()) return true;
    if (run.Cancelled())
        AddLog(LK_WARNING, EncodeResultText(ENCRES_USERCANCEL));
    else
        AddLog(LK_ERROR, "Error while encoding DVD menus");
    return false;
}

} // namespace pelvor
