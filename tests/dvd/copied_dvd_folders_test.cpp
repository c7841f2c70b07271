// DVD-Video folders as users pick and copy them: the disc folder or its VIDEO_TS folder in
// place of VIDEO_TS.IFO, and rips whose names were lower-cased on the way
// (video_ts/vts_01_1.vob). The tools read each as they read the authored fixture disc it
// stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/dvd_fixtures.h"

namespace pelvor::test {
namespace copied_dvd_folders_test {

#if defined(PELVOR_DVDTOOL) && defined(PELVOR_MEDIATOOL)
// Copies of fixture discs, every name in lower case, hard-linked to the fixture's files:
// <root>/<fixture>/video_ts/vts_01_1.vob.
fs::path LowerCaseCopies() {
    static const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "lower_case_dvds_v1";
    MakeOnceUnderLock(root, [](const fs::path& f) {
        for (const char* name : {"pal_features", "pal_streams"}) {
            const fs::path copy = f / name / "video_ts";
            fs::create_directories(copy);
            for (const auto& entry : fs::directory_iterator(testing::AuthoredDvd(name).folder)) {
                std::string lower = entry.path().filename().string();
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                fs::create_hard_link(entry.path(), copy / lower);
            }
        }
        RunPeerOrThrow("touch " + Quote(f / "complete"));
    });
    return root;
}

// The output with the disc folders' paths written as DISC and every letter in upper case, so
// that the readings of a disc and of its copies compare.
std::string Comparable(std::string output, const std::vector<fs::path>& discs) {
    for (const fs::path& disc : discs) {
        const std::string path = disc.string();
        for (std::size_t at; (at = output.find(path)) != std::string::npos;)
            output.replace(at, path.size(), "DISC");
    }
    std::transform(output.begin(), output.end(), output.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return output;
}

struct Command {
    const char* name;
    std::string program;
    const char* fixture;
    const char* file; // the file named in the fixture's VIDEO_TS folder
    bool folders;     // also given the VIDEO_TS folder and the disc folder
    bool several;     // reads several picks in one run, printing each pick's reading in turn
};

const Command kCommands[] = {
    {"titles", PELVOR_DVDTOOL " titles", "pal_features", "VIDEO_TS.IFO", true, false},
    {"classify", PELVOR_DVDTOOL " classify", "pal_features", "VIDEO_TS.IFO", true, false},
    {"group", PELVOR_DVDTOOL " group", "pal_features", "VIDEO_TS.IFO", true, false},
    {"list", PELVOR_DVDTOOL " list", "pal_features", "VIDEO_TS.IFO", true, true},
    {"probe", PELVOR_MEDIATOOL " probe", "pal_streams", "VTS_01_0.IFO", false, false},
};

// Each pick read as the reference reading says, in as few runs as the command allows.
void ExpectPicksReadAs(const Command& command,
                       const std::vector<std::pair<fs::path, fs::path>>& picks,
                       const std::string& expected) {
    if (command.several) {
        std::string arguments, expectedInTurn;
        std::vector<fs::path> discs;
        for (const auto& [pick, disc] : picks) {
            arguments += " " + Quote(pick);
            expectedInTurn += expected;
            discs.push_back(disc);
        }
        const Result read = RunPeer(command.program + arguments);
        EXPECT_EQ(read.Status, 0) << read.Output;
        EXPECT_EQ(Comparable(read.Output, discs), expectedInTurn);
        return;
    }
    for (const auto& [pick, disc] : picks) {
        SCOPED_TRACE(pick);
        const Result read = RunPeer(command.program + " " + Quote(pick));
        EXPECT_EQ(read.Status, 0) << read.Output;
        EXPECT_EQ(Comparable(read.Output, {disc}), expected);
    }
}

TEST(CopiedDvdFolders, ToolsReadFoldersAndLowerCaseCopiesAsTheDisc) {
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        const fs::path videoTs = testing::AuthoredDvd(command.fixture).folder;
        const Result reference = RunPeer(command.program + " " + Quote(videoTs / command.file));
        ASSERT_EQ(reference.Status, 0) << reference.Output;
        ASSERT_FALSE(reference.Output.empty());
        const std::string expected = Comparable(reference.Output, {videoTs.parent_path()});

        std::string lower = command.file;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const fs::path copy = LowerCaseCopies() / command.fixture / "video_ts";
        std::vector<std::pair<fs::path, fs::path>> picks = {{copy / lower, copy.parent_path()}};
        if (command.folders)
            for (const fs::path& folder : {videoTs, copy})
                for (const fs::path& pick : {folder, folder.parent_path()})
                    picks.emplace_back(pick, folder.parent_path());
        ExpectPicksReadAs(command, picks, expected);
    }
}

// A title of the lower-case copy converts to the very sound of the disc's title.
TEST(CopiedDvdFolders, ALowerCaseCopyConvertsAsTheDisc) {
    ScratchFolder out;
    const auto convert = [&](const fs::path& ifo, const std::string& name) {
        const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert codec=pcm_s16le " +
                                   Quote(ifo) + " " + Quote(out / name));
        EXPECT_EQ(run.Status, 0) << run.Output;
        return RunPeer("md5sum < " + Quote(out / name)).Output;
    };
    const std::string disc =
        convert(testing::AuthoredDvd("pal_streams").folder / "VTS_01_0.IFO", "disc.wav");
    const std::string copy =
        convert(LowerCaseCopies() / "pal_streams" / "video_ts" / "vts_01_0.ifo", "copy.wav");
    EXPECT_GT(fs::file_size(out / "copy.wav"), 100'000u);
    EXPECT_EQ(copy, disc);
}
#endif

} // namespace copied_dvd_folders_test
} // namespace pelvor::test
