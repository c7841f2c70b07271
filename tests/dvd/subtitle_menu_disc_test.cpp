// A disc authored by pelvor-dvdtool author --menu from a short template and a 2 s title with a
// SubRip subtitle: spuunmux draws its subtitles, in the title chain's colour table, as the
// subtitle settings say (white text, black outline), and mpv plays the disc, subtitles and
// menus, without an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <pugixml.hpp>

#include "dvd/ifo/ifo.h"
#include "foundation/format.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/disc_checks.h"
#include "tests/dvd/dvdsub_peer.h"
#include "tests/dvd/menu_template_example.h"

namespace pelvor::test {
namespace subtitle_menu_disc_test {

#ifdef PELVOR_DVDTOOL
namespace fs = std::filesystem;

// The disc as `root`/disc, a grey title with one subtitle from 0.3 s to 1.7 s.
const fs::path& DiscRoot() {
    static const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "subtitle_menu_disc_v1";
    MakeOnceUnderLock(root, [](const fs::path& f) {
        fs::create_directories(f / "disc");
        SaveShortSampleTemplate(f);
        RunPeerOrThrow("ffmpeg -nostdin -y -v error -f lavfi -i "
                       "color=c=gray:duration=2:rate=25:size=720x576 -f lavfi -i sine=duration=2 "
                       "-ac 2 -target pal-dvd " +
                       Quote(f / "title.mpg"));
        std::ofstream(f / "title.srt") << "1\n00:00:00,300 --> 00:00:01,700\nSUBTITLE TEXT\n\n";
        const Result authored = RunPeer(std::string(PELVOR_DVDTOOL) + " author --menu " +
                                        Quote(f / "menus.ini") + " " + Quote(f / "disc") + " " +
                                        Quote(f / "title.mpg") + "," + Quote(f / "title.srt"));
        if (authored.Status != 0) throw std::runtime_error("author: " + authored.Output);
        RunPeerOrThrow("touch " + Quote(f / "complete"));
    });
    return root;
}

fs::path Disc() {
    return DiscRoot() / "disc";
}

// spuunmux's palette: a "RRGGBB" line per entry of the title chain's colour table.
std::string TitleChainPaletteLines() {
    TIfo ours;
    ours.LoadFromFile(Disc() / "VIDEO_TS" / "VTS_01_0.IFO");
    EXPECT_TRUE(ours.GoodIFO());
    const TPGC_Table& chain = *ours.VTS_PGCI_Table().GetVTS_PGC(0);
    std::string lines;
    for (int entry = 0; entry < 16; ++entry) {
        const std::uint32_t rgb = chain.GetCLUTAsRGB(entry); // R + 256 G + 65536 B
        lines += Format("%.2x%.2x%.2x\n", rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16);
    }
    return lines;
}

// Every pixel spuunmux shows of the subtitle, in the chain's colours, is white or black, and
// there are both: the text and its outline.
TEST(SubtitleMenuDisc, SubtitlesShowWhiteTextWithABlackOutlineInTheChainsColours) {
    ScratchFolder out;
    std::ofstream(out / "palette.rgb") << TitleChainPaletteLines();
    const Result extracted =
        RunPeer("cd " + Quote(out.path()) + " && spuunmux -F PAL -p palette.rgb -o sub " +
                Quote(Disc() / "VIDEO_TS" / "VTS_01_1.VOB"));
    ASSERT_EQ(extracted.Status, 0) << extracted.Output;
    pugi::xml_document units;
    ASSERT_TRUE(units.load_file((out / "sub.xml").c_str()));
    int subtitles = 0;
    for (const pugi::xml_node& unit : units.child("subpictures").child("stream").children("spu")) {
        const std::string image = unit.attribute("image").value();
        if (image.empty()) continue;
        ++subtitles;
        const PeerPicture picture = LoadPeerPicture((out / image).string());
        ASSERT_TRUE(picture.error.empty()) << picture.error;
        std::size_t white = 0, black = 0, other = 0;
        for (const std::uint32_t pixel : picture.pixels) {
            if (pixel >> 24 == 0) continue;
            if (ColorDistance(pixel, 0xFFFFFF) < ColorDistance(0xE0E0E0, 0xFFFFFF))
                ++white;
            else if (ColorDistance(pixel, 0) < ColorDistance(0x202020, 0))
                ++black;
            else
                ++other;
        }
        EXPECT_GT(white, 0u) << image;
        EXPECT_GT(black, 0u) << image;
        EXPECT_EQ(other, 0u) << image;
    }
    EXPECT_EQ(subtitles, 1) << extracted.Output;
}

TEST(SubtitleMenuDisc, MpvPlaysTheTitleAndTheMenusWithoutAnError) {
    // The 2 s title, then the menu it returns to, for a few passes.
    testing::ExpectMpvPlaysWithoutError({Disc()}, 200);
}
#endif

} // namespace subtitle_menu_disc_test
} // namespace pelvor::test
