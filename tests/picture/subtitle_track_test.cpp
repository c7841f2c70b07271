// Subtitle tracks: plain-text events (against ffmpeg's SRT to ASS conversion), dialogue
// lines, styles from text styles and overrides as libass reads them, and the code-point
// fallback of the text scanner.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "picture/text/ass_track.h"
#include "picture/text/font_fallback_text.h"
#include "tests/common/scratch_folder.h"
#include "tests/picture/font_catalogue_fixtures.h"

namespace pelvor {
namespace subtitle_track_test {

// Feeds text, headers and style options to Tass_track and reads back what it stored, both in its
// own event and style records and in the ASS_Track that libass receives from track(). Plain
// entries go through prepare_srt and process_text, script lines through process_extradata and
// process_data, and styles through map_typesetting and apply_overrides; the preparing call comes
// first because it sets up the styles and formats the later ones rely on. The scanner that wraps
// missing characters in font tags is tested apart, with a made-up lookup in place of real fonts.
class SubtitleTrackTest : public ::testing::Test {
protected:
    void SetUp() override { test::TextTestEnvironment(); }
    Tass_lib& lib = test::GlobalAssLibOfTestFonts();
};

TEST_F(SubtitleTrackTest, PlainTextEvents) {
    // A \r\n or \n\r pair counts as one break, and so does a lone \r or \n. Breaks at the end are
    // dropped, but a text made of breaks alone keeps one. A non-zero alignment is written in front
    // as an \an tag, and an empty text still makes an event.
    const struct {
        const char* text;
        int alignment;
        std::string expected;
    } cases[] = {
        {"first\r\nsecond\n\n", 8, "{\\an8}first\\Nsecond"},
        {"\n\r\r\n", 0, "\\N"}, // two breaks, the last removed
        {"\r\n", 0, "\\N"},
        {"a\rb\n\rc", 0, "a\\Nb\\Nc"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Tass_track track(lib);
        track.prepare_srt(0);
        // Set before the text arrives, as the tag becomes part of the stored event.
        track.alignment = c.alignment;
        track.process_text(c.text, 1000, 500);
        ASSERT_EQ(track.events().size(), 1u);
        EXPECT_EQ(track.events()[0].Text, c.expected);
        EXPECT_EQ(track.events()[0].Start, 1000);
        EXPECT_EQ(track.events()[0].Duration, 500);
    }
    Tass_track track(lib);
    // With code page 1252 the byte E9 must be stored as the UTF-8 pair C3 A9.
    track.prepare_srt(1252);
    const std::string long_text(300, 'x');
    track.process_text(long_text + "\xE9", 0, 10); // Latin-1 e acute
    track.process_text(long_text + "\xE9", 0, 10);
    // Only the duration differs from the entries before, which is enough to make it a new event;
    // so two of the three remain.
    track.process_text(long_text + "\xE9", 0, 11);
    ASSERT_EQ(track.events().size(), 2u) << "a repeated entry is stored once";
    EXPECT_EQ(track.events()[0].Text, long_text + "\xC3\xA9");
}

// The entries of an SRT file, as a demultiplexer hands them over.
struct SrtEntry {
    // Both in milliseconds.
    long long start = 0, duration = 0;
    std::string text;
};

std::vector<SrtEntry> ParseSrt(const std::string& srt) {
    std::vector<SrtEntry> entries;
    std::istringstream in(srt);
    std::string line;
    // Groups 1 to 4 hold the start as hours, minutes, seconds and milliseconds, groups 5 to 8 the
    // end.
    static const std::regex times(R"((\d+):(\d+):(\d+),(\d+) --> (\d+):(\d+):(\d+),(\d+))");
    while (std::getline(in, line)) {
        std::smatch m;
        // Entry numbers and stray blank lines do not match and are skipped; an entry begins at its
        // time line.
        if (!std::regex_match(line, m, times)) continue;
        // The argument k is the first of four groups. For 00:00:05,250 this gives ((0 * 60 + 0) *
        // 60 + 5) * 1000 + 250 = 5250.
        const auto ms = [&](int k) {
            return ((std::stoll(m[k]) * 60 + std::stoll(m[k + 1])) * 60 + std::stoll(m[k + 2])) *
                       1000 +
                   std::stoll(m[k + 3]);
        };
        SrtEntry entry{ms(1), ms(5) - ms(1), ""};
        // The text ends at a blank line or at the end of the input. Its last line keeps a newline
        // too, which process_text removes as a trailing break.
        while (std::getline(in, line) && !line.empty())
            entry.text += line + "\n";
        entries.push_back(entry);
    }
    return entries;
}

TEST_F(SubtitleTrackTest, SrtEventsMatchFfmpegConversion) {
    test::ScratchFolder scratch;
    // Entries 2 and 3 are identical in time and text, to exercise the rule that a repeated entry
    // is stored once. Entry 4 has commas in its text, which must survive the splitting below.
    const std::string srt =
        "1\n00:00:01,000 --> 00:00:02,500\nOne line\n\n"
        "2\n00:00:03,000 --> 00:00:04,000\nTwo\nlines here\n\n"
        "3\n00:00:03,000 --> 00:00:04,000\nTwo\nlines here\n\n"
        "4\n00:00:05,250 --> 00:00:06,000\nThree, with commas, and \xC3\xA9\n\n";
    std::ofstream(scratch.path() / "x.srt") << srt;
    test::RunTextPeer("ffmpeg -v error -y -i " + test::Quote(scratch.path() / "x.srt") + " " +
                      test::Quote(scratch.path() / "x.ass"));
    std::ifstream converted(scratch.path() / "x.ass");
    std::vector<std::string> expected;
    for (std::string line; std::getline(converted, line);) {
        if (line.rfind("Dialogue:", 0) != 0) continue;
        std::size_t at = 0;
        // Text is the tenth field, so it starts after the ninth comma; later commas belong to the
        // text.
        for (int commas = 0; commas < 9; ++commas)
            at = line.find(',', at) + 1;
        std::string text = line.substr(at);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // The converted file may carry the repeated entry twice while the track keeps one, so
        // repeats are dropped before comparing.
        if (std::find(expected.begin(), expected.end(), text) == expected.end())
            expected.push_back(text);
    }
    Tass_track track(lib);
    track.prepare_srt(0);
    for (const SrtEntry& entry : ParseSrt(srt))
        track.process_text(entry.text, entry.start, entry.duration);
    std::vector<std::string> ours;
    for (const TAssEventRecord& event : track.events())
        ours.push_back(event.Text);
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(track.events().back().Start, 5250) << "times keep their milliseconds";
}

TEST_F(SubtitleTrackTest, PreparedTracksAndTheirStyles) {
    Tass_track track(lib);
    std::vector<std::string> lines;
    // A track that has not been prepared has no styles and adds no lines.
    EXPECT_EQ(track.get_styles(lines, 0), 0);
    EXPECT_TRUE(lines.empty());
    track.prepare_srt(0);
    ASSERT_EQ(track.nb_styles(), 1);
    const TAssStyleRecord style = *track.find_style("Default");
    EXPECT_EQ(style.FontName, "Tahoma");
    // The size is the script width divided by 25: 1024 / 25 = 40.96.
    EXPECT_DOUBLE_EQ(style.FontSize, 40.96);
    Tass_track larger(lib);
    // Has to be set before prepare_srt, which works out the size. The value 2 enlarges it by 1.3:
    // 40.96 * 1.3 = 53.248.
    larger.subtitle_autoscale = 2;
    larger.prepare_srt(0);
    EXPECT_DOUBLE_EQ(larger.find_style("Default")->FontSize, 53.248);

    EXPECT_EQ(track.get_styles(lines, -1), 1);
    // Seven lines of script settings come first, then the style's name in brackets at index 7 and
    // its fields after it.
    EXPECT_EQ(lines[0], "PlayResX=1024");
    EXPECT_EQ(lines[2], "Timer=100");
    EXPECT_EQ(lines[7], "[Default]");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PrimaryColour=&H00FFFFFF"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "BackColour=&H80808080"), lines.end());
}

TEST_F(SubtitleTrackTest, DialogueLinesInTheHeadersFormat) {
    Tass_track track(lib);
    track.process_extradata("[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 480\n\n"
                            "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour\n"
                            "Style: Main,DejaVu Sans,30,&H000000FF\n\n[Events]\n"
                            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                            "Effect, Text\n");
    ASSERT_EQ(track.nb_styles(), 1);
    // Script colours run transparency, blue, green, red, while the record holds red in the top
    // byte and transparency in the lowest, so &H000000FF becomes 0xFF000000.
    EXPECT_EQ(track.find_style("Main")->PrimaryColour, 0xFF000000u);
    track.process_data("Dialogue: 1,0:00:01.50,0:00:03.00,Main,,0,0,0,,Hello, world");
    // The repeat, the comment line, the line cut off after its start time and the empty line must
    // each leave the events as they are.
    track.process_data("Dialogue: 1,0:00:01.50,0:00:03.00,Main,,0,0,0,,Hello, world");
    track.process_data("Comment: 0,0:00:01.50,0:00:03.00,Main,,0,0,0,,not an event");
    track.process_data("Dialogue: 0,0:00:01.50");
    track.process_data("");
    ASSERT_EQ(track.events().size(), 1u);
    const TAssEventRecord event = track.events()[0];
    EXPECT_EQ(event.Text, "Hello, world");
    EXPECT_EQ(event.Start, 1500);
    // The record holds a duration, not an end: 3.00 s minus 1.50 s is 1500 ms.
    EXPECT_EQ(event.Duration, 1500);
    EXPECT_EQ(event.Layer, 1);
    // The event must also have reached the libass track, not just the track's own list.
    const ASS_Track* fed = track.track();
    ASSERT_EQ(fed->n_events, 1);
    EXPECT_STREQ(fed->events[0].Text, "Hello, world");
    EXPECT_EQ(fed->events[0].Start, 1500);
    EXPECT_EQ(fed->PlayResX, 640);
}

TEST_F(SubtitleTrackTest, ScriptsWithoutResolutionOrCodePageKeepTheirText) {
    Tass_track track(lib);
    // Encoding 1 is a font character set, not a code page; the text is UTF-8 already.
    track.process_extradata("[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, "
                            "Fontname, Encoding\nStyle: Main,DejaVu Sans,1\n\n[Events]\nFormat: "
                            "Layer, Start, End, Style, Text\n");
    // The fields follow this header's shorter Format line, so the text is the fifth one here.
    track.process_data("Dialogue: 0,0:00:00.00,0:00:01.00,Main,caf\xC3\xA9");
    ASSERT_EQ(track.events().size(), 1u);
    EXPECT_EQ(track.events()[0].Text, "caf\xC3\xA9");
    Tass_track bare(lib);
    bare.add_default_style();
    EXPECT_DOUBLE_EQ(bare.find_style("Default")->FontSize, 384 / 25.0)
        << "the width libass assumes, never a size of 0";
}

TEST_F(SubtitleTrackTest, TextStylesAndOverridesReachLibass) {
    Tass_track track(lib);
    track.prepare_menu();
    TTypeSettingEntry entry;
    entry.SetName("Menu");
    entry.AssStyleName = "Menu";
    entry.SetAlign(TOP_LEFT);
    entry.SetTextColor(TBGRA{0, 0, 255, 255});
    entry.SetShadowOffset(5);
    entry.SetShadowRadius(1.5);
    track.map_typesetting(entry);
    const TAssStyleRecord mapped = *track.find_style("Menu");
    // These are the older alignment numbers that libass uses inside: 1 to 3 for left, centre and
    // right, plus 4 for top or 8 for middle. Top left is 1 + 4 = 5, and middle right further down
    // is 3 + 8 = 11.
    EXPECT_EQ(mapped.Alignment, 5);
    EXPECT_EQ(mapped.PrimaryColour, 0xFF000000u);
    EXPECT_EQ(mapped.Shadow, 5.0) << "the shadow distance is the offset";

    // Options written by a style come back from libass's own style record.
    TTypeSettingEntry options;
    options.AssStyleName = "Menu";
    options.Font().Setname("DejaVu Serif");
    options.Font().Setsize(44);
    options.SetOutlineSize(6);
    options.SetAlign(MIDDLE_RIGHT);
    // Alpha turns into transparency on the way: 255 - 128 = 127, the 7F at the end of the expected
    // 0x00FF007F.
    options.SetOutlineColor(TBGRA{0, 255, 0, 128});
    TOptionLines lines;
    options.ToOptions(lines);
    track.apply_overrides(lines);
    const ASS_Track* fed = track.track();
    const ASS_Style* style = nullptr;
    // The loop runs on after a match, so the last style of that name is the one checked.
    for (int i = 0; i < fed->n_styles; ++i)
        if (std::string_view(fed->styles[i].Name) == "Menu") style = &fed->styles[i];
    ASSERT_NE(style, nullptr);
    EXPECT_STREQ(style->FontName, "DejaVu Serif");
    EXPECT_EQ(style->FontSize, 44);
    EXPECT_EQ(style->Outline, 6);
    EXPECT_EQ(style->Alignment, 11);
    EXPECT_EQ(style->OutlineColour, 0x00FF007Fu);
    // Another track never sees them.
    Tass_track other(lib);
    other.prepare_menu();
    other.map_typesetting(entry);
    const ASS_Track* clean = other.track();
    EXPECT_STRNE(clean->styles[clean->n_styles - 1].FontName, "DejaVu Serif");
}

TEST(SubtitleFallbackTextTest, RunsTheFamilyLacksAreWrapped) {
    // "Serif" lacks Greek; "Greek" has it; drawings and override blocks pass unchanged.
    const TFallbackFamily fallback = [](const std::string& family,
                                        char32_t code) -> std::optional<std::string> {
        // An empty answer means no change of font. It is also given for the family Other, which is
        // why that case below stays unwrapped.
        if (family == "Serif" && code >= 0x370 && code < 0x400) return "Greek";
        return std::nullopt;
    };
    // A run opens at the first character the family lacks and closes before the next letter the
    // family has, so the space after the Greek letters stays inside it. It also closes before an
    // override block and opens again after it. A brace without its partner is ordinary text, and
    // bytes that are not valid UTF-8 are passed through.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"abc", "abc"},
        {"a\xCE\xB1\xCE\xB2 b", "a{\\fnGreek}\xCE\xB1\xCE\xB2 {\\fnSerif}b"},
        {"\xCE\xB1{\\i1}\xCE\xB2", "{\\fnGreek}\xCE\xB1{\\fnSerif}{\\i1}{\\fnGreek}\xCE\xB2"},
        {"{\\fnOther}\xCE\xB1", "{\\fnOther}\xCE\xB1"},
        {"{\\p1}m 0 0 l \xCE\xB1{\\p0}", "{\\p1}m 0 0 l \xCE\xB1{\\p0}"},
        {"\\N\xCE\xB1", "\\N{\\fnGreek}\xCE\xB1"},
        {"{unclosed \xCE\xB1", "{unclosed {\\fnGreek}\xCE\xB1"},
        {"\xFF\xCE", "\xFF\xCE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> used;
        EXPECT_EQ(WrapFallbackRuns(c.text, "Serif", fallback,
                                   [&](const std::string& f) { used.push_back(f); }),
                  c.expected);
    }
}

} // namespace subtitle_track_test
} // namespace pelvor
