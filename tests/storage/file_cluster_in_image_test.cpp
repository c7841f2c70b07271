/*
 * Checks how a VOB cluster is built from a file system inside an image, and when the builder falls
 * back to files on the host. A fake file system supplies the members, and the joined stream must
 * return their bytes in order.
 */
#include <gtest/gtest.h>

#include "fake_file_system.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"

namespace pelvor {
namespace file_cluster_in_image_test {

using test::Bytes;

TEST(FileClusterInImageTest, VobSetOfAnImageReadsAsOneStream) {
    auto fileSystem = std::make_shared<test::FakeFileSystem>("iso</data/film.iso>");
    const Bytes part1 = test::Pattern(3000, 1);
    const Bytes part2 = test::Pattern(2049, 2);
    fileSystem->Add("VTS_01_1.VOB", part1);
    fileSystem->Add("VTS_01_2.VOB", part2);
    // Part 3 is absent, so the expected count of 2 shows that the set ends at the first gap.
    fileSystem->Add("VTS_01_4.VOB", test::Pattern(10));
    fileSystem->Add("VTS_01_0.VOB", test::Pattern(10));

    auto cluster = TFileCluster::CreateVobCluster(fileSystem, 1, false);
    ASSERT_EQ(cluster->Count(), 2);
    EXPECT_EQ(cluster->Files(0).GetFileName(), "iso</data/film.iso>\\VIDEO_TS\\VTS_01_1.VOB");
    // The second member starts where the first ends, after its 3000 bytes.
    EXPECT_EQ(cluster->Files(1).GetCluster_offset(), 3000);
    EXPECT_TRUE(cluster->Files(1).Check_file());

    // The cluster is released because the stream takes ownership of it.
    auto stream = cluster.release()->GetReadStream(true, 0);
    ASSERT_NE(stream, nullptr);
    Bytes all(5049);
    stream->ReadBuffer(all.data(), 5049);
    Bytes expected = part1;
    expected.insert(expected.end(), part2.begin(), part2.end());
    EXPECT_EQ(all, expected);

    auto menu = TFileCluster::CreateVobCluster(fileSystem, 1, true);
    ASSERT_EQ(menu->Count(), 1);
    EXPECT_EQ(menu->Files(0).GetFileName(), "iso</data/film.iso>\\VIDEO_TS\\VTS_01_0.VOB");
}

TEST(FileClusterInImageTest, AnEmptyFileSystemSendsTheBuilderToTheHost) {
    test::ScratchFolder folder;
    test::WriteFile(folder.file("VTS_02_1.VOB"), test::Pattern(5));
    // Overrides only the root, replacing the one that holds a marker.
    struct EmptyRoot : test::FakeFileSystem {
        using FakeFileSystem::FakeFileSystem;
        std::shared_ptr<IFolderEntry> GetRootDir() override {
            return std::make_shared<test::FakeFolder>();
        }
    };
    auto emptySystem = std::make_shared<EmptyRoot>("");
    auto cluster = TFileCluster::CreateVobCluster(emptySystem, folder.file("VTS_02_1.VOB"));
    ASSERT_EQ(cluster->Count(), 1);
    // A null IFile marks a member on the host.
    EXPECT_EQ(cluster->Files(0).IFile(), nullptr);
    EXPECT_EQ(cluster->Files(0).GetFileSize(), 5);
}

} // namespace file_cluster_in_image_test
} // namespace pelvor
