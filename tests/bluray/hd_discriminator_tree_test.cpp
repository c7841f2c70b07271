// The playlist analysis of written BDMV and AVCHD trees, opened from their folder, checked
// against libbluray's title listing; and the one-title structures made from its wrappers.
#include <libbluray/bluray.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bluray/analysis/hd_demuxer_structure.h"
#include "bluray/analysis/hd_discriminator.h"
#include "tests/bd_support/bd_tree.h"
#include "tests/bluray/analysis_fixture.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::testing {
namespace hd_discriminator_tree_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::size_t k1080p24 = 0; // 3 s
constexpr std::size_t kLong = 3;    // 192 s

THdPlayList Playlist(std::string name, std::vector<TPlayItem> items) {
    THdPlayList playlist;
    playlist.PlaylistFileName = std::move(name);
    playlist.blkAppInfoPlayList.Initialize();
    playlist.blkPlayList.PlayItems = std::move(items);
    return playlist;
}

TPlayItem Whole(const std::string& clip, std::size_t fixture) {
    return WholeClipItem(clip, FixtureClip(fixture));
}

TPlayItem First(const std::string& clip, std::size_t fixture, std::uint32_t seconds) {
    TPlayItem item = Whole(clip, fixture);
    item.OutTime = item.InTime + seconds * kTicksPerSecond;
    return item;
}

// A feature of two clips, an identical copy of it, an extract, a 20 s clip and a slide show
// that plays one clip twice.
BdTree FeatureTree() {
    BdTree tree;
    tree.clips = {{"00001", kLong}, {"00002", kLong}, {"00003", k1080p24}};
    tree.playlists.push_back(Playlist("00001", {Whole("00001", kLong), Whole("00002", kLong)}));
    tree.playlists.push_back(Playlist("00002", {Whole("00001", kLong), Whole("00002", kLong)}));
    tree.playlists.push_back(Playlist("00003", {Whole("00002", kLong)}));
    tree.playlists.push_back(Playlist("00004", {First("00001", kLong, 20)}));
    tree.playlists.push_back(
        Playlist("00005", {Whole("00003", k1080p24), Whole("00003", k1080p24)}));
    tree.movieObjects.MovieObjects.emplace_back();
    return tree;
}

struct BlurayCloser {
    void operator()(BLURAY* disc) const { bd_close(disc); }
};

// The longest title libbluray lists, in 90 kHz ticks.
std::uint64_t LongestPeerTitle(const std::filesystem::path& root) {
    std::unique_ptr<BLURAY, BlurayCloser> disc(bd_open(root.c_str(), nullptr));
    if (!disc) return 0;
    std::uint64_t longest = 0;
    const std::uint32_t count = bd_get_titles(disc.get(), TITLES_ALL, 0);
    for (std::uint32_t i = 0; i < count; ++i)
        if (BLURAY_TITLE_INFO* info = bd_get_title_info(disc.get(), i, 0)) {
            longest = std::max<std::uint64_t>(longest, info->duration);
            bd_free_title_info(info);
        }
    return longest;
}

TEST(HdDiscriminatorTree, OpensABluRayAndFindsItsFeature) {
    test::ScratchFolder folder;
    BdTree tree = FeatureTree();
    const auto root = WriteBdTree(folder.path(), tree);
    TV2HdDiscriminator analysis(root.string(), nullptr, false, false);
    ASSERT_EQ(analysis.FErrorCode, 0);
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    ASSERT_EQ(analysis.MainFeatures().Count(), 1u);
    EXPECT_THAT(Names(analysis.Bonuses()), IsEmpty());
    EXPECT_THAT(Names(analysis.SlideShows()), IsEmpty());
    const TDscrHdPlaylistWrapper& feature = analysis.MainFeatures().GetEntry(0);
    ASSERT_NE(feature.Playlist(), nullptr);
    EXPECT_EQ(feature.Playlist()->PlayItems.Count(), 2u);
    // Of the feature and its copy one stays; extract, short clip and slide show are gone.
    EXPECT_EQ(analysis.Controller()->Playlists().Count(), 1u);
    const std::uint64_t peer = LongestPeerTitle(root);
    ASSERT_GT(peer, 0u);
    // Our microseconds against its 90 kHz ticks: equal but for the rounding of either.
    EXPECT_NEAR(static_cast<double>(feature.Playlist()->Duration()) * 0.09,
                static_cast<double>(peer), 1.0);
}

TEST(HdDiscriminatorTree, AnAvchdTreeGivesOneFeaturePerClipPlaylist) {
    test::ScratchFolder folder;
    BdTree tree;
    tree.avchd = true;
    tree.clips = {{"00001", k1080p24}, {"00002", kLong}};
    tree.playlists.push_back(Playlist("00001", {Whole("00001", k1080p24)}));
    tree.playlists.push_back(Playlist("00002", {Whole("00002", kLong)}));
    tree.movieObjects.MovieObjects.emplace_back();
    // An AVCHD index names its playlists.
    TblkTableOfPlayLists& table = tree.index.IndexExtensionData.AddBlock().blkTableOfPlayLists;
    table.AddInit("00001", 0, 1);
    table.AddInit("00002", 0, 2);
    const auto root = WriteBdTree(folder.path(), tree);
    TV2HdDiscriminator analysis(root.string(), nullptr, false, false);
    ASSERT_EQ(analysis.FErrorCode, 0);
    ASSERT_TRUE(analysis.isAvchd());
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    const TDscrHdList& main = analysis.MainFeatures();
    ASSERT_EQ(main.Count(), 2u);
    for (std::size_t i = 0; i < main.Count(); ++i)
        EXPECT_EQ(main.GetEntry(i).FKindSetToText, main.GetEntry(i).Playlist()->PlaylistName());
    EXPECT_THAT(Names(analysis.Bonuses()), IsEmpty());
}

TEST(HdDiscriminatorTree, NoStructureLeavesNoProject) {
    test::ScratchFolder folder;
    struct Sink : IHdProgressSink {
        std::vector<std::uint8_t> kinds;
        void Post(const THdProgressRecord& r) override { kinds.push_back(r.kind); }
    } sink;
    // A path inside a BDMV folder is looked up there only, never in the folders above it,
    // which other tests share.
    TV2HdDiscriminator analysis((folder.path() / "BDMV" / "PLAYLIST" / "00001.mpls").string(),
                                &sink, false, false);
    EXPECT_EQ(analysis.FErrorCode, 2);
    EXPECT_EQ(analysis.Controller(), nullptr);
    EXPECT_FALSE(analysis.Distribute(false, false, false));
    EXPECT_THAT(sink.kinds, ElementsAre(1, 9, 2, 20));
}

TEST(HdDiscriminatorTree, OneTitleStructuresFromWrappers) {
    test::ScratchFolder folder;
    BdTree tree = FeatureTree();
    const auto root = WriteBdTree(folder.path(), tree);
    TV2HdDiscriminator analysis(root.string(), nullptr, false, false);
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    std::string source;
    auto structure = CreateHdStructForDemuxer(analysis.MainFeatures().GetEntry(0), source, true,
                                              EHDCheckState::hdcsUnknown);
    ASSERT_NE(structure, nullptr);
    EXPECT_EQ(structure->PlayLists.Count(), 1u);
    EXPECT_FALSE(source.empty());
    TDscrHdPlaylistWrapper dummy(0);
    dummy.FDummy = true;
    EXPECT_EQ(CreateHdStructForDemuxer(dummy, source, true, EHDCheckState::hdcsUnknown), nullptr);
}

} // namespace hd_discriminator_tree_test
} // namespace pelvor::testing
