/*
 * Provides a small menu template in memory together with the rows of path, name and value that
 * describe the same content, so a test can compare either form with the other. The builder and the
 * row table repeat the same values by hand and must be changed together. Further helpers turn
 * property differences into text, draw a coloured mask with FFmpeg, and store a shortened copy of
 * the sample template in a folder.
 */
#include "tests/dvd/menu_template_example.h"

#include <stdexcept>

#include "dvd/menu/sample_template.h"
#include "foundation/published_props_compare.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {

// The folder is joined to the file names as it stands, so it must end with a separator. The caller
// owns the result.
std::unique_ptr<Tmenu_Template> BuildExampleTemplate(const std::string& folder) {
    auto t = std::make_unique<Tmenu_Template>();
    t->Path = folder;
    t->file_name = folder + "simple.ini";
    TLocalized_name& name = t->localized_names.Add();
    name.template_name = "Simple";
    name.Description = "One page";
    name.locale = 1033;
    name.locale_name = "English";
    // The full path is set here, but the matching row holds only "thumb.png", without the folder.
    // The button's play.png is treated the same way.
    name.Thumbnail = folder + "thumb.png";
    t->TypeSettings.Add().SetName("Title");

    TMenu_Scene& page = t->pages.Add();
    page.Setname("Main");
    page.Setstyle(MNUS_ROOT);
    page.Setkind_index(0);
    page.SetWidth(720);
    page.SetHeight(576);
    // The row for this value reads 1.33333333333333, which is 4/3 written with 15 significant
    // digits.
    page.Setaspect_ratio(4.0 / 3.0);
    page.Setmain_duration(10);

    TMenu_Block& block = page.blocks.Add();
    block.Setname("Title");
    TMenu_Graphic& title = block.Gfx.Add();
    title.Setvalue("Main menu");
    title.SetLocation(ML_PAGE_TITLE);
    title.SetHeight(60);
    title.SetWidth(520);
    title.SetStyle("Title");
    // Only the time stamp and alpha are set on this step. Its left, top, height and width appear
    // in the rows as 2147483647, the largest 32-bit signed integer.
    block.Anim.Add().SetTimeStamp(1);
    block.Anim.Items(0)->Setalpha(255);
    block.SetBounds(100, 40, 520, 60);

    TMenu_Button& button = page.buttons.Add();
    button.Setvalue(folder + "play.png");
    button.SetBounds(300, 400, 120, 40);
    button.Setlocation(ML_PLAY_ALL);
    button.Setnavh_index(1);
    button.Setnavv_index(1);
    page.buttons.color_schemes.Add().SetName("Default");
    return t;
}

// A list's Count row follows the rows of its items, and an empty list, such as audios, has a Count
// of 0 only. Nested lists can come before their owner's remaining properties: the block's Left and
// Top stand after its Gfx and Anim rows.
const std::vector<IniRow>& ExampleTemplateRows() {
    // Built on the first call and then shared, so callers may hold the reference for the rest of
    // the run.
    static const std::vector<IniRow> rows = {
        {"CXT\\localized_names\\Item0", "template_name", "Simple"},
        {"CXT\\localized_names\\Item0", "Description", "One page"},
        {"CXT\\localized_names\\Item0", "locale", "1033"},
        {"CXT\\localized_names\\Item0", "locale_name", "English"},
        {"CXT\\localized_names\\Item0", "Thumbnail", "thumb.png"},
        {"CXT\\localized_names", "Count", "1"},
        {"CXT\\TypeSettings\\Item0", "Name", "Title"},
        {"CXT\\TypeSettings", "Count", "1"},
        {"CXT\\pages\\Item0", "name", "Main"},
        {"CXT\\pages\\Item0", "style", "MNUS_ROOT"},
        {"CXT\\pages\\Item0", "kind_index", "0"},
        {"CXT\\pages\\Item0\\audios", "Count", "0"},
        {"CXT\\pages\\Item0\\blocks\\Item0", "name", "Title"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Gfx\\Item0", "value", "Main menu"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Gfx\\Item0", "Location", "ML_PAGE_TITLE"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Gfx\\Item0", "Height", "60"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Gfx\\Item0", "Width", "520"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Gfx\\Item0", "Style", "Title"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Gfx", "Count", "1"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Anim\\Item0", "TimeStamp", "1"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Anim\\Item0", "alpha", "255"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Anim\\Item0", "left", "2147483647"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Anim\\Item0", "top", "2147483647"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Anim\\Item0", "height", "2147483647"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Anim\\Item0", "width", "2147483647"},
        {"CXT\\pages\\Item0\\blocks\\Item0\\Anim", "Count", "1"},
        {"CXT\\pages\\Item0\\blocks\\Item0", "Left", "100"},
        {"CXT\\pages\\Item0\\blocks\\Item0", "Top", "40"},
        {"CXT\\pages\\Item0\\blocks\\Item0", "Width", "520"},
        {"CXT\\pages\\Item0\\blocks\\Item0", "Height", "60"},
        {"CXT\\pages\\Item0\\blocks", "Count", "1"},
        {"CXT\\pages\\Item0\\buttons\\Item0", "value", "play.png"},
        {"CXT\\pages\\Item0\\buttons\\Item0", "Left", "300"},
        {"CXT\\pages\\Item0\\buttons\\Item0", "Top", "400"},
        {"CXT\\pages\\Item0\\buttons\\Item0", "Width", "120"},
        {"CXT\\pages\\Item0\\buttons\\Item0", "Height", "40"},
        {"CXT\\pages\\Item0\\buttons\\Item0", "location", "ML_PLAY_ALL"},
        {"CXT\\pages\\Item0\\buttons\\Item0", "navh_index", "1"},
        {"CXT\\pages\\Item0\\buttons\\Item0", "navv_index", "1"},
        {"CXT\\pages\\Item0\\buttons", "Count", "1"},
        {"CXT\\pages\\Item0\\buttons\\color_schemes\\Item0", "Name", "Default"},
        {"CXT\\pages\\Item0\\buttons\\color_schemes", "Count", "1"},
        {"CXT\\pages\\Item0\\aligns", "Count", "0"},
        {"CXT\\pages\\Item0", "Width", "720"},
        {"CXT\\pages\\Item0", "Height", "576"},
        {"CXT\\pages\\Item0", "aspect_ratio", "1.33333333333333"},
        {"CXT\\pages\\Item0", "main_duration", "10"},
        {"CXT\\pages", "Count", "1"},
        {"CXT", "First", "FALSE"},
    };
    return rows;
}

// An empty result means that no difference was listed, so a test can compare it with "" and have
// the differences printed on failure. Each entry is followed by "; ", the last one included.
std::string PublishedDifferences(const TPersistent& a, const TPersistent& b) {
    TPropDifferences list;
    DiffPublishedProps(&a, &b, list, false);
    std::string text;
    for (const TPropDifference& d : list)
        text += d.text + "; ";
    return text;
}

// The boxes are 40 pixels wide and fill the 120 x 40 picture from left to right: white from 0, red
// from 40, blue from 80. The -y option lets an existing file be replaced; with -nostdin alone
// FFmpeg would stop there.
void DrawFourColourMask(const std::filesystem::path& file) {
    RunPeerOrThrow("ffmpeg -nostdin -y -v error -f lavfi -i color=c=black:s=120x40 -vf "
                   "\"drawbox=x=0:y=0:w=40:h=40:c=white:t=fill,drawbox=x=40:y=0:w=40:h=40:c=red:"
                   "t=fill,drawbox=x=80:y=0:w=40:h=40:c=blue:t=fill\" -frames:v 1 " +
                   Quote(file));
}

// Leaves its result on disk only, as the template object is gone on return. A failed save is
// thrown as a runtime_error, so callers have no status to check.
void SaveShortSampleTemplate(const std::filesystem::path& folder,
                             const std::function<void(TMenu_Scene&)>& adjust) {
    if (!SaveSampleMenuTemplate(folder, false))
        throw std::runtime_error("cannot save the sample's background");
    auto t = BuildSampleMenuTemplate(false);
    // Path is used as a prefix, hence the added slash.
    t->Path = folder.string() + "/";
    t->file_name = (folder / "menus.ini").string();
    for (int p = 0; p < static_cast<int>(t->pages.Count()); ++p) {
        TMenu_Scene& page = *t->pages.Page(p);
        // With no intro or outro, each page lasts 0.48 s.
        page.Setintro_duration(0);
        page.Setmain_duration(0.48);
        page.Setoutro_duration(0);
        // Runs after the durations are set, so a caller can override them. An empty function is
        // allowed and skipped, since calling it would throw.
        if (adjust) adjust(page);
    }
    if (!t->SaveToFile()) throw std::runtime_error("cannot save the menu template");
}

} // namespace pelvor::test
