/*
 * Exercises the image tree in memory, without writing or reading an image. Entries come in by two
 * routes: find data made by Fd stands for new files from a source, while a list of extents stands
 * for files already on the medium. The source paths are mostly made up, since these tests use them
 * as text. Each test builds a small tree and then checks what the tree derives from it: names,
 * order, sizes, sums, searches and sector ranges. Removing entries or changing sizes must bring
 * the tree's running totals along.
 */
#include "storage/image_tree.h"

#include <gtest/gtest.h>

#include "foundation/unicode_text.h"

namespace pelvor {
namespace image_tree_test {

// The three times are equal, so tests that compare them do not depend on which one an entry takes.
TFindData Fd(const std::string& name, std::int64_t size = 0, std::uint32_t attributes = 0) {
    TFindData fd;
    fd.FileName = name;
    fd.Size = size;
    fd.Attributes = attributes;
    TryEncodeDateTime({2020, 1, 2, 3, 4, 5, 0}, fd.LastWriteTime);
    fd.CreationTime = fd.LastAccessTime = fd.LastWriteTime;
    return fd;
}

// Names in the order the folder holds them, without sorting, so the result shows what Sort did.
std::vector<std::string> FileNames(const TDirEntry& dir) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < dir.FileCount(); ++i)
        names.push_back(Utf16ToUtf8(dir.GetFileList(i).JolietName()));
    return names;
}

TEST(ImageTreeTest, DvdFilesSortInPlayerOrderOnlyInTheirFolder) {
    TImageTree tree;
    // The root comes last in the list, after both folders have been added to it. The pointers are
    // used after further additions, so the entries must keep their addresses.
    for (TDirEntry* dir :
         {&tree.rootdir().AddDir(Fd("VIDEO_TS", 0, kFileAttributeDirectory)),
          &tree.rootdir().AddDir(Fd("OTHER", 0, kFileAttributeDirectory)), &tree.rootdir()}) {
        for (const char* name :
             {"VIDEO_TS.IFO", "VTS_01_1.VOB", "VTS_01_0.IFO", "VIDEO_TS.BUP", "VTS_1A_1.VOB"})
            dir->AddFile(name, Fd(name, 10));
    }
    // Sorting the root reaches the folders below it: neither of them is sorted on its own.
    tree.rootdir().Sort();
    // Folders are in name order after the sort, so OTHER is 0 and VIDEO_TS is 1 although it was
    // added first.
    const TDirEntry& video = tree.rootdir().GetDirList(1);
    ASSERT_EQ(Utf16ToUtf8(video.JolietName()), "VIDEO_TS");
    EXPECT_EQ(FileNames(video),
              (std::vector<std::string>{"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO",
                                        "VTS_01_1.VOB", "VTS_1A_1.VOB"}));
    // A higher weight comes first: VIDEO_TS.IFO with 11199 leads, and VTS_01_1.VOB with 11185
    // follows further down. VTS_1A_1.VOB has no numeric title set, so it weighs 0 and goes to the
    // end.
    EXPECT_EQ(video.GetFileList(0).Weight(), 11199);
    EXPECT_EQ(video.GetFileList(3).Weight(), 11185); // part 1 of title set 1
    EXPECT_EQ(video.GetFileList(4).Weight(), 0);
    const std::vector<std::string> byName{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.IFO",
                                          "VTS_01_1.VOB", "VTS_1A_1.VOB"};
    // Outside VIDEO_TS the same names sort alphabetically, which puts the BUP before the IFO.
    EXPECT_EQ(FileNames(tree.rootdir().GetDirList(0)), byName);
    EXPECT_EQ(FileNames(tree.rootdir()), byName);
}

TEST(ImageTreeTest, AudioWeightsPrecedeVideo) {
    TImageTree tree;
    TDirEntry& audio = tree.rootdir().AddDir(Fd("AUDIO_TS", 0, kFileAttributeDirectory));
    // The weight comes from the name in the find data, not from the path "x", and is there as soon
    // as the file is added.
    EXPECT_EQ(audio.AddFile("x", Fd("AUDIO_PP.IFO")).Weight(), 32000);
    // 31198 - 24 - 3 is 31171, still far above the 11199 that VIDEO_TS.IFO gets in its own folder.
    EXPECT_EQ(audio.AddFile("x", Fd("ATS_02_3.AOB")).Weight(), 31198 - 24 - 3);
    // The video extension has no weight in the audio folder, though the rest of the name is the
    // same.
    EXPECT_EQ(audio.AddFile("x", Fd("ATS_02_3.VOB")).Weight(), 0);
}

TEST(ImageTreeTest, NamesTimesAndTotals) {
    TImageTree tree;
    TFileEntry& file = tree.rootdir().AddFile("/src/Read me.vob", Fd("Read me.vob", 5000));
    // The ISO name is upper case, with an underscore for the space.
    EXPECT_EQ(file.CompIsoName(), "READ_ME.VOB");
    EXPECT_TRUE(file.IsAvStream());
    // 5000 bytes need three sectors of 2048, since two hold just 4096.
    EXPECT_EQ(file.AllocationSize(), 3u);
    EXPECT_EQ(file.FileIndex(), 1);
    EXPECT_EQ(tree.CurrentFileIndex(), 2);
    EXPECT_EQ(tree.ScannedFilestotalSize(), 5000);
    EXPECT_EQ(file.TimeBiais(), -TimeZoneBiasMinutes);
    EXPECT_EQ(file.UTCCreationTime(), file.UTCModificationTime());
    TDirEntry& dir = tree.rootdir().AddDir(Fd("Travel.Notes.2012", 0, kFileAttributeDirectory));
    // For a folder the part after the last dot is dropped and the dot before it becomes an
    // underscore.
    EXPECT_EQ(dir.CompIsoName(), "TRAVEL_NOTES");
    EXPECT_EQ(dir.Dir_Index(), 1);
    // The search ignores case; on the next line a leading backslash in the path is accepted as
    // well.
    EXPECT_EQ(tree.rootdir().FindSubFileIndex(u"READ ME.VOB"), 0);
    EXPECT_EQ(tree.FindMediaFile(u"\\Read me.vob"), &file);
    // Removal takes the file out of the size and sector totals and steps the next file index back
    // from 2 to 1.
    EXPECT_TRUE(tree.rootdir().RemoveFile(file));
    EXPECT_EQ(tree.ScannedFilestotalSize(), 0);
    EXPECT_EQ(tree.ScannedFilestotalSectors(), 0);
    EXPECT_EQ(tree.CurrentFileIndex(), 1);
}

TEST(ImageTreeTest, ShrinkingAndGrowingFragments) {
    TImageTree tree;
    TOn_Media_File_Time time;
    time.Now();
    // An extent is given as start sector, sectors allocated and bytes used: 100 bytes at sector
    // 100 and 50 at sector 200 make the 150 of the file.
    TFileEntry& file =
        tree.rootdir().AddFile("x", 0, time, u"F", {{100, 1, 100}, {200, 1, 50}}, 150);
    EXPECT_TRUE(file.Imported());
    // 90 bytes fit into the first extent, so the second is dropped and the first cut from 100 to
    // 90.
    file.SetSize(90);
    ASSERT_EQ(file.Fragments().size(), 1u);
    EXPECT_EQ(file.Fragments()[0].Len, 90);
    // Growing does not bring the dropped extent back. The remaining one is extended to 150 bytes,
    // which its single sector can hold.
    file.SetSize(150);
    EXPECT_EQ(file.Fragments()[0].Len, 150);
    EXPECT_EQ(file.Fragments()[0].alloc_len, 1u);
    EXPECT_EQ(tree.ScannedFilestotalSize(), 150);
}

TEST(ImageTreeTest, FragmentGeometry) {
    TImageTree tree;
    TOn_Media_File_Time time;
    time.Now();
    TFileEntry& file =
        tree.rootdir().AddFile("x", 0, time, u"F", {{10, 2, 4096}, {12, 1, 10}}, 4106);
    // The second extent starts at 10 + 2 = 12, right where the first ends, so the file is not
    // fragmented.
    EXPECT_FALSE(file.Fragmented());
    EXPECT_FALSE(file.Contiguous()); // the last extent is not whole sectors
    EXPECT_EQ(file.MediaStartLba(), 10u);
    // The end is the last sector used, not the one after it: 12 + 1 - 1.
    EXPECT_EQ(file.MediaEndLba(), 12u);
    // The two neighbouring extents are joined into one of 2 + 1 = 3 sectors.
    EXPECT_TRUE(file.Defragment());
    EXPECT_EQ(file.Fragments().size(), 1u);
    EXPECT_EQ(file.AllocationSize(), 3u);
    file.SetMediaStartLba(50);
    EXPECT_EQ(file.MediaStartLba(), 50u);
}

TEST(ImageTreeTest, HugeFiles) {
    TImageTree tree;
    // The limit depends on the kind of file: 1 GiB for the .vob files and 2 GiB for the .bin files
    // here. A file of exactly the limit is not huge; one byte more makes it so.
    EXPECT_FALSE(tree.rootdir().AddFile("x", Fd("a.vob", 1'073'741'824)).IsHugeFile());
    EXPECT_TRUE(tree.rootdir().AddFile("x", Fd("b.vob", 1'073'741'825)).IsHugeFile());
    EXPECT_FALSE(tree.rootdir().AddFile("x", Fd("c.bin", 2'147'483'648)).IsHugeFile());
    EXPECT_TRUE(tree.rootdir().AddFile("x", Fd("d.bin", 2'147'483'649)).IsHugeFile());
}

TEST(ImageTreeTest, FindAnyFileEntryWildcard) {
    TImageTree tree;
    TDirEntry& a = tree.rootdir().AddDir(Fd("a", 0, kFileAttributeDirectory));
    TDirEntry& b = a.AddDir(Fd("b", 0, kFileAttributeDirectory));
    TFileEntry& deep = b.AddFile("x", Fd("deep.txt"));
    // The wildcard gives a file at any depth when recursing. Without recursion the result is null,
    // because the root itself holds just a folder.
    EXPECT_EQ(tree.rootdir().FindAnyFileEntry(u"*.*", true), &deep);
    EXPECT_EQ(tree.rootdir().FindAnyFileEntry(u"*.*", false), nullptr);
    EXPECT_EQ(tree.FindAnyFileEntry(u"DEEP.TXT"), &deep);
    EXPECT_EQ(tree.rootdir().FindPath(u"\\a\\b"), &b);
    EXPECT_EQ(tree.rootdir().FindPath(u"a\\c"), nullptr);
}

TEST(ImageTreeTest, FindAnyFileEntryBySourcePath) {
    TImageTree tree;
    TDirEntry& sub = tree.rootdir().AddDir(Fd("sub", 0, kFileAttributeDirectory));
    TFileEntry& top = tree.rootdir().AddFile("/src/top.txt", Fd("top.txt"));
    // The source path and the name in the image differ here, so each search shows which of the two
    // it compares.
    TFileEntry& deep = sub.AddFile("/src/Deep.txt", Fd("renamed.txt"));
    struct Case {
        std::u16string name;
        bool recurse, fullPath;
        const TFileEntry* found;
    };
    // With fullPath the source path is compared, otherwise the image name without regard to case.
    // The wildcard ignores that choice and gives the first file.
    const Case cases[] = {
        {u"/src/Deep.txt", true, true, &deep},   {u"/src/Deep.txt", false, true, nullptr},
        {u"/src/deep.txt", true, true, nullptr}, // host paths keep their case
        {u"renamed.txt", true, true, nullptr},   {u"RENAMED.TXT", true, false, &deep},
        {u"/src/top.txt", false, true, &top},    {u"*.*", false, true, &top},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.rootdir().FindAnyFileEntry(c.name, c.recurse, c.fullPath), c.found)
            << Utf16ToUtf8(c.name) << " " << c.recurse << c.fullPath;
}

// Pre-order lists, allocation sums over all and over new files, and drive letters of sources.
TEST(ImageTreeTest, SubtreeListsAndSums) {
    TImageTree tree;
    TOn_Media_File_Time time;
    time.Now();
    TDirEntry& root = tree.rootdir();
    TDirEntry& a = root.AddDir(Fd("a", 0, kFileAttributeDirectory));
    TDirEntry& b = root.AddDir(Fd("b", 0, kFileAttributeDirectory));
    TDirEntry& a1 = a.AddDir(Fd("a1", 0, kFileAttributeDirectory));
    TFileEntry& top = root.AddFile("C:\\top", Fd("top", 3000)); // 2 sectors
    TFileEntry& inA1 = a1.AddFile("d:\\x", Fd("x", 2048));      // 1 sector
    TFileEntry& inB = b.AddFile("/host/y", Fd("y", 4097));      // 3 sectors
    b.AddFile("x", 0, time, u"old", {{300, 4, 8000}}, 8000);    // imported, 4 sectors

    std::vector<TDirEntry*> dirs;
    root.PopulateDirList(dirs);
    // Each folder comes before its subfolders, and a's subtree is finished before b begins.
    EXPECT_EQ(dirs, (std::vector<TDirEntry*>{&root, &a, &a1, &b}));
    std::vector<TFileEntry*> files;
    root.PopulateFileList(files);
    // The imported file "old" is not in this list, although the sums below count it.
    EXPECT_EQ(files, (std::vector<TFileEntry*>{&top, &inA1, &inB}));

    // 2 + 1 + 3 + 4 sectors; the session sum on the next line leaves out the 4 that are already on
    // the medium.
    EXPECT_EQ(root.DataAllocationSize(), 10);
    EXPECT_EQ(root.ThisSessionDataAllocationSize(), 6);
    EXPECT_EQ(b.DataAllocationSize(), 7);
    EXPECT_EQ(b.ThisSessionDataAllocationSize(), 3);

    EXPECT_TRUE(tree.HasSourceFileInDrive('c'));
    EXPECT_TRUE(tree.HasSourceFileInDrive('D'));
    EXPECT_FALSE(tree.HasSourceFileInDrive('E'));
    // A dash asks for sources without a drive letter, which both files in b are.
    EXPECT_TRUE(b.HasSourceFileInDrive('-'));
    EXPECT_FALSE(a.HasSourceFileInDrive('C'));
}

// A copy of a file of an image used as a source keeps where that file's bytes come from.
TEST(ImageTreeTest, CopyOfASourceFileKeepsItsOrigin) {
    TImageTree source;
    TOn_Media_File_Time time;
    time.Now();
    const TFileEntry& original =
        source.rootdir().AddFile("iso<a.iso>\\f", 0, time, u"f", {{40, 1, 100}}, 100);
    TImageTree tree;
    const TFileEntry& copy = tree.rootdir().AddFile(original, u"");
    EXPECT_EQ(copy.IsFromRemovableMedia(), original.IsFromRemovableMedia());
    EXPECT_TRUE(copy.IsFromRemovableMedia());
    EXPECT_EQ(copy.IsFromNetwork(), original.IsFromNetwork());
    // The original has extents on its own medium, but the copy is a new file in this tree.
    EXPECT_FALSE(copy.Imported());
}

TEST(ImageTreeTest, SessionLimitNeedsASessionReadBack) {
    TImageTree tree;
    // Without a session read back the limit is refused and both values stay 0.
    EXPECT_FALSE(tree.SetSessionLimit(5000, 1000));
    EXPECT_EQ(tree.NewSessionStartLba(), 0u);
    EXPECT_EQ(tree.NewSessionFreeBlocks(), 0);
}

TEST(ImageTreeTest, MediaDirIndexStaysDistinctAmongSiblings) {
    TImageTree tree;
    TOn_Media_File_Time time;
    time.Now();
    TDirEntry& first = tree.rootdir().AddDir(u"one", time, 2);
    TDirEntry& second = tree.rootdir().AddDir(u"two", time, 3);
    // The newcomer keeps the index it asks for and pushes its siblings on: "one" moves from 2 to
    // 3, which is taken, so "two" moves from 3 to 4.
    TDirEntry& third = tree.rootdir().AddDir(u"three", time, 2);
    EXPECT_EQ(third.OnMediaDirIndex(), 2);
    EXPECT_EQ(first.OnMediaDirIndex(), 3);
    EXPECT_EQ(second.OnMediaDirIndex(), 4);
}

TEST(ImageTreeTest, VolumeParametersFillMissing) {
    TVolumeParameters v;
    v.Clear();
    // Each value is given in a single file system, so finding it in the others shows that the fill
    // works across them.
    v.Joliet.VolumeId = "DISC";
    v.Iso.CreationDateTime = 100;
    v.Fill_Missing_Parameters();
    EXPECT_EQ(v.Udf.VolumeId, "DISC");
    EXPECT_EQ(v.Iso.VolumeId, "DISC");
    EXPECT_EQ(v.Udf.RecordingDateTime, 100);
    EXPECT_EQ(v.GetCreationDateTime(), 100);
}

TEST(ImageTreeTest, DuplicatesSelectionAndSums) {
    TImageTree tree;
    TDirEntry& root = tree.rootdir();
    TFileEntry& first = root.AddFile("x", Fd("same.txt", 10));
    root.AddFile("x", Fd("same.txt", 20));
    TFileEntry& other = root.AddFile("x", Fd("other.txt", 30));
    root.AddDir(Fd("sub", 0, kFileAttributeDirectory)).AddFile("x", Fd("deep.txt", 40));
    EXPECT_TRUE(first.IsNameDuplicated());
    EXPECT_FALSE(other.IsNameDuplicated());
    // 10 + 20 + 30 in the root itself; the 40 of deep.txt comes in with recursion.
    EXPECT_EQ(root.ContainedFileSize(false), 60);
    EXPECT_EQ(root.ContainedFileSize(true), 100);
    EXPECT_EQ(tree.NewFileSize(), 100);
    // The entry passed in stays and the other holder of its name goes, leaving first and other in
    // the root.
    EXPECT_EQ(root.RemoveDuplicate(first), 1);
    EXPECT_EQ(root.FileCount(), 2);
    other.SetSelected(true);
    EXPECT_EQ(root.RemoveSelected(), 1);
    root.SelectAll();
    // After both removals just first is left in the root; deep.txt in the subfolder is not
    // counted.
    EXPECT_EQ(root.ClearSelection(), 1);
    std::vector<TFileEntry*> all;
    EXPECT_EQ(root.GetAllFiles(all, true), 2);
    // 10 for first and 40 for deep.txt.
    EXPECT_EQ(tree.ScannedFilestotalSize(), 50);
    EXPECT_EQ(root.FindIsoSubFileIndex("same.TXT"), 0);
    EXPECT_NE(root.FindAnyDirEntry(u"SUB", true), nullptr);
    EXPECT_EQ(tree.FirstFile(), &first);
}

TEST(ImageTreeTest, OverlapsAndBounds) {
    TImageTree tree;
    TOn_Media_File_Time time;
    time.Now();
    TFileEntry& a = tree.rootdir().AddFile("x", 0, time, u"a", {{100, 10, 20480}}, 20480);
    TFileEntry& b = tree.rootdir().AddFile("x", 0, time, u"b", {{105, 3, 6144}}, 6144);
    TFileEntry& c = tree.rootdir().AddFile("x", 0, time, u"c", {{200, 1, 10}}, 10);
    EXPECT_TRUE(a.Overlap());
    EXPECT_EQ(a.OverlapCount(), 3u); // sectors 105 to 107
    EXPECT_FALSE(c.Overlap());
    std::vector<TFileEntry*> list;
    // The list names the files that share sectors with b and leaves b itself out.
    EXPECT_EQ(b.GetOverlapList(list), 1);
    EXPECT_EQ(list.front(), &a);
    EXPECT_FALSE(c.OutOfBound());
    // The limit is the first sector that is out of bounds: c at sector 200 breaks it, a ending at
    // 109 does not.
    tree.MediaMaxLba = 200;
    EXPECT_TRUE(c.OutOfBound());
    EXPECT_FALSE(a.OutOfBound());
}

} // namespace image_tree_test
} // namespace pelvor
