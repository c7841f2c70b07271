/*
 * Makes the title menu of the disc from the project's template, with one entry per title set.
 * Encode prepares the pages for the menu domain, gathers the entries, builds the pages and runs
 * the encode, while Cancel reaches the same run, which lives as long as the object.
 */
#include "dvd/authoring/vmg_menu_encoding.h"

#include <string>
#include <vector>

#include "dvd/authoring/input_titleset.h"
#include "dvd/authoring/menu_encoding_run.h"
#include "dvd/authoring/titleset_menu_encoding.h"
#include "dvd/menu/menu_page_builder.h"
#include "dvd/mux/chapter_collection.h"

namespace pelvor {

bool TemplateHasTitleMenu(const Tmenu_Template& menu_template) {
    return menu_template.getLocation_count(ML_PLAY_EPISODE) > 0;
}

// The run is made on the pages, so FPages must stay declared before FRun.
TVmgMenuEncoding::TVmgMenuEncoding()
    : FPages(std::make_unique<TV4Menu_Encoder>()),
      FRun(std::make_unique<TMenuEncodingRun>(*FPages)) {}

// Defined here, where the types behind the two pointers are complete, as their deletion requires.
TVmgMenuEncoding::~TVmgMenuEncoding() = default;

bool TVmgMenuEncoding::Encode(Tinput_titlesets& project, const TDVDMux4_titleset& first_title,
                              TDVDMux4_titleset& vmg_menu) {
    const Tmenu_Template& menu_template = project.menu_template();
    if (!TemplateHasTitleMenu(menu_template)) return true;
    PrepareMenuPages(*FPages, menu_template, first_title, vmg_menu);
    // One title entry per title set, in disc order; the title sets' chapters and streams
    // have no place here.
    TChapter_collection titles;
    for (int t = 0; t < static_cast<int>(project.Count()); ++t) {
        Tinput_titleset& set = *project.GetSegment(t);
        // Must come first, since the next call copies the entry this prepares.
        set.apply_title_template(menu_template);
        TChapter_collection unused_chapters;
        std::vector<std::string> unused_audio, unused_subtitles;
        set.fill_DVDMenu_customizations(&titles, unused_chapters, unused_audio, unused_subtitles);
    }
    FPages->BuildTransition(menu_template);
    // When no title page was built there is nothing to encode, which counts as success.
    if (!FPages->BuildTitleMenu(menu_template, project.snaps(), titles)) return true;
    return RunMenuEncoding(*FRun);
}

void TVmgMenuEncoding::Cancel() {
    FRun->Cancel();
}

} // namespace pelvor
