// What a title set gives the menu page builder: its look in the title menu, the chapters,
// title entries and stream labels the pages show, and the text fit of its customisations.
#include "dvd/authoring/input_titleset.h"

namespace pelvor {

// Sets the title set's entry in the title menu from the template's graphics. It must run before
// fill_DVDMenu_customizations is asked for a title entry, since that copies Ftitle_menu as it
// stands.
void Tinput_titleset::apply_title_template(const Tmenu_Template& tmpl) {
    std::vector<TMenu_Graphic*> texts;
    std::vector<TMenu_Graphic*> videos;
    tmpl.pages.listgraphics(MNUS_TITLE, ML_PLAY_EPISODE, GT_TEXT, texts, false);
    tmpl.pages.listgraphics(MNUS_TITLE, ML_PLAY_EPISODE, GT_VIDEO, videos, false);
    // Title sets beyond the template's entries start over from the first: with two texts, index 2
    // takes text 0 again. A negative index counts as 0 here, as the cast would make it huge, but
    // Setparam below still gets it unchanged.
    const auto index = static_cast<std::size_t>(std::max(Index(), 0));
    if (!texts.empty())
        Ftitle_menu->Cust_Init(*texts[index % texts.size()]);
    else
        Ftitle_menu->Sethave_text(false);
    Ftitle_menu->SetLocation(ML_PLAY_EPISODE);
    Ftitle_menu->Setmenu_style(MNUS_TITLE);
    Ftitle_menu->Setparam(Index());
    if (!videos.empty())
        Ftitle_menu->Cust_Init(*videos[index % videos.size()]);
    else
        Ftitle_menu->Sethave_bg(false);
}

void Tinput_titleset::fill_DVDMenu_customizations(TChapter_collection* aTitles,
                                                  TChapter_collection& aChapters,
                                                  std::vector<std::string>& aAudioThumbs,
                                                  std::vector<std::string>& aSubtitleThumbs) const {
    const Tinput_file* first = FFileSet->GetFiles(0);
    const std::string firstName = first ? first->file_name : std::string();
    for (int i = 0; i < aChapters.count(); ++i) {
        Tchapter& chapter = *aChapters.Chapter(i);
        chapter.SetActive(true);
        // Only a chapter without a value gets the first file and its own start time as the source
        // time; one that has a value keeps both.
        if (chapter.value().empty()) {
            chapter.Setvalue(firstName);
            chapter.Setsrc_start_time(chapter.start_time());
        }
    }
    // Title entries are wanted only for the disc's title menu; a title set's own menus pass null
    // here.
    if (aTitles) {
        Tchapter& title = static_cast<Tchapter&>(aTitles->AddItem());
        title.Assign(*Ftitle_menu);
        title.Setvalue(firstName);
    }
    const auto labels = [](const Tbase_output_streams& streams, std::vector<std::string>& out) {
        out.clear();
        for (int i = 0; i < static_cast<int>(streams.Count()); ++i)
            out.push_back(streams.Streams(i)->thumb_label());
    };
    labels(Foutput->audio(), aAudioThumbs);
    labels(Foutput->subtitle(), aSubtitleThumbs);
}

// Unlike estimate_menu_size, this keeps the duration in the title set as well as returning it.
double Tinput_titleset::estimate_menu_duration(const Tmenu_Template& tmpl) {
    Fmenu_duration =
        tmpl.Estimate_duration(FChapters->count(), static_cast<int>(Foutput->audio().Count()),
                               static_cast<int>(Foutput->subtitle().Count()));
    return Fmenu_duration;
}

// Title entry, chapters and snaps are all fitted with the same styles, so a change of styles calls
// for all three again.
void Tinput_titleset::update_text_fit(TTypeSettingList& TSL) {
    Ftitle_menu->fit(TSL);
    for (int i = 0; i < FChapters->count(); ++i)
        FChapters->Chapter(i)->fit(TSL);
    for (int i = 0; i < static_cast<int>(Fsnaps->Count()); ++i)
        Fsnaps->customizers(i)->fit(TSL);
}

} // namespace pelvor
