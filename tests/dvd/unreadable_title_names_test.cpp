// A title the read check sets aside whole (every sector of its VOB zeroed) keeps its place in
// the disc's numbering: the titles after it keep their own names, as a saved project or a
// chapter list made for the whole disc knows them.
#include <gtest/gtest.h>

#include "foundation/format.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/dvd/tone_titles.h"
#include "tests/media/demuxed_packets.h"

namespace pelvor::test {
namespace unreadable_title_names_test {

#ifdef PELVOR_DVDTOOL
// Three 31 s episodes, each in a title set of its own.
const fs::path& ThreeEpisodeDisc() {
    static const fs::path root = MakeMediaOnce("three_episode_sets_v1", [](const fs::path& f) {
        return ToneTitleDiscCommands(f, {{{31, 300}}, {{31, 500}}, {{31, 700}}});
    });
    return root;
}

TEST(UnreadableTitleNames, ATitleUnreadableWholeKeepsItsNameFromTheNext) {
    const ScratchFolder scratch;
    const struct {
        const char* what;
        const char* zeroed_vob; // none: the disc as authored
        std::vector<std::string> listed, not_listed;
    } cases[] = {
        {"whole",
         nullptr,
         {"\"Episode 1\" set 1 ", "\"Episode 2\" set 2 ", "\"Episode 3\" set 3 "},
         {}},
        {"episode 2 unreadable",
         "VTS_02_1.VOB",
         {"\"Episode 1\" set 1 ", "\"Episode 3\" set 3 "},
         {"\"Episode 2\""}},
        {"episode 1 unreadable",
         "VTS_01_1.VOB",
         {"\"Episode 2\" set 2 ", "\"Episode 3\" set 3 "},
         {"\"Episode 1\""}},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path disc = scratch / Format("disc%d", row++);
        fs::copy(ThreeEpisodeDisc() / "disc", disc, fs::copy_options::recursive);
        if (c.zeroed_vob) {
            const fs::path vob = disc / "VIDEO_TS" / c.zeroed_vob;
            WriteFileBytes(vob, FileBytes(fs::file_size(vob), 0));
        }
        const Result classified = RunPeer(std::string(PELVOR_DVDTOOL) + " classify " + Quote(disc));
        EXPECT_EQ(classified.Status, 0) << classified.Output;
        for (const std::string& listed : c.listed)
            EXPECT_NE(classified.Output.find(listed), std::string::npos) << listed << "\n"
                                                                         << classified.Output;
        for (const std::string& absent : c.not_listed)
            EXPECT_EQ(classified.Output.find(absent), std::string::npos) << absent << "\n"
                                                                         << classified.Output;
    }
}
#endif

} // namespace unreadable_title_names_test
} // namespace pelvor::test
