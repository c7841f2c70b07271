// Walking folders, swapping a file's source, correcting Blu-ray names read from an 8.3
// image, and mapping a read-back tree onto the tree it was written from.
#include <gtest/gtest.h>

#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace tree_maintenance_test {

using test::Quote;
using test::RunPeer;
using test::ScratchFolder;

TEST(TreeMaintenanceTest, FolderWalksStopWhenTold) {
    ScratchFolder folder;
    folder.Write("src/a/b/f", "1");
    folder.Write("src/c/g", "2");
    TImageTree tree;
    tree.SourceRoot = (folder / "src").string();
    ASSERT_TRUE(tree.ScanSingle());
    // Sorting makes the order of the walk independent of the order in which the file system lists
    // the folders.
    tree.rootdir().Sort();
    std::vector<std::string> seen;
    const auto record = [&](TDirEntry& dir, const std::string& stopAt) {
        seen.push_back(Utf16ToUtf8(dir.JolietName()));
        // Returning false ends the walk. No folder is named "-", so passing that lets the walk run
        // to its end.
        return seen.back() != stopAt;
    };
    // With the flag set, the walk begins with the folder itself, whose name is empty for the root,
    // and visits a parent before its subfolders.
    EXPECT_TRUE(tree.rootdir().EnumDir([&](TDirEntry& d) { return record(d, "-"); }, true));
    EXPECT_EQ(seen, (std::vector<std::string>{"", "a", "b", "c"}));
    seen.clear();
    // The stop at a reaches the whole walk: neither its subfolder b nor its sibling c is visited,
    // and EnumDir passes the false on.
    EXPECT_FALSE(tree.rootdir().EnumDir([&](TDirEntry& d) { return record(d, "a"); }, true));
    EXPECT_EQ(seen, (std::vector<std::string>{"", "a"}));
    seen.clear();
    // Without the flag, the direct subfolders are visited, and the root itself is left out.
    EXPECT_TRUE(tree.rootdir().EnumDir([&](TDirEntry& d) { return record(d, "-"); }, false));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "c"}));
}

TEST(TreeMaintenanceTest, OnlyFilesFromDiskTakeAnotherSource) {
    ScratchFolder folder;
    folder.Write("src/f.txt", "abc");
    const std::string other = folder.Write("other.bin", std::string(5000, 'o')).string();
    TImageTree tree;
    tree.IncludeIso = tree.IncludeJoliet = true;
    tree.SourceRoot = (folder / "src").string();
    ASSERT_TRUE(tree.ScanSingle());
    TFileEntry& file = tree.rootdir().GetFileList(0);
    // The second argument sets the delete flag checked below. The file's size and the tree's total
    // must both move from 3 to 5000 bytes.
    ASSERT_TRUE(file.ChangeSourceFile(other, true));
    EXPECT_EQ(file.OriginalFilePath(), other);
    EXPECT_EQ(file.Size(), 5000);
    EXPECT_EQ(tree.ScannedFilestotalSize(), 5000);
    EXPECT_TRUE(file.DeleteSourceFileWhenDestroy());
    // The flag is switched off again because other.bin is still needed as the source for the image
    // and for the last check.
    file.SetDeleteSourceFileWhenDestroy(false);

    const std::string image = folder.file("x.iso");
    ASSERT_TRUE(tree.BuildStructures(image, true));
    TImageTree back;
    ASSERT_TRUE(back.ReadIso(image));
    // This entry was read from an image, so its data belongs to the medium and the change is
    // refused.
    EXPECT_FALSE(back.rootdir().GetFileList(0).ChangeSourceFile(other, false));
}

TEST(TreeMaintenanceTest, BluRayNamesOfAnEightDotThreeImageAreCorrected) {
    ScratchFolder folder;
    folder.Write("src/BDM/INDEX.BDM", "i");
    folder.Write("src/BDM/PLAYLIST/00000.MPL", "p");
    folder.Write("src/BDM/STREAM/00000.MTS", "s");
    const std::string image = folder.file("bd.iso");
    // No option for long names is given, so the image holds just the short upper-case ISO names
    // that the correction has to deal with. The test needs genisoimage on the machine.
    const test::Result made =
        RunPeer("genisoimage -quiet -o " + Quote(image) + " " + Quote(folder / "src"));
    ASSERT_EQ(made.Status, 0) << made.Output;
    TImageTree tree;
    ASSERT_TRUE(tree.ReadIso(image));
    // The four corrections are the folder BDM and the three files; PLAYLIST and STREAM already
    // have their right names.
    EXPECT_EQ(tree.fix_bdmv_file_names(), 4);
    for (const char16_t* path :
         {u"\\BDMV\\index.bdmv", u"\\BDMV\\PLAYLIST\\00000.mpls", u"\\BDMV\\STREAM\\00000.m2ts"})
        EXPECT_NE(tree.FindMediaFile(path), nullptr) << Utf16ToUtf8(path);
    // A second run finds nothing left to change, so the correction can be repeated without effect.
    EXPECT_EQ(tree.fix_bdmv_file_names(), 0);
}

TEST(TreeMaintenanceTest, AReadBackTreeTakesTheSourcesOfTheTreeItWasWrittenFrom) {
    ScratchFolder folder;
    folder.Write("src/top.txt", "t");
    folder.Write("src/deep/er/f.txt", "f");
    TImageTree scanned;
    scanned.IncludeIso = scanned.IncludeJoliet = true;
    scanned.SourceRoot = (folder / "src").string();
    ASSERT_TRUE(scanned.ScanSingle());
    const std::string image = folder.file("x.iso");
    ASSERT_TRUE(scanned.BuildStructures(image, true));
    TImageTree back;
    ASSERT_TRUE(back.ReadIso(image));
    // The count is of files: top.txt and f.txt, not the folders deep and er.
    EXPECT_EQ(back.MapOriginalFiles(scanned), 2);
    // The entry now names the file on disk it was written from, found through its place in the
    // scanned tree.
    EXPECT_EQ(back.FindMediaFile(u"\\deep\\er\\f.txt")->OriginalFilePath(),
              (folder / "src/deep/er/f.txt").string());
    EXPECT_EQ(back.Map_Iso_Sources(), 0);
}

} // namespace tree_maintenance_test
} // namespace pelvor
