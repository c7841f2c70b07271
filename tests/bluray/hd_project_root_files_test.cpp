// The index and movie objects a project generates, the intro clip the program ships, and a
// project filled from a structure: the fixed navigation program, the AVCHD table of
// playlists and the defaults a disc without AVCHD data gets.
#include <gtest/gtest.h>
#include <libbluray/bluray.h>
#include <libbluray/clpi_data.h>

#include <algorithm>
#include <cstdlib>

#include "bluray/project/hd_project_exchange.h"
#include "foundation/date_time_text.h"
#include "tests/bd_support/bd_fixtures.h"
#include "tests/bluray/hd_project_fixture.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace hd_project_root_files_test {

namespace fs = std::filesystem;
using enum EHDCheckState;

// The codes in the expected programs below, in the form that GetCommandCode returns.
constexpr std::uint16_t kMove = 0x201;
constexpr std::uint16_t kJumpTitle = 0x011;
constexpr std::uint16_t kBreak = 0x002;

// A navigation command reduced to its code and two operand words, destination first. The defaulted
// comparison lets whole programs be compared as vectors.
struct Command {
    std::uint16_t code;
    std::uint32_t dst, src;
    bool operator==(const Command&) const = default;
};
// Used by the test framework when a comparison fails. Operands are printed in hexadecimal, so the
// 10 in an expected program appears as a.
std::ostream& operator<<(std::ostream& out, const Command& c) {
    return out << std::hex << "{" << c.code << ", " << c.dst << ", " << c.src << "}";
}

std::vector<Command> Commands(TMovieObject& object) {
    std::vector<Command> commands;
    for (TNavigationCommand& command : object.NavigationCommand.Items)
        commands.push_back({command.GetCommandCode(), command.DstWord(), command.SrcWord()});
    return commands;
}

// Three playlists of one bare item each, the second switched off; the playlist menu names
// the third, something that is gone, and the first.
class RootFiles : public ::testing::Test {
protected:
    THdVsController project;
    TAVCHD structure;

    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            testing::AddBareItem(testing::AddPlaylist(project),
                                 "/disc/BDMV/CLIPINF/0000" + std::to_string(i) + ".clpi", 0, 45000);
        project.Playlists().Items(1).SetEnabled(hdcsNo);
        project.AddMenuAction(project.Playlists().Items(2).GUID(), 1, 9, hdcsYes);
        // A fresh GUID belongs to nothing in the project, so this action has no target.
        project.AddMenuAction(GuidToString(NewGuid()), 1, 9, hdcsYes);
        project.AddMenuAction(project.Playlists().Items(0).GUID(), 1, 9, hdcsYes);
    }
};

// Three playlists give five objects: 0 for first play, 1 to 3 for the titles and 4 for the top
// menu. A switched-off playlist keeps its title and its object, so the numbering does not depend
// on the selection.
TEST_F(RootFiles, OneMovieObjectPerTitleBetweenFirstPlayAndTopMenu) {
    project.GenerateRootFiles(structure);
    const auto& indexes = structure.IndexBDMV.blkIndexes;
    auto& objects = structure.MovieObject.MovieObjects;
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(indexes.FirstPlayBackTitle.MObjIDRef, 0);
    ASSERT_EQ(indexes.MovieTitle.size(), 3u);
    for (std::uint16_t i = 0; i < 3; ++i)
        EXPECT_EQ(indexes.MovieTitle[i].TitleObject.MObjIDRef, i + 1);
    EXPECT_EQ(indexes.TopMenuObject.MObjIDRef, 4);
    EXPECT_EQ(objects[4].TerminalInfo.MenuCallMask, 1);

    // The switched-off title plays nothing.
    EXPECT_EQ(Commands(objects[2]),
              (std::vector<Command>{{kMove, 3, 1}, {kMove, 3, 0}, {kJumpTitle, 0, 0}}));
    // The menu jumps to its actions' titles in turn; the action without a target is left out.
    std::vector<Command> menu = Commands(objects[4]);
    // Guards the erase below, which needs at least four commands.
    ASSERT_GT(menu.size(), 4u);
    // Drops the four commands that precede the jumps. Numbers inside the program still count from
    // its real start.
    menu.erase(menu.begin(), menu.begin() + 4);
    // Each action takes three commands. The first group starts at 4, so its first operand is 4 + 3
    // = 7, where the second group starts, and the next is 10, where the break stands. The titles
    // are 3 and 1, one more than the playlist indexes 2 and 0.
    EXPECT_EQ(menu, (std::vector<Command>{{kMove, 0, 7},
                                          {kMove, 2, 3},
                                          {kJumpTitle, 2, 0},
                                          {kMove, 0, 10},
                                          {kMove, 2, 1},
                                          {kJumpTitle, 2, 0},
                                          {kBreak, 0, 0}}));
}

TEST_F(RootFiles, AvchdNameIsCutToTheFieldWithoutSplittingCharacters) {
    const std::string name =
        std::string(250, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(45, 'b');
    // The name has 250 + 5 + 45 = 300 characters in 305 bytes. What is kept is 255 characters,
    // which take 260 bytes because five of them need two each. A cut after 255 bytes would fall
    // inside the third of these.
    project.AVCHDName = name;
    project.GenerateRootFiles(structure);
    const std::string written = structure.IndexBDMV.IndexExtensionData.blkindexExtensionData.at(0)
                                    .blkUIAppInfoAVCHD.AVCHDName;
    EXPECT_EQ(written, name.substr(0, 250 + 10));
}

TEST(HdProjectIntro, IntroClipAgreesWithItsStream) {
    const fs::path bdmv = fs::path(PELVOR_BLURAY_DATA_DIR) / "Data" / "BDMV";
    const fs::path stream = bdmv / "STREAM" / "99997.MTS";
    CLPI_CL* clip = bd_read_clpi((bdmv / "CLIPINF" / "99997.CPI").c_str());
    ASSERT_NE(clip, nullptr);
    const testing::ProbedFile probed = testing::Probe(stream);
    // 6144 bytes are 32 source packets of 192 bytes, the aligned unit of a Blu-ray stream, so the
    // file must end on a whole unit.
    EXPECT_EQ(probed.size % 6144, 0);
    EXPECT_EQ(clip->clip.num_source_packets, probed.size / 192);
    // The extreme start values make the first packet replace both. The whole list is searched
    // because packets need not be stored in the order of their presentation.
    std::int64_t first = INT64_MAX;
    std::int64_t last = INT64_MIN;
    for (const testing::ProbedPacket& packet : probed.packets) {
        first = std::min(first, packet.pts);
        last = std::max(last, packet.pts);
    }
    // With exactly one sequence of each kind, the entries at index 0 read below describe the whole
    // clip.
    ASSERT_EQ(clip->sequence.num_atc_seq, 1);
    ASSERT_EQ(clip->sequence.atc_seq[0].num_stc_seq, 1);
    // Packet times are in 90 kHz ticks and clip information uses 45 kHz, so the probed times are
    // halved.
    EXPECT_EQ(clip->sequence.atc_seq[0].stc_seq[0].presentation_start_time, first / 2);
    EXPECT_EQ(clip->sequence.atc_seq[0].stc_seq[0].presentation_end_time, last / 2);
    bd_free_clpi(clip);
}

TEST(HdProjectIntro, GenerationAddsTheIntroOnlyWhenItIsMissingAndShipped) {
    const testing::ProjectDisc disc;
    // An intro file is needed only if the project has no intro yet. The last case therefore
    // succeeds without one, while the third fails with the status for a missing intro.
    struct Case {
        const char* what;
        bool shipped, introSet;
        std::uint16_t status;
        std::size_t playlists;
    } cases[] = {{"shipped", true, false, 0, 2},
                 {"already set", true, true, 0, 1},
                 {"missing", false, false, kHdProjectIntroMissing, 1},
                 {"missing but set", false, true, 0, 1}};
    for (const Case& c : cases) {
        // Has to exist before the structure is generated and to live until the end of the case,
        // because generation looks for the intro there.
        const testing::DataFolder data(c.shipped);
        THdVsController project;
        testing::AddPlaylist(project);
        ASSERT_EQ(project.AddPlayItem(0, 0, disc.ClipInf("00001"), 0, 0, 1, 0, 0), 0);
        // The project's own playlist serves as the intro, so nothing has to be added and the count
        // stays at one.
        if (c.introSet) project.AssignIntro(project.Playlists().Items(0).GUID());
        TBDMV structure;
        EXPECT_EQ(project.GenerateStructure(structure), c.status) << c.what;
        EXPECT_EQ(structure.FErrorStatus, c.status) << c.what;
        EXPECT_EQ(project.Playlists().Count(), c.playlists) << c.what;
        // On failure the structure gets no playlists at all, while the project keeps the one it
        // had.
        EXPECT_EQ(structure.PlayLists.Count(), c.status == 0 ? c.playlists : 0) << c.what;
        EXPECT_TRUE(project.Intro().isValid() || c.status != 0) << c.what;
        if (c.playlists == 2) {
            // The added intro comes after the user's playlists and is hidden. It brings its own
            // clip, hence two clip informations.
            EXPECT_TRUE(project.Playlists().Items(1).Hidden);
            EXPECT_EQ(structure.ClipInf.Count(), 2u);
        }
    }
}

// Two clip files can name one source file by different paths: each still gets a clip
// information of its own under its own name, so no playlist names a clip that is missing.
TEST(HdProjectClips, ClipFilesSharingASourceNameEachGetTheirClipInformation) {
    const testing::ProjectDisc disc;
    THdVsController project;
    // Keeps the intro out, so the counts of two below come from the two paths alone.
    project.IsAddIntro = false;
    const std::string direct = disc.ClipInf("00001");
    // The extra "." leads to the same file but makes another text. Clip files are told apart by
    // path, so two of them arise.
    const std::string roundabout = (disc.Disc() / "BDMV" / "." / "CLIPINF" / "00001.clpi").string();
    for (const std::string& path : {direct, roundabout}) {
        testing::AddPlaylist(project);
        ASSERT_EQ(project.AddPlayItem(project.Playlists().Count() - 1, 0, path, 0, 0, 1, 0, 0), 0);
    }
    ASSERT_EQ(project.ClipFilesCollection.Count(), 2u);
    TBDMV structure;
    ASSERT_EQ(project.GenerateStructure(structure), 0);
    ASSERT_EQ(structure.ClipInf.Count(), 2u);
    // Names are given by position. Named after their source, both would be 00001 and the second
    // could not be told from the first.
    EXPECT_EQ(structure.ClipInf.GetItem(0).ClipInfFileName, "00000");
    EXPECT_EQ(structure.ClipInf.GetItem(1).ClipInfFileName, "00001");
    for (std::size_t p = 0; p < 2; ++p)
        EXPECT_NE(
            structure.ClipInf.FindByClipInfFileName(
                structure.PlayLists.GetItem(p).blkPlayList.PlayItems.at(0).ClipinformationFileName),
            nullptr);
}

// The generated AVCHD tree in 8.3 names: libbluray lists it, its index names the playlists
// played first and from the menu, and it fills a project with its name and settings.
TEST(HdProjectAvchd, IndexTableAndFillBack) {
    const testing::ProjectDisc disc;
    // The added intro is the third playlist and so 00002, and the top menu is the second, 00001.
    // Without an intro the top menu's playlist is also played first, and with neither both lists
    // stay empty.
    struct Case {
        const char* what;
        bool intro, topMenu;
        std::vector<std::string> firstPlay, menu;
    } cases[] = {{"intro and top menu", true, true, {"00002"}, {"00001"}},
                 {"top menu", false, true, {"00001"}, {"00001"}},
                 {"neither", false, false, {}, {}}};
    for (const Case& c : cases) {
        const testing::DataFolder data(c.intro);
        THdVsController project;
        project.IsAddIntro = c.intro;
        project.OutputType = EHdOutputType::otLegacy83;
        project.AVCHDName = "Holiday";
        project.MakerID = 0x0103;
        project.TimeZone = 0x28;
        project.RecordTimeAndDate = EncodeDateTime({2024, 6, 1, 9, 30, 0, 0});
        // The second item's index lies past the last playlist: a playlist is appended.
        testing::AddPlaylist(project);
        ASSERT_EQ(project.AddPlayItem(0, 0, disc.ClipInf("00001"), 0, 0, 1, 0, 0), 0);
        // The index 5 is not kept: the new playlist takes the next free place, 1, which the count
        // below confirms.
        ASSERT_EQ(project.AddPlayItem(5, 0, disc.ClipInf("00002"), 0, 0, 1, 0, 0), 0);
        ASSERT_EQ(project.Playlists().Count(), 2u);
        if (c.topMenu) project.AssignTopMenu(project.Playlists().Items(1).GUID());
        TAVCHD generated;
        // This adds the intro to the project itself, so the playlist counts read from here on are
        // three in the first case and two in the others.
        project.AssignTo(generated);
        ASSERT_EQ(generated.FErrorStatus, 0) << c.what;
        const test::ScratchFolder out;
        ASSERT_EQ(generated.Save(out.path().string()), 0) << c.what;

        BLURAY* bluray = bd_open((out / "AVCHD").c_str(), nullptr);
        ASSERT_NE(bluray, nullptr) << c.what;
        // TITLES_ALL with a minimum length of 0 keeps libbluray from filtering out repeated or
        // short playlists, so the number can be compared directly.
        EXPECT_EQ(bd_get_titles(bluray, TITLES_ALL, 0), project.Playlists().Count()) << c.what;
        bd_close(bluray);

        THdIndex index;
        ASSERT_EQ(index.Load((out / "AVCHD" / "BDMV" / "INDEX.BDM").string()), 0) << c.what;
        const TblkTableOfPlayLists& table =
            index.IndexExtensionData.blkindexExtensionData.at(0).blkTableOfPlayLists;
        EXPECT_EQ(table.blkFirstPlayBackTitlePlayLists.PlayListsFileNames, c.firstPlay) << c.what;
        EXPECT_EQ(table.blkMenuTitlePlayLists.PlayListsFileNames, c.menu) << c.what;
        ASSERT_EQ(table.blkMovieTitlePlayListPair.size(), project.Playlists().Count()) << c.what;
        // A title pairs a five digit playlist name with its own index, for example "00002", 1 and
        // 2 for the third.
        for (std::uint16_t i = 0; i < table.blkMovieTitlePlayListPair.size(); ++i)
            EXPECT_EQ(table.blkMovieTitlePlayListPair[i],
                      (TblkMovieTitlePlayListPair{SafeFormat("%.5d", i), 1, i}))
                << c.what;

        auto loaded = THdStructure::CreateSpecializedStructureHD(
            (out / "AVCHD" / "BDMV" / "INDEX.BDM").string(), nullptr);
        ASSERT_NE(loaded, nullptr) << c.what;
        ASSERT_EQ(loaded->Load(2, 2), 0) << c.what;
        THdVsController filled;
        // The filled project starts empty, so the values checked below can only have come from the
        // saved files.
        AssignStructureToProject(*loaded, filled);
        EXPECT_EQ(filled.AVCHDName, "Holiday") << c.what;
        EXPECT_EQ(filled.MakerID, 0x0103) << c.what;
        EXPECT_EQ(filled.TimeZone, 0x28) << c.what;
        EXPECT_DOUBLE_EQ(filled.RecordTimeAndDate, project.RecordTimeAndDate) << c.what;
        EXPECT_EQ(filled.sourceMediaType, EVscSourceType::pstAVCHD) << c.what;
        EXPECT_EQ(filled.Playlists().Count(), project.Playlists().Count()) << c.what;
    }
}

// Does not override the event method, so the interface's own version is used.
class RecordingSink : public IHdProgressSink {
public:
    std::vector<THdProgressRecord> records;
    void Post(const THdProgressRecord& record) override { records.push_back(record); }
};

TEST(HdProjectFill, BluRayWithoutAvchdDataGetsDefaults) {
    const testing::ProjectDisc disc;
    RecordingSink sink;
    auto structure =
        THdStructure::CreateSpecializedStructureHD((disc.Disc() / "BDMV").string(), &sink);
    ASSERT_NE(structure, nullptr);
    ASSERT_EQ(structure->Load(2, 2), 0);
    // Drops what loading has posted, so that the single record checked at the end comes from the
    // filling.
    sink.records.clear();
    // The default name holds the time of filling, which may move on by a second during the call.
    // Taking the time before and after gives bounds, and text order equals time order because the
    // digits have a fixed width.
    const std::string before = "VAZ_" + FormatDateTime("yyyymmddhhnnss", Now());
    THdVsController project;
    AssignStructureToProject(*structure, project);
    const std::string after = "VAZ_" + FormatDateTime("yyyymmddhhnnss", Now());
    // Four characters of prefix and 14 digits of date and time.
    EXPECT_EQ(project.AVCHDName.size(), 18u);
    EXPECT_GE(project.AVCHDName, before);
    EXPECT_LE(project.AVCHDName, after);
    EXPECT_EQ(project.MakerPrivateArea, "Maker private area");
    EXPECT_EQ(project.TimeZone, 30);
    EXPECT_EQ(project.AVCHDWriteProtectFlag, 4);
    EXPECT_EQ(project.sourceMediaType, EVscSourceType::pstBDMV);
    ASSERT_EQ(project.Playlists().Count(), 1u);
    EXPECT_EQ(project.Playlists().Items(0).PlayItems.Count(), 3u);
    ASSERT_EQ(project.Menus().Items(1).Actions.Count(), 1u);
    EXPECT_EQ(project.Menus().Items(1).Actions.Items(0).gotoGUID(),
              project.Playlists().Items(0).GUID());
    // The disc has one playlist, so filling posts one record, with done at 1.
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].kind, 2);
    EXPECT_EQ(sink.records[0].done, 1u);

    // An abort while filling keeps what was filled and marks the project; a name the
    // project has stays.
    structure->Abort();
    THdVsController stopped;
    stopped.AVCHDName = "kept";
    // The abort takes effect after the first playlist, which is kept, and before the menu actions
    // are made, so that menu stays empty. FErrorStatus is the caller's sign that the project is
    // incomplete.
    AssignStructureToProject(*structure, stopped);
    EXPECT_EQ(stopped.AVCHDName, "kept");
    EXPECT_EQ(stopped.FErrorStatus, 1);
    EXPECT_EQ(stopped.Playlists().Count(), 1u);
    EXPECT_TRUE(stopped.Menus().Items(1).Actions.Empty());
}

} // namespace hd_project_root_files_test
} // namespace pelvor
