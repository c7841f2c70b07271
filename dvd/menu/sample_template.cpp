/*
 * Builds a small menu template in code and can save it with its background picture. AddSamplePage
 * makes a page with its colour scheme, background and title, then AddSampleButtons turns rows of a
 * table into blocks and buttons on it. Video system settings come last, in one loop over the
 * finished pages. Saving builds a fresh template, points it at the folder, and writes the picture
 * before the template file.
 */
#include "dvd/menu/sample_template.h"

#include <algorithm>

#include "foundation/log.h"
#include "picture/core/bitmap32.h"

namespace pelvor {
namespace {

// A 16:9 canvas in square pixels: 1024 / 576 = 1.778, the aspect ratio given to each page.
constexpr std::int32_t kSampleCanvasWidth = 1024;
constexpr std::int32_t kSampleCanvasHeight = 576;
// 12 PAL frames and 15 NTSC frames: the GOP lengths of the two systems.
constexpr double kSamplePalGop = 12.0 / 25.0;
// In seconds: 0.5005 here against 0.48 for PAL, as NTSC runs at 30000 / 1001 frames a second.
constexpr double kSampleNtscGop = 15.0 * 1001.0 / 30000.0;

// The background picture beside a saved sample: small, the page scales it to its canvas.
constexpr const char* kSampleBackground = "background.bmp";
// A quarter of the canvas each way, so the picture scales by 4 without distortion.
constexpr std::int32_t kBackgroundWidth = 256;
constexpr std::int32_t kBackgroundHeight = 144;
// A chapter's label under its thumbnail.
constexpr std::int32_t kChapterLabelGap = 2;
// Gap and label must fit between the thumbnail rows: the first row ends at 140 + 135 + 2 + 40 =
// 317, and the second starts at 320.
constexpr std::int32_t kChapterLabelHeight = 40;

// One row of a button table. The box is in canvas pixels; for a chapter it is the thumbnail's, and
// the label goes below it. The text names the block and the button, and is also the label except
// for chapters.
struct TSampleButton {
    EMenuLocation location;
    std::int32_t param;
    std::int32_t left, top, width, height;
    const char* text;
};

// Text styles for boxes: no margins, which are meant for a whole frame's subtitles.
void AddSampleStyle(Tmenu_Template& t, const char* name, double size, EAlignment align) {
    // Graphics find a style by this name, so it must match the SetStyle calls below.
    TTypeSettingEntry& style = t.TypeSettings.Add();
    style.SetName(name);
    style.SetLeftMargin(0);
    style.SetRightMargin(0);
    style.SetVertMargin(0);
    style.SetAlign(align);
    style.Font().Setsize(size);
}

// Top to bottom from deep blue to near black.
TBitmap32 SampleBackground() {
    TBitmap32 picture(kBackgroundWidth, kBackgroundHeight);
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        // k runs from 144 in the top row to 1 in the bottom one. Blue thus goes from 24 + 96 = 120
        // down to 24, as the integer division gives 0 for the last row.
        const std::uint32_t k = std::uint32_t(kBackgroundHeight - y);
        const TBGRA colour{static_cast<std::uint8_t>(24 + 96 * k / kBackgroundHeight),
                           static_cast<std::uint8_t>(12 + 36 * k / kBackgroundHeight),
                           static_cast<std::uint8_t>(8 + 16 * k / kBackgroundHeight), 255};
        std::fill_n(picture.ScanLine(y), picture.Width(), colour.Color32());
    }
    return picture;
}

// The three durations are in seconds and are still unrounded here; BuildSampleMenuTemplate fits
// them to whole GOPs later.
TMenu_Scene& AddSamplePage(Tmenu_Template& t, EMenuStyle style, const char* name, double intro,
                           double main, double outro) {
    TMenu_Scene& page = t.pages.Add();
    page.Setname(name);
    page.Setstyle(style);
    // The index counts pages of the same style from 0, and the sample has one page of each style.
    page.Setkind_index(0);
    page.SetWidth(kSampleCanvasWidth);
    page.SetHeight(kSampleCanvasHeight);
    page.Setaspect_ratio(16.0 / 9.0);
    page.Setintro_duration(intro);
    page.Setmain_duration(main);
    page.Setoutro_duration(outro);

    // TBGRA takes blue first, so the selection is gold and the action colour, 0, 0, 255, is red.
    TColor_Scheme& scheme = page.buttons.color_schemes.Add();
    scheme.SetName("highlight");
    scheme.SetColor(TColor_Scheme::SelectionPattern, TBGRA{0, 215, 255, 255}); // gold
    scheme.SetColor(TColor_Scheme::SelectionEmphasis1, TBGRA{0, 0, 0, 255});
    scheme.SetColor(TColor_Scheme::ActionPattern, TBGRA{0, 0, 255, 255});

    TMenu_Block& background = page.blocks.Add();
    background.Setname("background");
    background.SetBounds(0, 0, kSampleCanvasWidth, kSampleCanvasHeight);
    TMenu_Graphic& picture = background.Gfx.Add();
    picture.Setgfx_type(GT_BITMAP);
    picture.SetLocation(ML_PAGE_BACKGROUND);
    // A bare file name, relative to the template folder where SaveSampleMenuTemplate writes the
    // picture.
    picture.Setvalue(kSampleBackground);
    picture.SetBounds(0, 0, kSampleCanvasWidth, kSampleCanvasHeight);
    TMenu_Graphic& title = background.Gfx.Add();
    title.Setgfx_type(GT_TEXT);
    title.SetLocation(ML_PAGE_TITLE);
    title.Setvalue(name);
    title.SetStyle("title");
    // Centred on the canvas: 112 + 800 = 912, which leaves 112 on the right as well.
    title.SetBounds(112, 40, 800, 60);
    // The fade lasts the whole intro, from 0 to the length passed in.
    background.Anim.BuildFade(MNUP_INTRO, 0, intro, true);
    return page;
}

// Each row makes a block with the visible graphics and a button with the highlight, tied by the
// same location, param and align group. A page may be filled by several calls, as the chapter page
// is.
void AddSampleButtons(TMenu_Scene& page, std::initializer_list<TSampleButton> buttons,
                      std::int32_t align_group = -1) {
    for (const TSampleButton& b : buttons) {
        TMenu_Block& block = page.blocks.Add();
        block.Setname(b.text);
        block.Setparam(b.param);
        block.Setalign_group(align_group);
        std::int32_t label_top = b.top, label_height = b.height;
        if (b.location == ML_PLAY_CHAPTER) {
            // The thumbnail takes the title's picture, the label under it the highlight.
            TMenu_Graphic& thumbnail = block.Gfx.Add();
            thumbnail.Setgfx_type(GT_VIDEO);
            thumbnail.SetLocation(b.location);
            thumbnail.Setparam(b.param);
            thumbnail.SetBounds(b.left, b.top, b.width, b.height);
            // Moves the label under the thumbnail: for a box at top 140 and 135 high, the label
            // starts at 277.
            label_top = b.top + b.height + kChapterLabelGap;
            label_height = kChapterLabelHeight;
        }
        TMenu_Graphic& label = block.Gfx.Add();
        label.Setgfx_type(GT_TEXT);
        label.SetLocation(b.location);
        label.Setparam(b.param);
        // Chapter labels count across the pages a series makes of this one.
        label.Setvalue(b.location == ML_PLAY_CHAPTER ? "Chapter <c>" : b.text);
        label.SetStyle("button");
        label.SetBounds(b.left, label_top, b.width, label_height);
        // Needs the bounds of all the block's graphics, so it follows them. Chapter 1 gets a block
        // of 240 x 177: 135 for the thumbnail, 2 for the gap and 40 for the label.
        block.SetBoundsToGraphicsUnion();

        TMenu_Button& button = page.buttons.Add();
        button.Setname(b.text);
        button.Setlocation(b.location);
        button.Setparam(b.param);
        button.Setvalue("masks\\TEXT");
        // The button covers the label only, so a chapter's thumbnail stays outside the highlight.
        button.SetBounds(b.left, label_top, b.width, label_height);
        button.Setalign_group(align_group);
    }
    // Runs after the loop because links join buttons that already exist. A second call on the same
    // page links again with the added buttons included.
    page.buttons.Auto_Build_Links(true);
    // New buttons go to the end, so a later call picks the same default. The count guards First()
    // on a page without buttons.
    if (page.buttons.Count()) page.buttons.First()->SetDefault(true);
}

} // namespace

std::unique_ptr<Tmenu_Template> BuildSampleMenuTemplate(bool ntsc) {
    auto t = std::make_unique<Tmenu_Template>();
    t->Path = "sample";
    t->file_name = "sample/sample.ini";
    TLocalized_name& english = t->localized_names.Add();
    english.locale_name = "English";
    english.locale = 1033;
    english.template_name = "Sample";
    TLocalized_name& neutral = t->localized_names.Add();
    neutral.template_name = "Sample";
    AddSampleStyle(*t, "title", 48, MIDDLE_CENTER);
    AddSampleStyle(*t, "button", 30, MIDDLE_CENTER);

    TMenu_Scene& root = AddSamplePage(*t, MNUS_ROOT, "Main menu", 1.0, 10.0, 1.0);
    AddSampleButtons(root, {
                               {ML_PLAY_ALL, 0, 112, 460, 240, 60, "Play"},
                               {ML_GO_CHAPTER_MENU, 0, 392, 460, 240, 60, "Chapters"},
                               {ML_GO_SETTINGS_MENU, 0, 672, 460, 240, 60, "Settings"},
                           });

    TMenu_Scene& chapters = AddSamplePage(*t, MNUS_CHAPTER, "Chapters", 0.5, 8.0, 0.5);
    // The first group of the page, hence the align group 0 passed with the thumbnails below.
    // Previous and Next keep the default of -1.
    TAlign_Group& grid = chapters.aligns.Add();
    grid.SetName("thumbnails");
    grid.SetAlign(ALIGN_SPACE_EQUALLY);
    grid.SetModulo(6);
    AddSampleButtons(chapters,
                     {
                         {ML_PLAY_CHAPTER, 0, 112, 140, 240, 135, "Chapter 1"},
                         {ML_PLAY_CHAPTER, 1, 392, 140, 240, 135, "Chapter 2"},
                         {ML_PLAY_CHAPTER, 2, 672, 140, 240, 135, "Chapter 3"},
                         {ML_PLAY_CHAPTER, 3, 112, 320, 240, 135, "Chapter 4"},
                         {ML_PLAY_CHAPTER, 4, 392, 320, 240, 135, "Chapter 5"},
                         {ML_PLAY_CHAPTER, 5, 672, 320, 240, 135, "Chapter 6"},
                     },
                     0);
    // A title of more chapters gets more pages: these lead from one to the next, and go where
    // there is no page to go to.
    AddSampleButtons(chapters, {
                                   {ML_PREV, 0, 112, 505, 200, 50, "Previous"},
                                   {ML_NEXT, 0, 712, 505, 200, 50, "Next"},
                               });

    TMenu_Scene& settings = AddSamplePage(*t, MNUS_SETTINGS, "Settings", 0.5, 6.0, 0.5);
    // Params count from 0 while the texts count from 1: "Audio 2" has param 1.
    AddSampleButtons(settings, {
                                   {ML_SET_AUD, 0, 112, 160, 360, 50, "Audio 1"},
                                   {ML_SET_AUD, 1, 112, 230, 360, 50, "Audio 2"},
                                   {ML_SET_STT, 0, 552, 160, 360, 50, "Subtitle 1"},
                                   {ML_RESET_STT, 0, 552, 230, 360, 50, "No subtitle"},
                                   {ML_BACK, 0, 112, 460, 240, 60, "Back"},
                               });

    // With NTSC the 10 second main part of the root page becomes 20 GOPs, 20 * 0.5005 = 10.01
    // seconds.
    const double gop = ntsc ? kSampleNtscGop : kSamplePalGop;
    // A page added after this loop would miss its render sizes and rounded durations.
    for (int i = 0; i < static_cast<int>(t->pages.Count()); ++i) {
        TMenu_Scene& page = *t->pages.Page(i);
        page.Setrender_width(720);
        page.Setrender_height(ntsc ? 480 : 576);
        page.Setstt_render_width(720);
        page.Setstt_render_height(ntsc ? 480 : 576);
        page.adjust_duration(gop);
    }
    return t;
}

bool SaveSampleMenuTemplate(const std::filesystem::path& folder, bool ntsc) {
    auto t = BuildSampleMenuTemplate(ntsc);
    // The path ends in a separator, as in a folder prefix.
    t->Path = folder.string() + "/";
    t->file_name = (folder / "sample.ini").string();
    const std::filesystem::path background = folder / kSampleBackground;
    // The picture goes first, so when it fails no template file is written that names it.
    if (!SampleBackground().SaveToFile(background)) {
        AddLogFmt(LK_ERROR, "The background picture %s cannot be written", background.string());
        return false;
    }
    return t->SaveToFile();
}

} // namespace pelvor
