// Text styles: defaults and names in a list, the checked setters, option lines both ways,
// rescaling to another render resolution, and persistence through the declared properties.
#include <gtest/gtest.h>

#include "foundation/persistent_text.h"
#include "picture/text/text_style.h"
#include "tests/picture/font_catalogue_fixtures.h"

namespace pelvor {
namespace text_style_test {

// SetUp runs before each test body, so the text environment is in place before any list or style
// is constructed there.
class TextStyleTest : public ::testing::Test {
protected:
    void SetUp() override { test::TextTestEnvironment(); }
};

// Names are handed out by Add() and must not clash with a name already in the list, whether that
// name was generated or set by hand.
TEST_F(TextStyleTest, DefaultNamesAreFreeInTheirList) {
    TTypeSettingList list(TSU_VIDEO);
    EXPECT_EQ(list.Add().Name(), "zel default");
    TTypeSettingEntry& taken = list.Add();
    EXPECT_EQ(taken.Name(), "zel default style #2");
    EXPECT_FALSE(taken.Bitmap32Renderer()) << "menu text lists draw with libass";
    // Takes the name a third style would otherwise get, so the next Add() has to skip #3 and
    // settle on #4.
    taken.SetName("zel default style #3");
    EXPECT_EQ(list.Add().Name(), "zel default style #4");
    int index = 0;
    // Entries 1 and 2 now differ only in case, while entry 0 keeps its generated name.
    list.GetSettings(1)->SetName("twin");
    list.GetSettings(2)->SetName("Twin");
    list.casesensitive = false;
    // With case ignored, "TWIN" matches both entry 1 and entry 2, and the later one is reported.
    EXPECT_TRUE(list.FindSettingIndex("TWIN", index));
    EXPECT_EQ(index, 2) << "the last style of a name wins";
    list.casesensitive = true;
    // A failed search overwrites the index with -1 instead of leaving the 2 from the search
    // before.
    EXPECT_FALSE(list.FindSettingIndex("TWIN", index));
    EXPECT_EQ(index, -1);
}

TEST_F(TextStyleTest, SettersCheckTheirValues) {
    TTypeSettingList list(TSU_SUBTITLE);
    EXPECT_EQ(list.GetDefaultSetting()->Name(), "zel default") << "an empty list gets a style";
    // Entry 0 exists only because GetDefaultSetting() above added one to the empty list.
    TTypeSettingEntry& style = *list.GetSettings(0);
    EXPECT_TRUE(style.Bitmap32Renderer());
    // The cast pushes in a number that must not be stored as it stands; the style has to read
    // BOTTOM_CENTER afterwards.
    style.SetAlign(static_cast<EAlignment>(12));
    EXPECT_EQ(style.Align(), BOTTOM_CENTER);
    // Opacity is kept as an alpha byte: 50 % of 255 is 127.5, stored as 128, which reads back as
    // 128 / 255 = 50.196 %. A percentage therefore need not return exactly as it was set.
    style.SetTextOpacityPercent(50);
    EXPECT_EQ(style.TextColor().A, 128);
    EXPECT_NEAR(style.TextOpacityPercent(), 50.2, 0.01);
    style.SetTextOpacityPercent(100);
    EXPECT_EQ(style.TextColor().A, 255);
    style.Setass_align(7);
    EXPECT_EQ(style.Align(), TOP_LEFT);
    // 0 is no valid position, so the 7 set just before has to stay.
    style.Setass_align(0);
    EXPECT_EQ(style.ass_align(), 7);
    style.SetWrapStyle(static_cast<E_Wrap_Style>(4));
    EXPECT_EQ(style.WrapStyle(), WS_SMART_EVEN);

    // The setters above may have marked the list already; without clearing the flag first, the
    // check after the font change would prove nothing.
    list.ClearModifiedFlag();
    style.Font().Setsize(40);
    EXPECT_TRUE(list.Modified()) << "a font change marks the list";
    list.ClearModifiedFlag();
    EXPECT_FALSE(list.Modified());
}

// Writes a fully set style to option lines and reads them into a fresh one. Related properties get
// different values, such as margins 11, 12 and 13, so that two swapped keys would show.
TEST_F(TextStyleTest, OptionLinesRoundTrip) {
    TTypeSettingEntry style;
    style.AssStyleName = "Sub";
    style.Font().Setname("DejaVu Serif");
    // 30.5 lies midway between two whole sizes, so the 30.0 expected after reading tells rounding
    // to even from rounding up, which would give 31.
    style.Font().Setsize(30.5);
    style.Font().Setstyle({fsItalic, fsStrikeOut});
    style.SetTextColor(TBGRA{10, 20, 30, 200});
    style.SetOutlineColor(TBGRA{1, 2, 3, 255});
    style.SetShadowColor(TBGRA{4, 5, 6, 7});
    // Alpha 0 is fully transparent, yet the colour bytes must survive too, as the whole 32-bit
    // value is compared later.
    style.SetBackGroundColor(TBGRA{8, 9, 10, 0});
    style.SetOutlineSize(3);
    style.SetOpaqueBox(true);
    style.SetAlign(MIDDLE_RIGHT);
    style.SetShadowOffset(4);
    style.SetCharSpacing(1.5); // read back as a number, not truncated to an integer
    style.SetAngle(-12);
    style.SetWrapStyle(WS_NO_WORDWRAP);
    style.SetLeftMargin(11);
    style.SetRightMargin(12);
    style.SetVertMargin(13);
    style.SetRenderResX(1920);
    style.SetRenderResY(1080);
    // Code page 1256 is Arabic; the right-to-left order expected after reading follows from it, as
    // nothing here sets that order directly.
    style.SetCodePage(1256);
    TOptionLines lines{"[Sub]"};
    style.ToOptions(lines);
    // The number follows the older SSA scheme, 1 to 3 for the column plus 4 for the top row or 8
    // for the middle row, so middle right is 3 + 8 = 11. It is not the keypad numbering that
    // ass_align() uses.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Sub.Alignment=11"), lines.end());
    style.ToOptions(lines);
    // The list began with one line, so ToOptions accounts for 23; appending them again on the
    // second call would give 47.
    EXPECT_EQ(lines.size(), 24u) << "a second write replaces its lines";

    TTypeSettingEntry read;
    read.FromOptions(lines);
    EXPECT_EQ(read.AssStyleName, "Sub");
    EXPECT_EQ(read.Font().name(), "DejaVu Serif");
    EXPECT_EQ(read.Font().size(), 30.0) << "sizes read back rounded, halves to even";
    EXPECT_EQ(read.Font().style(), (TFontStyles{fsItalic, fsStrikeOut}));
    EXPECT_EQ(read.TextColor().Color32(), style.TextColor().Color32());
    EXPECT_EQ(read.OutlineColor().Color32(), style.OutlineColor().Color32());
    EXPECT_EQ(read.ShadowColor().Color32(), style.ShadowColor().Color32());
    EXPECT_EQ(read.BackGroundColor().Color32(), style.BackGroundColor().Color32());
    EXPECT_EQ(read.OutlineSize(), 3);
    EXPECT_TRUE(read.OpaqueBox());
    EXPECT_EQ(read.Align(), MIDDLE_RIGHT);
    EXPECT_EQ(read.ShadowOffset(), 4);
    EXPECT_EQ(read.CharSpacing(), 1.5);
    EXPECT_EQ(read.Angle(), -12);
    EXPECT_EQ(read.WrapStyle(), WS_NO_WORDWRAP);
    EXPECT_EQ(read.LeftMargin(), 11);
    EXPECT_EQ(read.RightMargin(), 12);
    EXPECT_EQ(read.VertMargin(), 13);
    EXPECT_EQ(read.RenderResX(), 1920);
    EXPECT_EQ(read.RenderResY(), 1080);
    EXPECT_EQ(read.CodePage(), 1256);
    EXPECT_TRUE(read.RTLReadingOrder());
}

TEST_F(TextStyleTest, BadOptionValuesFallBack) {
    // Malformed numbers fall back to a default or to their readable start ("12,5" gives 12), an
    // unreadable colour becomes opaque black, and a shadow too large for its range is held at
    // 65535.
    const struct {
        const char* line;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*check)(TTypeSettingEntry&);
    } cases[] = {
        {"Alignment=4", [](TTypeSettingEntry& s) { EXPECT_EQ(s.Align(), BOTTOM_CENTER); }},
        {"Alignment=x", [](TTypeSettingEntry& s) { EXPECT_EQ(s.Align(), BOTTOM_CENTER); }},
        {"Bold=-1", [](TTypeSettingEntry& s) { EXPECT_FALSE(s.Font().style().Contains(fsBold)); }},
        {"FontSize=12,5", [](TTypeSettingEntry& s) { EXPECT_EQ(s.Font().size(), 12.0); }},
        {"FontSize=big", [](TTypeSettingEntry& s) { EXPECT_EQ(s.Font().size(), 20.0); }},
        {"MarginL=wide",
         [](TTypeSettingEntry& s) {
             EXPECT_EQ(s.LeftMargin(), 20);
             // No MarginV line is given, yet the 5 set beforehand is gone: a key that is absent
             // resets its property just as an unreadable one does.
             EXPECT_EQ(s.VertMargin(), 20);
         }},
        {"PrimaryColour=zz",
         [](TTypeSettingEntry& s) { EXPECT_EQ(s.TextColor().Color32(), 0xFF000000u); }},
        {"Shadow=99999999999", [](TTypeSettingEntry& s) { EXPECT_EQ(s.ShadowOffset(), 65535); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TTypeSettingEntry style;
        // 5 differs from the fallback of 20, which makes a reset visible.
        style.SetLeftMargin(5);
        style.SetVertMargin(5);
        // A line without "=" must be skipped without spoiling the lines after it, and keys are
        // accepted without a style name in front.
        style.FromOptions({"no header", "MarginR=7", c.line});
        c.check(style);
    }
}

TEST_F(TextStyleTest, RescalingKeepsTheTextShape) {
    TTypeSettingEntry style;
    // Both factors are 2: the height goes from 576 to 1152, and the width doubles as well, as
    // GetReScaledX(10) giving 20 shows. Font size, margins, shadow and outline all follow.
    style.ScaleRenderResolution(1440, 1152);
    EXPECT_EQ(style.Font().size(), 72.0);
    EXPECT_EQ(style.LeftMargin(), 150);
    EXPECT_EQ(style.RightMargin(), 150);
    EXPECT_EQ(style.VertMargin(), 124);
    EXPECT_EQ(style.ShadowOffset(), 4);
    EXPECT_EQ(style.OutlineSize(), 2);
    // The size carries the height factor; both scales stay, so the text is twice as large,
    // not four times.
    EXPECT_EQ(style.ScaleX(), 100);
    EXPECT_EQ(style.ScaleY(), 100);
    EXPECT_EQ(style.GetReScaledX(10), 20);

    TTypeSettingEntry wide;
    // A height of 0 leaves the vertical resolution alone. The font size follows the height only,
    // so the width factor of 2 has to go into ScaleX: 100 * 2 / 1 = 200, against 100 * 2 / 2 = 100
    // above.
    wide.ScaleRenderResolution(1440, 0);
    EXPECT_EQ(wide.ScaleX(), 200) << "only the width changed: glyphs widen";
    EXPECT_EQ(wide.RenderResY(), 576);
    EXPECT_EQ(wide.GetReScaledY(10), 10);
    EXPECT_EQ(wide.Font().size(), 36.0);
}

TEST_F(TextStyleTest, PersistsThroughDeclaredProperties) {
    TTypeSettingList list(TSU_VIDEO);
    TTypeSettingEntry& style = list.Add();
    style.SetName("Menu");
    style.Font().Setname("DejaVu Sans");
    style.Font().Setfile_name("/fonts/x.ttf");
    style.SetShadowColor(TBGRA{1, 2, 3, 4});
    style.SetCharSpacing(2.25);
    // The second style keeps its generated name and becomes the default, so the default is not
    // simply the first entry. `style` is still read after this Add(), so entries must stay where
    // they are when the list grows.
    list.Add().SetDefault_style(true);
    const std::string text = PersistentToText(list);
    // Created with another usage than the written list, so that TSU_VIDEO afterwards can only come
    // from the text.
    TTypeSettingList read(TSU_SUBTITLE);
    ASSERT_TRUE(TextToPersistent(read, text)) << text;
    ASSERT_EQ(read.Count(), 2u);
    EXPECT_EQ(read.Usage, TSU_VIDEO);
    EXPECT_EQ(read.GetSettings(0)->Name(), "Menu");
    EXPECT_EQ(read.GetSettings(0)->Font().file_name(), "/fonts/x.ttf");
    EXPECT_EQ(read.GetSettings(0)->ShadowColor().Color32(), style.ShadowColor().Color32());
    EXPECT_EQ(read.GetSettings(0)->CharSpacing(), 2.25);
    EXPECT_EQ(read.default_style_name(), read.GetSettings(1)->Name());
    std::vector<std::string> files;
    // Only the first style was given a font file, hence a count of 1.
    EXPECT_EQ(read.Build_File_List(&files), 1);
}

} // namespace text_style_test
} // namespace pelvor
