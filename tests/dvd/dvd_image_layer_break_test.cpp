#include "dvd/dvd_layer_break_advisor.h"

#include <gtest/gtest.h>

#include "dvd/ifo/title_set_reallocator.h"
#include "dvd_fixtures.h"
#include "sparse_dvd_folder.h"
#include "storage/image_tree.h"
#include "storage/layer_break_advisor.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace {

// An image of a DVD-Video folder larger than one layer breaks the layers at the cell start
// the re-allocator chooses, moved onto a multiple of 16 sectors.
TEST(DvdImageLayerBreakTest, ImageBreaksAtTheChosenCellStart) {
    test::ScratchFolder temp;
    const std::filesystem::path videoTs = temp.path() / "src" / "VIDEO_TS";
    const testing::SparseDvdFolder dvd = testing::MakeDualLayerVideoTs(videoTs);
    ASSERT_FALSE(dvd.cells.empty());

    TImageTree tree;
    tree.IncludeIso = tree.IncludeUdf = true;
    tree.IncludeJoliet = false;
    tree.UDF_Rev = UDF_102;
    tree.DiscSize = 4'173'824; // a DVD+R DL
    tree.SourceRoot = std::filesystem::path(temp.path() / "src").string();
    ASSERT_TRUE(tree.ScanSingle());

    RegisterDvdLayerBreakAdvisor();
    const bool built = tree.BuildStructures((temp.path() / "dvd.iso").string(), true);
    RegisterLayerBreakAdvisorFactory(nullptr);
    ASSERT_TRUE(built);

    const std::int32_t breakSector = tree.ProposedLayerBreakSector();
    ASSERT_GT(breakSector, 0);
    EXPECT_EQ(breakSector % 16, 0);

    // The break lies on a title cell start, counted from the IFO's own tables.
    const TFileEntry* ifo = tree.FindAnyFileEntry(u"VIDEO_TS.IFO");
    ASSERT_NE(ifo, nullptr);
    TTitleSetReAllocator layout(videoTs);
    const std::int64_t titleBase =
        layout.GetFirstSectorOfVTS(1) + layout.GetLastSectorOfVTSI(1) + 1;
    const std::int64_t offset = breakSector - static_cast<std::int64_t>(ifo->MediaStartLba());
    EXPECT_NE(std::find(dvd.cells.begin(), dvd.cells.end(), offset - titleBase), dvd.cells.end());
    // Within the first layer, and past half of the recorded data.
    EXPECT_LE(breakSector, (tree.DiscSize - 256) / 2);
}

} // namespace
} // namespace pelvor
