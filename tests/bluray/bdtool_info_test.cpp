// pelvor-bdtool info as a script meets it: the AVCHD trees in 8.3 names, whose index may name
// no playlists, print their playlists and succeed; a tree lacking a clip's file names it.
#ifdef PELVOR_BDTOOL

#include <gtest/gtest.h>

#include "tests/bd_support/bd_tree.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace bdtool_info_test {

namespace fs = std::filesystem;

test::Result RunInfo(const fs::path& path) {
    return test::RunPeer(std::string(PELVOR_BDTOOL) + " info " + test::Quote(path));
}

bool HasLine(const std::string& output, const std::string& prefix) {
    return output.starts_with(prefix) || output.find("\n" + prefix) != std::string::npos;
}

TEST(BdtoolInfo, AnAvchdTreePrintsItsPlaylistAndSucceeds) {
    test::ScratchFolder scratch;
    testing::BdTree tree = testing::OneClipBdTree(0, true);
    const fs::path disc = testing::WriteBdTree(scratch.path(), tree);

    struct Case {
        fs::path path;
        const char* playlist;
    };
    const Case cases[] = {
        {disc, "playlist 00001 duration "},
        {disc / "BDMV/PLAYLIST/00001.MPL", "playlist 00001 duration "},
        // The intro clip the program ships: an index without movie objects.
        {fs::path(PELVOR_BLURAY_DATA_DIR) / "Data", "playlist 99997 duration "},
    };
    for (const Case& c : cases) {
        const test::Result run = RunInfo(c.path);
        EXPECT_EQ(run.Status, 0) << c.path << "\n" << run.Output;
        EXPECT_TRUE(HasLine(run.Output, "kind AVCHD\n")) << run.Output;
        EXPECT_TRUE(HasLine(run.Output, c.playlist)) << run.Output;
        EXPECT_TRUE(HasLine(run.Output, "clip ")) << run.Output;
    }
}

// A tree whose clip lacks its stream file fails with the reason and the file, not a number.
TEST(BdtoolInfo, ATreeWithoutItsStreamFileNamesIt) {
    test::ScratchFolder scratch;
    testing::BdTree tree = testing::OneClipBdTree(0);
    const fs::path disc = testing::WriteBdTree(scratch.path(), tree);
    const fs::path stream = disc / "BDMV/STREAM/00001.m2ts";
    ASSERT_TRUE(fs::remove(stream));

    const test::Result run = RunInfo(disc);
    EXPECT_NE(run.Status, 0) << run.Output;
    EXPECT_TRUE(HasLine(run.Output, "missing: " + stream.string() + "\n")) << run.Output;
    EXPECT_NE(run.Output.find("files of a clip are missing"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("answered"), std::string::npos) << run.Output;
}

} // namespace bdtool_info_test
} // namespace pelvor

#endif
