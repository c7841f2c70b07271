/*
 * Checks the tab-separated lines of the list files without a project or any file on disk.
 * ParseListLine takes a text apart into source, folder, name and stream index, and BuildListLine
 * puts these together again; the tests hold the two against each other. IsListSafeText tells
 * beforehand whether a text can stand in such a line.
 */
#include "app/list_line.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace list_line_test {

struct ParseCase {
    const char* Line;
    TListLineKind Kind;
    const char* Source;
    const char* Folder;
    const char* Name;
    std::int32_t StreamIndex;
};

TEST(ListLineTest, ParsesEveryFormTheWriterAndOtherProgramsProduce) {
    // A second field without a backslash is a name, as in "/m/a.txt\tb.txt". A bad stream index
    // still leaves source and folder filled in, with the index at -1. Blanks around "|" and the
    // number are dropped.
    const ParseCase cases[] = {
        {"", TListLineKind::NotFileLine, "", "", "", -1},
        {"   ", TListLineKind::NotFileLine, "", "", "", -1},
        {";type=0", TListLineKind::NotFileLine, "", "", "", -1},
        {"/m/a.txt", TListLineKind::FileLine, "/m/a.txt", "", "", -1},
        {"/m/a.txt\t\\", TListLineKind::FileLine, "/m/a.txt", "\\", "", -1},
        {"/m/a.txt\t\\\tb.txt", TListLineKind::FileLine, "/m/a.txt", "\\", "b.txt", -1},
        {"/m/a.txt\tb.txt", TListLineKind::FileLine, "/m/a.txt", "", "b.txt", -1},
        {"/m/s.mka\t\\X\\|2", TListLineKind::FileLine, "/m/s.mka", "\\X\\", "", 2},
        {"/m/s.mka\t\\X\\ | 3 ", TListLineKind::FileLine, "/m/s.mka", "\\X\\", "", 3},
        {"/m/s.mka\t\\X\\|two", TListLineKind::BadStreamIndex, "/m/s.mka", "\\X\\", "", -1},
        {"/m/s.mka\t\\X\\|", TListLineKind::BadStreamIndex, "/m/s.mka", "\\X\\", "", -1},
        // A file of an image lands where it lies in the image unless its line moves it.
        {"iso</i/x.iso>\\D\\f.txt", TListLineKind::FileLine, "iso</i/x.iso>\\D\\f.txt", "\\D\\",
         "f.txt", -1},
        {"iso</i/x.iso>\\D\\f.txt\t\\E\\\tg.txt", TListLineKind::FileLine,
         "iso</i/x.iso>\\D\\f.txt", "\\E\\", "g.txt", -1},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // A new object for each case keeps values of the line before from passing for parsed ones.
        TListLine line;
        EXPECT_EQ(ParseListLine(c.Line, line), c.Kind);
        EXPECT_EQ(line.Source, c.Source);
        EXPECT_EQ(line.Folder, c.Folder);
        EXPECT_EQ(line.Name, c.Name);
        EXPECT_EQ(line.StreamIndex, c.StreamIndex);
    }
}

TEST(ListLineTest, BuiltLinesReadBackUnchanged) {
    const TListLine lines[] = {
        {"/m/a.txt", "\\", "", -1},
        {"/m/a.txt", "\\", "b.txt", -1},
        {"/m/s.mka", "\\X\\", "", 2},
        {"/m/s.mka", "\\X\\Y\\", "t.mka", 1},
    };
    EXPECT_EQ(BuildListLine(lines[0]), "/m/a.txt\t\\");
    EXPECT_EQ(BuildListLine(lines[1]), "/m/a.txt\t\\\tb.txt");
    EXPECT_EQ(BuildListLine(lines[2]), "/m/s.mka\t\\X\\|2");
    // Reading back catches an error that fixed texts alone would miss: a form that the builder
    // writes but the parser takes apart differently.
    for (const TListLine& line : lines) {
        TListLine back;
        ASSERT_EQ(ParseListLine(BuildListLine(line), back), TListLineKind::FileLine);
        EXPECT_EQ(back.Source, line.Source);
        EXPECT_EQ(back.Folder, line.Folder);
        EXPECT_EQ(back.Name, line.Name);
        EXPECT_EQ(back.StreamIndex, line.StreamIndex);
    }
}

TEST(ListLineTest, RefusesTextsALineCannotCarry) {
    // Every valid form, U+FFFD itself and the last code point among them.
    for (const char* text :
         {"", "/m/Café ünd.txt", "日本語", "😀", "\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF"})
        EXPECT_TRUE(IsListSafeText(text)) << text;
    // The first four hold a separator of the format: "|", tab or a line break. The others are not
    // valid UTF-8, among them an overlong form, a surrogate, a value above U+10FFFF, a sequence
    // cut short and a lone continuation byte.
    for (const char* text :
         {"a|b", "a\tb", "a\rb", "a\nb", "bad\xC3(utf8", "\xFF", "\xC0\xAF", "\xED\xA0\x80",
          "\xF4\x90\x80\x80", "\xF0\x9F\x98", "\x80", "\xF8\x88\x80\x80\x80"})
        EXPECT_FALSE(IsListSafeText(text)) << text;
}

} // namespace list_line_test
} // namespace pelvor
