// Images of authored DVD-Video folders, written by our image writer in the layouts a DVD
// project uses, read by the peers: lsdvd finds the titles through libdvdread's UDF reader,
// and 7z tests the whole image without a header error. An image file copies every file
// (cache_all); other strategies write the structures and a burn cache only.
#include <gtest/gtest.h>

#include "dvd_fixtures.h"
#include "storage/image_tree.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace dvd_image_interop_test {

struct DvdLayout {
    const char* name;
    bool joliet;
    TUDF_Revision revision;
    bool cgms;
};

const DvdLayout kDvdLayouts[] = {
    {"iso_udf102", false, UDF_102, false},       {"iso_joliet_udf102", true, UDF_102, false},
    {"iso_udf102_cgms", false, UDF_102, true},   {"iso_joliet_udf150", true, UDF_150, false},
    {"iso_joliet_udf201", true, UDF_201, false},
};

TEST(DvdImageInteropTest, PeersReadOurImagesOfAuthoredFolders) {
    for (const char* fixture : {"pal_one", "ntsc_several"}) {
        const testing::DvdFixture& dvd = testing::AuthoredDvd(fixture);
        for (const DvdLayout& layout : kDvdLayouts) {
            SCOPED_TRACE(std::string(fixture) + " " + layout.name);
            test::ScratchFolder temp;
            TImageTree tree;
            tree.IncludeIso = tree.IncludeUdf = true;
            tree.IncludeJoliet = layout.joliet;
            tree.UDF_Rev = layout.revision;
            tree.IncludeCGMSInISO = tree.IncludeCGMSInUDF = layout.cgms;
            tree.CacheStrategy = cache_all;
            tree.Volume().SetVolumeId(fixture);
            tree.SourceRoot = dvd.folder.parent_path().string();
            ASSERT_TRUE(tree.ScanSingle());
            const std::filesystem::path image = temp.path() / "dvd.iso";
            ASSERT_TRUE(tree.BuildStructures(image.string(), true));

            const test::Result listing = test::RunPeer("lsdvd " + test::Quote(image));
            EXPECT_EQ(listing.Status, 0) << listing.Output;
            EXPECT_NE(listing.Output.find("Title: 01, Length: "), std::string::npos)
                << listing.Output;
            const test::Result check = test::RunPeer("7z t " + test::Quote(image));
            EXPECT_EQ(check.Status, 0) << check.Output;
            EXPECT_EQ(check.Output.find("Error"), std::string::npos) << check.Output;
        }
    }
}

} // namespace dvd_image_interop_test
} // namespace pelvor
