// The DVD sub-picture palette: collecting colours, the default palette, the loads and saves in
// both forms (the disc's form checked against the palettes dvdauthor writes and lsdvd reads),
// the text form and the subtitle script times read back by libass.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <ass/ass.h>
}

#include "picture/settings/dvd_palette.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/picture/conversion_reference.h"

namespace pelvor {
namespace dvd_palette_test {

std::uint32_t Grey(int level) {
    // The multiplication copies the level into the three low bytes and leaves alpha 0: 0x31 gives
    // 0x00313131. A level above 255 would carry into the next byte.
    return std::uint32_t(level) * 0x010101u;
}

// A palette holding the 16 greys 0x10, 0x20, ... 0xF0 and 0x08.
TDVDSub_Palette FullGreyPalette() {
    TDVDSub_Palette palette;
    for (int i = 1; i <= 15; ++i)
        palette.push(Grey(i * 16));
    // Pushed last, so it takes index 15; the grey i * 16 sits at index i - 1, which the expected
    // indices of the next test rely on.
    palette.push(Grey(8));
    return palette;
}

TEST(DvdPalette, PushAddsUntilFullThenMapsToNearest) {
    TDVDSub_Palette palette = FullGreyPalette();
    EXPECT_EQ(palette.color_used(), 16);
    EXPECT_EQ(palette.push(Grey(0x31)), 2);  // nearest: 0x30
    // The distances are 4 to 0x08 and 12 to 0x10, so the last entry wins over the first.
    EXPECT_EQ(palette.push(Grey(0x04)), 15); // 0x08 is nearer than 0x10
    EXPECT_EQ(palette.color_used(), 16);
    // Alpha plays no part: an entry's colour with another alpha is that entry.
    EXPECT_EQ(palette.push(0xFF000000u | Grey(0x50)), 4);
    EXPECT_EQ(palette.getcolor_index(0x80000000u | Grey(0x50)), 4);
    // 0x51 is one step from entry 4 and still gives -1: getcolor_index wants the same colour,
    // where push on a full palette settles for the nearest.
    EXPECT_EQ(palette.getcolor_index(Grey(0x51)), -1);
}

TEST(DvdPalette, PushOrdersAndFormsAgree) {
    TDVDSub_Palette palette;
    EXPECT_EQ(palette.push(0x00112233u), 0);
    EXPECT_EQ(palette.push(TBGRA::FromColor32(0x00445566u)), 1);
    // The palette still has room here, so getting index 0 back shows that push looks for an equal
    // colour before it adds one.
    EXPECT_EQ(palette.push(TRGBA{0x11, 0x22, 0x33, 0}), 0); // R 0x11, G 0x22, B 0x33 again
    EXPECT_EQ(palette.Getcolor(1).Color32(), 0x00445566u);
}

TEST(DvdPalette, NearestOnEmptyPaletteIsZeroAndTiesTakeTheFirst) {
    TDVDSub_Palette palette;
    // An empty palette gives 0 as well, so the result alone does not prove that entry 0 is in use.
    EXPECT_EQ(palette.getnearest_color_index(0x00FFFFFFu), 0);
    palette.push(Grey(0x10));
    palette.push(Grey(0x30));
    // 0x20 is 0x10 away from both entries; the lower index is kept.
    EXPECT_EQ(palette.getnearest_color_index(Grey(0x20)), 0);
}

TEST(DvdPalette, ColorLimitNeverExceedsTheTable) {
    TDVDSub_Palette palette;
    palette.set_color_limit(40);
    EXPECT_EQ(palette.color_limit(), 16);
    // The greys run 0, 6, ... 234, all different: the first 16 fill the table and the other 24
    // must map to entries already there.
    for (int i = 0; i < 40; ++i)
        EXPECT_LT(palette.push(Grey(i * 6)), 16) << i;
    EXPECT_EQ(palette.color_used(), 16);

    TDVDSub_Palette small;
    small.set_color_limit(2);
    small.push(Grey(0));
    small.push(Grey(0xF0));
    // The limit of 2 makes the palette full early: 0xE0 is not added but maps to 0xF0 at index 1.
    EXPECT_EQ(small.push(Grey(0xE0)), 1);
    EXPECT_EQ(small.color_used(), 2);
}

TEST(DvdPalette, SetcolorAndGetcolorStayInsideTheTable) {
    TDVDSub_Palette palette;
    palette.push(Grey(1));
    palette.Setcolor(0, TBGRA::FromColor32(Grey(2)));
    palette.Setcolor(1, TBGRA::FromColor32(Grey(3))); // not in use: ignored
    palette.Setcolor(-1, TBGRA::FromColor32(Grey(3)));
    EXPECT_EQ(palette.Getcolor(0).Color32(), Grey(2));
    // An index past the used entries or outside the table reads as 0, the same value as a stored
    // black with alpha 0.
    EXPECT_EQ(palette.Getcolor(1).Color32(), 0u);
    EXPECT_EQ(palette.Getcolor(16).Color32(), 0u);
    EXPECT_EQ(palette.Getcolor(-1).Color32(), 0u);
}

TEST(DvdPalette, DefaultAndStuffDefault) {
    TDVDSub_Palette palette;
    // On an empty palette the filling starts at entry 0, so the result must equal the whole
    // default table.
    palette.Stuff_default();
    TDVDPaletteTable table;
    palette.save_BGRA(table);
    EXPECT_EQ(table, TDVDSub_Palette::DefaultPalette());
    EXPECT_EQ(palette.color_used(), 16);
    EXPECT_EQ(table[9].Color32(), 0x00FD8100u);

    // Three colours of their own stay at 0-2; entries 3-15 come from the default table.
    TDVDSub_Palette own;
    for (std::uint32_t color : {0x00010203u, 0x00040506u, 0x00070809u})
        own.push(color);
    own.Stuff_default();
    own.save_BGRA(table);
    EXPECT_EQ(own.color_used(), 16);
    EXPECT_EQ(table[0].Color32(), 0x00010203u);
    EXPECT_EQ(table[2].Color32(), 0x00070809u);
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ(table[i], TDVDSub_Palette::DefaultPalette()[i]) << i;

    // A default colour already present is not added twice.
    TDVDSub_Palette withGrey;
    for (std::uint32_t color : {0x00010203u, 0x00040506u, 0x007F7F7Fu})
        withGrey.push(color);
    withGrey.Stuff_default();
    // Three own colours plus default entries 3-15 would make 16; 7F7F7F is among those 13 and is
    // skipped, which leaves 15.
    EXPECT_EQ(withGrey.color_used(), 15);
    EXPECT_EQ(withGrey.getcolor_index(0x007F7F7Fu), 2);
}

TEST(DvdPalette, LoadBgraCountsDuplicatesOnlyWhenAllowed) {
    TDVDPaletteTable source{};
    for (int i = 0; i < 16; ++i)
        source[i] = TBGRA::FromColor32(Grey(i < 8 ? 0x10 : i * 8));
    TDVDSub_Palette unique;
    // The flags are clear first, then allow duplicates. The block holds 0x10 eight times and then
    // 64, 72, ... 120, so 1 + 8 = 9 colours remain and 64 moves up to index 1.
    EXPECT_EQ(unique.load_BGRA(source, true, false), 9);
    EXPECT_EQ(unique.Getcolor(1).Color32(), Grey(64));
    TDVDSub_Palette all;
    EXPECT_EQ(all.load_BGRA(source, true, true), 16);

    // Without clear, loading starts at the first free entry, from that position of the block.
    TDVDSub_Palette partial;
    partial.push(0x00ABCDEFu);
    // The result is the number of entries in use, not the number added: one own colour plus block
    // entries 1-15. Block entry 0 is passed over, so entry 1 is the default table's own entry 1.
    EXPECT_EQ(partial.load_BGRA(TDVDSub_Palette::DefaultPalette(), false, false), 16);
    EXPECT_EQ(partial.Getcolor(0).Color32(), 0x00ABCDEFu);
    EXPECT_EQ(partial.Getcolor(1).Color32(), 0x00FEFEFEu);
    // A full palette takes nothing more.
    EXPECT_EQ(partial.load_BGRA(source, false, true), 16);
    EXPECT_EQ(partial.Getcolor(0).Color32(), 0x00ABCDEFu);
}

TEST(DvdPalette, AssignCopiesAndLeavesTheSourceIntact) {
    TDVDSub_Palette source;
    source.push(0x00102030u);
    source.push(0x00405060u);
    source.set_color_limit(5);
    TDVDSub_Palette copy;
    // The copy starts with 16 entries so that Assign has to shrink it to 2 and not merely add to
    // it.
    copy.Load_default();
    copy.Assign(source);
    EXPECT_EQ(copy.color_used(), 2);
    EXPECT_EQ(copy.color_limit(), 5);
    EXPECT_EQ(copy.as_string(), source.as_string());
    EXPECT_EQ(source.color_used(), 2);
    EXPECT_EQ(source.Getcolor(1).Color32(), 0x00405060u);
    // Assigning a palette to itself must not empty it before the entries are copied.
    copy.Assign(copy);
    EXPECT_EQ(copy.color_used(), 2);
}

TEST(DvdPalette, TextFormRoundTripsAndCountsItsEntries) {
    TDVDSub_Palette palette;
    palette.Load_default();
    const std::string text = palette.as_string();
    // rfind with position 0 can match only at the start, so this checks the prefix. Each entry is
    // six hex digits in R, G, B order, and 15 commas mean 16 entries.
    EXPECT_EQ(text.rfind("palette: 000000, FEFEFE, 3A3A3A, ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 15);

    TDVDSub_Palette read;
    read.set_as_string(text);
    EXPECT_EQ(read.color_used(), 16);
    EXPECT_EQ(read.as_string(), text);
    // The palette is full, but the colour is present, so push returns its place; 9 is also its
    // index in the default table, so the order survived the round trip.
    EXPECT_EQ(read.push(0x00FD8100u), 9);
}

TEST(DvdPalette, TextFormParsing) {
    // Fifteen numbers, 1 to 15; each row that uses them supplies the sixteenth itself or leaves it
    // out.
    const std::string entries = "000001 000002 000003 000004 000005 000006 000007 000008 "
                                "000009 00000A 00000B 00000C 00000D 00000E 00000F ";
    const struct {
        std::string text;
        std::uint32_t first, last; // entries 0 and 15
    } cases[] = {
        {"palette: " + entries + "abcdef", 1, 0xABCDEF},
        // Before the first ":" nothing is read; comments run to the line end.
        {"pal 12 = x: # 999999 comment\n" + entries + "; c\r\nFFFFFF", 1, 0xFFFFFF},
        {"name=  " + entries + "10", 1, 0x10},
        {entries + std::string(10, '\n'), 1, 0}, // no 16th number
        {"palette: 000001", 0x77, 0},            // too short: the palette stays
        {"palette: zz " + entries + "FF", 0, 0}, // a stray character stops the reading
    };
    for (const auto& c : cases) {
        TDVDSub_Palette palette;
        // The marker tells a palette left alone (entry 0 still 0x77) from one that was replaced by
        // zeros, as in the row with the stray character.
        palette.push(0x77);
        palette.set_as_string(c.text);
        EXPECT_EQ(palette.Getcolor(0).Color32() & 0xFFFFFF, c.first) << c.text;
        EXPECT_EQ(palette.Getcolor(15).Color32() & 0xFFFFFF, c.last) << c.text;
    }
}

// dvdauthor writes a palette given as RGB into the disc's Y, Cr, Cb form; lsdvd prints it.
TEST(DvdPalette, DiscFormAgreesWithDvdauthorAndLsdvd) {
    test::ScratchFolder scratch;
    scratch.Write("p.rgb", "ff0000\n00ff00\n0000ff\nffffff\n000000\n808080\n123456\nabcdef\n"
                           "fedcba\n7f7f00\n00c0c0\nc000c0\n202020\ne0e0e0\n406080\n804020\n");
    const std::string dir = test::Quote(scratch.path());
    // The peers make a fifth of a second of black PAL video, author a title with p.rgb as its
    // palette, then write the disc's table of contents. The && chain lets a failure of any step
    // reach Status.
    const test::Result made = test::RunPeer(
        "cd " + dir +
        " && ffmpeg -v error -f lavfi -i color=black:s=720x576:r=25 -t 0.2 -target pal-dvd -an "
        "v.mpg && VIDEO_FORMAT=PAL dvdauthor -o d -t -p p.rgb v.mpg && VIDEO_FORMAT=PAL "
        "dvdauthor -o d -T");
    ASSERT_EQ(made.Status, 0) << made.Output;
    const test::Result listed = test::RunPeer("lsdvd -P " + test::Quote(scratch / "d"));
    const std::size_t at = listed.Output.find("Palette:");
    ASSERT_NE(at, std::string::npos) << listed.Output;
    // Skips the 8 characters of "Palette:", leaving the hex words for the stream to read.
    std::istringstream words(listed.Output.substr(at + 8));
    TDVDPaletteTable disc{};
    std::vector<std::uint32_t> values;
    for (std::size_t i = 0; i < 16; ++i) {
        std::uint32_t word = 0;
        ASSERT_TRUE(words >> std::hex >> word) << listed.Output;
        values.push_back(word);
        // The word holds Y, Cr, Cb from bits 16, 8 and 0. In the TBGRA fields that puts Y in G, Cr
        // in R and Cb in A, with B zero: 0x00EB8080 becomes G 0xEB, R 0x80, A 0x80.
        disc[i] = {0, std::uint8_t(word >> 16), std::uint8_t(word >> 8), std::uint8_t(word)};
    }

    TDVDSub_Palette palette;
    // Duplicates are allowed so that palette entry i stays disc entry i, which both loops below
    // depend on.
    ASSERT_EQ(palette.load_ZYCrCb(disc, true, true), 16);
    for (std::size_t i = 0; i < 16; ++i) {
        double rgb[3];
        // The reference takes U before V, hence A (Cb) ahead of R (Cr); false selects studio
        // range.
        test::ReferenceYuvToRgb(YUVSTD_SMPTE_170M, false, disc[i].G, disc[i].A, disc[i].R, rgb);
        const TBGRA color = palette.Getcolor(int(i));
        const int got[3] = {color.R, color.G, color.B};
        // Rounded studio samples can convert to slightly below 0 or above 255, which a byte cannot
        // hold, so the reference is clamped before comparing.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], std::clamp(rgb[k], 0.0, 255.0), 2.0) << i << " channel " << k;
    }
    TDVDPaletteTable saved;
    palette.save_ZYCrCb(saved);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(saved[i].B, 0) << i;
        // The values went through 8-bit RGB and back, so rounding may shift each by one step.
        EXPECT_NEAR(saved[i].G, disc[i].G, 1) << i;
        EXPECT_NEAR(saved[i].R, disc[i].R, 1) << i;
        EXPECT_NEAR(saved[i].A, disc[i].A, 1) << i;
    }
}

TEST(DvdPalette, AssTimesAreReadByLibass) {
    // Times are rounded to hundredths before being split into fields, so 59.999 carries into the
    // next minute. 0.125 is exact in binary and thus a true tie, which goes to 12 and not 13.
    const struct {
        double seconds;
        const char* text;
        long long milliseconds;
    } cases[] = {
        {0, "0:00:00.00", 0},
        {3723.456, "1:02:03.46", 3723460},
        {59.999, "0:01:00.00", 60000},
        {0.125, "0:00:00.12", 120}, // halves to even
        {36000.5, "10:00:00.50", 36000500},
    };
    ASS_Library* library = ass_library_init();
    ASSERT_NE(library, nullptr);
    for (const auto& c : cases) {
        const std::string start = SecondsToAssTime(c.seconds);
        EXPECT_EQ(start, c.text);
        // Adding whole seconds keeps the fraction, so start and end round alike and the duration
        // is exactly 2000 ms.
        const std::string end = SecondsToAssTime(c.seconds + 2);
        std::string script = "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, "
                             "End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                             "Dialogue: 0," +
                             start + "," + end + ",Default,,0,0,0,,x\n";
        ASS_Track* track = ass_read_memory(library, script.data(), script.size(), nullptr);
        ASSERT_NE(track, nullptr) << script;
        ASSERT_EQ(track->n_events, 1) << script;
        // libass gives times in milliseconds, so the expected number is that of the rounded text:
        // 1:02:03.46 is 3723460, not 3723456.
        EXPECT_EQ(track->events[0].Start, c.milliseconds) << start;
        EXPECT_EQ(track->events[0].Duration, 2000) << start;
        // Each track is freed before the library it was made from is closed after the loop.
        ass_free_track(track);
    }
    ass_library_done(library);
}

} // namespace dvd_palette_test
} // namespace pelvor
