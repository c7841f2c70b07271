#include "dvd/dvd_layer_break_advisor.h"

#include <gtest/gtest.h>

#include "dvd/ifo/image_video_ts_folder.h"
#include "dvd/ifo/title_set_reallocator.h"
#include "dvd_fixtures.h"
#include "sparse_dvd_folder.h"
#include "storage/image_tree.h"
#include "storage/layer_break_advisor.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace dvd_image_layer_break_test {

// A sparse VIDEO_TS folder larger than one layer of a DVD+R DL, under "src".
class DvdImageLayerBreakTest : public ::testing::Test {
protected:
    void SetUp() override {
        dvd_ = testing::MakeDualLayerVideoTs(videoTs_);
        ASSERT_FALSE(dvd_.cells.empty());
    }

    void Scan(TImageTree& tree) {
        tree.SourceRoot = (temp_.path() / "src").string();
        ASSERT_TRUE(tree.ScanSingle());
    }

    test::ScratchFolder temp_;
    const std::filesystem::path videoTs_ = temp_.path() / "src" / "VIDEO_TS";
    testing::SparseDvdFolder dvd_;
};

// Builds Tree as a dual-layer image at Target and answers the break it chose, in sectors
// after the first sector of VIDEO_TS.IFO. With Cache the image holds the file data (the
// sparse VOBs stay sparse), else only its structures.
std::int32_t BuildDualLayer(TImageTree& tree, const std::filesystem::path& target,
                            ECacheStrategy cache) {
    tree.IncludeIso = tree.IncludeUdf = true;
    tree.IncludeJoliet = false;
    tree.UDF_Rev = UDF_102;
    tree.DiscSize = 4'173'824;
    tree.CacheStrategy = cache;
    RegisterDvdLayerBreakAdvisor();
    const bool built = tree.BuildStructures(target.string(), true);
    RegisterLayerBreakAdvisorFactory(nullptr);
    EXPECT_TRUE(built);
    return tree.ProposedLayerBreakSector() - tree.LayerBreakGap() - tree.VideoDVDStartSector();
}

// An image of a DVD-Video folder larger than one layer breaks the layers at the cell start
// the re-allocator chooses, moved onto a multiple of 16 sectors.
TEST_F(DvdImageLayerBreakTest, ImageBreaksAtTheChosenCellStart) {
    TImageTree tree;
    Scan(tree);
    BuildDualLayer(tree, temp_.path() / "dvd.iso", cache_none);

    const std::int32_t breakSector = tree.ProposedLayerBreakSector();
    ASSERT_GT(breakSector, 0);
    EXPECT_EQ(breakSector % 16, 0);

    // The break lies on a title cell start, counted from the IFO's own tables.
    const TFileEntry* ifo = tree.FindAnyFileEntry(u"VIDEO_TS.IFO");
    ASSERT_NE(ifo, nullptr);
    TTitleSetReAllocator layout(videoTs_);
    const std::int64_t titleBase =
        layout.GetFirstSectorOfVTS(1) + layout.GetLastSectorOfVTSI(1) + 1;
    const std::int64_t offset = breakSector - static_cast<std::int64_t>(ifo->MediaStartLba());
    EXPECT_NE(std::find(dvd_.cells.begin(), dvd_.cells.end(), offset - titleBase),
              dvd_.cells.end());
    // Within the first layer, and past half of the recorded data.
    EXPECT_LE(breakSector, (tree.DiscSize - 256) / 2);
}

// The same VIDEO_TS gives the same break whether its files come from the host, from an image
// used as a source, or from an image read back whole.
TEST_F(DvdImageLayerBreakTest, SameBreakFromTheHostAndFromAnImage) {
    TImageTree host;
    Scan(host);
    const std::filesystem::path image = temp_.path() / "host.iso";
    const std::int32_t fromHost = BuildDualLayer(host, image, cache_all);
    ASSERT_GT(fromHost, 0);

    TImageTree taken;
    for (const auto& entry : std::filesystem::directory_iterator(videoTs_)) {
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(taken.AddFileFromIso(image.string(), "", "VIDEO_TS", "VIDEO_TS\\" + name));
    }
    EXPECT_EQ(BuildDualLayer(taken, temp_.path() / "taken.iso", cache_none), fromHost);

    // A tree read back from the image answers the same over its own folder.
    TImageTree readBack;
    ASSERT_TRUE(readBack.ReadIso(image.string()));
    const TDirEntry* folder = readBack.FindMediaPath(u"VIDEO_TS");
    ASSERT_NE(folder, nullptr);
    TTitleSetReAllocator hostLayout(videoTs_);
    TTitleSetReAllocator imageLayout(std::make_shared<TImageVideoTsFolder>(*folder));
    const std::int32_t lo = fromHost - 50'000, hi = fromHost + 50'000;
    std::int32_t hostFound = 0, imageFound = 0;
    ASSERT_TRUE(hostLayout.GetLayerBreakCandidate(lo, hi, hostFound));
    ASSERT_TRUE(imageLayout.GetLayerBreakCandidate(lo, hi, imageFound));
    EXPECT_EQ(imageFound, hostFound);
    EXPECT_GE(imageLayout.LayerBreakCell(), 1);
    EXPECT_EQ(imageLayout.LayerBreakCell(), hostLayout.LayerBreakCell());
}

} // namespace dvd_image_layer_break_test
} // namespace pelvor
