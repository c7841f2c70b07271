// A build of a tree read back from an image keeps that image's volume description when
// asked to, and describes a new volume otherwise.
#include <gtest/gtest.h>

#include "storage/image_tree.h"
#include "storage_test_support.h"
#include "tests/common/peer_tools.h"

namespace pelvor {
namespace volume_description_copy_test {

using test::Quote;
using test::RunPeer;
using test::ScratchFolder;

TEST(VolumeDescriptionCopyTest, ABuildKeepsTheDescriptionOfTheImageReadBackOnlyWhenAsked) {
    ScratchFolder folder;
    folder.Write("src/a.txt", "abc");
    const std::string image = folder.file("orig.iso");
    const test::Result made =
        RunPeer("genisoimage -quiet -J -publisher PUB -V ORIG -volset VSET -o " + Quote(image) +
                " " + Quote(folder / "src"));
    ASSERT_EQ(made.Status, 0) << made.Output;

    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy);
        TImageTree tree;
        ASSERT_TRUE(tree.ReadIso(image));
        tree.IncludeIso = tree.IncludeJoliet = true;
        tree.CopyPsVolumeDescription = copy;
        test::MemoryStream out;
        ASSERT_TRUE(tree.BuildStructures(out));
        const TVolumeParameters& vol = tree.Volume();
        EXPECT_EQ(vol.Iso.PublisherId, copy ? "PUB" : "");
        EXPECT_EQ(vol.Joliet.VolumeId, copy ? "ORIG" : "");
        if (copy) {
            EXPECT_EQ(vol.Iso.VolumeSetId, "VSET");
        } else {
            EXPECT_NE(vol.Iso.VolumeSetId.find("________"), std::string::npos);
        }
    }
}

} // namespace volume_description_copy_test
} // namespace pelvor
