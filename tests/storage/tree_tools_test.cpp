// Operations on finished trees: checking a written image against its sources, comparing a
// tree read back with a folder, extracting it, enumerating a folder with a mask and listing
// files by kind.
#include <gtest/gtest.h>

#include "foundation/unicode_text.h"
#include "storage/file_mask.h"
#include "storage/folder_enumeration.h"
#include "storage/image_tree.h"
#include "storage/zel_file_stream.h"
#include "storage_test_support.h"
#include "tests/common/peer_tools.h"

namespace pelvor {
namespace tree_tools_test {

using namespace test;

// The source folder mixes the cases the tools must tell apart: video files in a subfolder, plain
// files beside it, a file of no bytes and an empty folder. Each non-empty file is made with its
// own second argument to Pattern, so that contents can be told from one another.
class TreeToolsTest : public ::testing::Test {
protected:
    TreeToolsTest() {
        fs::create_directories(src_.path() / "VIDEO_TS");
        fs::create_directories(src_.path() / "empty");
        WriteFile(src_.file("VIDEO_TS/VIDEO_TS.IFO"), Pattern(4000, 1));
        WriteFile(src_.file("VIDEO_TS/VTS_01_1.VOB"), Pattern(70000, 2));
        WriteFile(src_.file("VIDEO_TS/VTS_01_0.BUP"), Pattern(4000, 3));
        WriteFile(src_.file("notes.txt"), Pattern(100, 4));
        WriteFile(src_.file("zero.bin"), {});
    }

    // Scans the source and writes the image; the writing tree keeps the layout.
    std::string Write(TImageTree& tree, const std::string& name = "image.iso") {
        // The options and SourceRoot are set before ScanSingle, and the scan comes before
        // BuildStructures, which lays out what the scan found.
        tree.IncludeIso = tree.IncludeJoliet = tree.IncludeUdf = true;
        tree.CacheStrategy = cache_all;
        tree.SourceRoot = src_.path().string();
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(tree.ScanSingle());
        const std::string image = work_.file(name);
        EXPECT_TRUE(tree.BuildStructures(image, true));
        return image;
    }

    // Two folders, so that images and extracted files land outside the folder being scanned and
    // compared.
    ScratchFolder src_, work_;
};

TEST_F(TreeToolsTest, WrittenImageMatchesItsSourcesUntilOneChanges) {
    TImageTree tree;
    const std::string image = Write(tree);
    auto medium = TZelFileStream::Create_to_read(image);
    std::vector<std::int64_t> failures;
    // The position argument doubles as a failure code: values below zero are the MCF_ constants,
    // so progress calls are left out and only failures are collected.
    tree.OnFileOp = [&](TImageTree&, TFileEntry*, std::int64_t pos, std::int64_t, std::int64_t,
                        std::int64_t, bool&) {
        if (pos < 0) failures.push_back(pos);
    };
    // Starts true to prove that a check which runs to its end clears it.
    bool finishNow = true;
    EXPECT_TRUE(tree.rootdir().CheckOnMedia(medium.get(), finishNow, false));
    EXPECT_FALSE(finishNow);
    EXPECT_TRUE(failures.empty());

    // One flipped bit leaves the size at 70000, so only a comparison of the bytes can find the
    // change.
    Bytes changed = Pattern(70000, 2);
    changed[50000] ^= 1;
    WriteFile(src_.file("VIDEO_TS/VTS_01_1.VOB"), changed);
    fs::remove(src_.file("notes.txt"));
    EXPECT_FALSE(tree.rootdir().CheckOnMedia(medium.get(), finishNow, false));
    // Both failures are reported, so the first does not end the check. The order is fixed too:
    // notes.txt in the root comes before the VOB in the subfolder.
    EXPECT_EQ(failures, (std::vector<std::int64_t>{MCF_SOURCE_MISSING, MCF_BYTES_DIFFER}));
}

TEST_F(TreeToolsTest, StoppedCheckDoesNotAnswerThatTheFilesMatch) {
    // One byte more than 10,485,760, the limit the callback tests; the next largest source has
    // 70000 bytes, so only this file can trigger the stop.
    WriteFile(src_.file("big.bin"), Pattern(10'485'761, 5));
    TImageTree tree;
    const std::string image = Write(tree);
    auto medium = TZelFileStream::Create_to_read(image);
    tree.OnFileOp = [](TImageTree&, TFileEntry* file, std::int64_t pos, std::int64_t, std::int64_t,
                       std::int64_t, bool& opOk) {
        // Requiring a position above zero lets the call at the start of the file pass and ignores
        // the negative failure codes, so the stop falls inside the file.
        if (file->Size() > 10'485'760 && pos > 0) opOk = false;
    };
    // A stop must give false and set finishNow in both modes, or a caller would take an unfinished
    // check for a match.
    for (const bool fast : {true, false}) {
        bool finishNow = false;
        EXPECT_FALSE(tree.rootdir().CheckOnMedia(medium.get(), finishNow, fast)) << fast;
        EXPECT_TRUE(finishNow);
    }
}

TEST_F(TreeToolsTest, TreeReadBackComparesWithTheFolderAndExtractsAsIt) {
    TImageTree writer;
    const std::string image = Write(writer);
    TImageTree tree;
    ASSERT_TRUE(tree.ReadIso(image));
    std::vector<std::string> report;
    EXPECT_EQ(
        tree.CompareToFolder(nullptr, src_.path().string(), COMPSETTING_FULL_COMPARE, &report), 0);

    const std::string out = work_.file("out");
    ASSERT_TRUE(tree.RipToFolder(nullptr, out));
    // The empty folder creates nothing; everything else is there byte for byte.
    fs::remove(src_.path() / "empty");
    // diff -r exits with 0 only when both folders hold the same names and bytes, so a missing,
    // extra or altered file fails here.
    const Result diff = RunPeer("diff -r " + Quote(src_.path()) + " " + Quote(out));
    EXPECT_EQ(diff.Status, 0) << diff.Output;
    // A tolerance instead of equality, since a time can lose its fraction of a second on the way
    // through the image.
    EXPECT_LT(std::chrono::abs(fs::last_write_time(out + "/notes.txt") -
                               fs::last_write_time(src_.file("notes.txt"))),
              std::chrono::seconds(1));

    // The new content has the old length of 100, so the size gives nothing away. With the removed
    // file it makes the 2 differences counted next.
    WriteFile(src_.file("notes.txt"), Pattern(100, 9));
    fs::remove(src_.file("zero.bin"));
    EXPECT_EQ(
        tree.CompareToFolder(nullptr, src_.path().string(), COMPSETTING_FULL_COMPARE, &report), 2);
    EXPECT_NE(
        std::find(report.begin(), report.end(), "FILE MISSING: \"" + src_.file("zero.bin") + "\""),
        report.end());
    // The same two differences are still there, but the abort flag ends the comparison at the
    // first, hence 1. The report may be null.
    EXPECT_EQ(tree.CompareToFolder(nullptr, src_.path().string(),
                                   COMPSETTING_FULL_COMPARE | COMPSETTING_ABORT_IF_DIFF, nullptr),
              1);
}

// Names read from a medium may hold separators, NUL or dots that would lead out of the target.
// Extraction must turn them into plain names below it.
TEST_F(TreeToolsTest, ExtractionKeepsNamesFromTheMediumInsideTheTarget) {
    MemoryStream medium(Pattern(4 * 2048, 7));
    TImageTree tree;
    TOn_Media_File_Time times;
    // The explicit length of 3 keeps the NUL inside the name; built from the literal alone, the
    // string would end after x.
    const std::u16string kNames[] = {u".", u"a/b", std::u16string(u"x\0y", 3), u"/.."};
    for (const std::u16string& name : kNames)
        tree.rootdir().AddFile("", 0, times, name, {{1, 1, 100}}, 100);
    tree.rootdir().AddDir(u"..", times, 2).AddFile("", 0, times, u"deep", {{2, 1, 10}}, 10);
    const fs::path target = work_.path() / "nest" / "target";
    std::string log;
    tree.OnLog = [&](TImageTree&, TLog_Kind, const std::string& text,
                     const std::vector<FormatArg>& params) {
        log += SafeFormatArgs(text, params) + "\n";
    };
    ASSERT_TRUE(tree.RipToFolder(&medium, target.string())) << log;
    std::set<std::string> found;
    // The walk starts at the work folder, two levels above the target, so a file that climbed out
    // through ".." would show up as an extra entry.
    for (const auto& entry : fs::recursive_directory_iterator(work_.path()))
        found.insert(fs::relative(entry.path(), work_.path()).string());
    // Separators and NUL become "_": "a/b" gives "a_b" and "/.." gives "_..". The names "." and
    // ".." become "_" and "__", and the folder keeps its file under the new name.
    EXPECT_EQ(found, (std::set<std::string>{"nest", "nest/target", "nest/target/__",
                                            "nest/target/_", "nest/target/a_b", "nest/target/x_y",
                                            "nest/target/_..", "nest/target/__/deep"}));
}

TEST_F(TreeToolsTest, NamesThatMapOntoOneHostNameAreAllExtracted) {
    MemoryStream medium(Pattern(8 * 2048, 7));
    TImageTree tree;
    TOn_Media_File_Time times;
    // ".", "/" and NUL all become "_", which the medium also holds; ".." and "__" meet too.
    const std::u16string kNames[] = {u".", u"/", std::u16string(1, u'\0'), u"_", u"__"};
    std::uint32_t sector = 0;
    // Each file gets a sector of its own, so its bytes tell which entry it came from: "." has
    // sector 0, and "_", fourth in the list, has sector 3.
    for (const std::u16string& name : kNames)
        tree.rootdir().AddFile("", 0, times, name, {{sector++, 1, 100}}, 100);
    tree.rootdir().AddDir(u"..", times, 2).AddFile("", 0, times, u"deep", {{sector, 1, 10}}, 10);
    const fs::path target = work_.path() / "target";
    ASSERT_TRUE(tree.RipToFolder(&medium, target.string()));
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        found.insert(fs::relative(entry.path(), target).string());
    EXPECT_EQ(found, (std::set<std::string>{"_", "_ (2)", "_ (3)", "_ (4)", "__", "__ (2)",
                                            "__ (2)/deep"}));
    // The names the host takes as they are keep them.
    EXPECT_EQ(ReadFile((target / "_").string()),
              Bytes(medium.data().begin() + 3 * 2048, medium.data().begin() + 3 * 2048 + 100));
    // Every file kept its own bytes: none was written over by another.
    std::set<Bytes> contents;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (entry.is_regular_file()) contents.insert(ReadFile(entry.path().string()));
    // Five files in the root and the one in the folder.
    EXPECT_EQ(contents.size(), 6u);
}

TEST_F(TreeToolsTest, FileEndingEarlyOnTheMediumFailsAndLeavesNothing) {
    MemoryStream medium(Pattern(3 * 2048, 7));
    TImageTree tree;
    // The entry claims 4096 bytes from sector 2, but the medium ends after sector 2, so only the
    // first 2048 can be read.
    tree.rootdir().AddFile("", 0, TOn_Media_File_Time(), u"cut.bin", {{2, 2, 4096}}, 4096);
    EXPECT_FALSE(tree.RipToFolder(&medium, work_.file("out")));
    // is_empty throws for a path that does not exist, so this also shows that the target folder
    // was created while the partial file was removed.
    EXPECT_TRUE(fs::is_empty(work_.file("out")));
}

TEST_F(TreeToolsTest, FolderEnumerationWithMasks) {
    TImageTree writer;
    const std::string image = Write(writer);
    TImageTree tree;
    ASSERT_TRUE(tree.ReadIso(image));
    // Walks with first and next until null; sorting frees the expectations from the order of the
    // walk.
    const auto names = [&](const std::string& path) {
        std::vector<std::string> result;
        TFolderEnumeration walk(tree, path);
        for (TFileEntry* file = walk.first(); file; file = walk.next())
            result.push_back(Utf16ToUtf8(file->JolietName()));
        std::sort(result.begin(), result.end());
        return result;
    };
    // The path may name the image before the folder. Both the iso prefix and the mask ignore case.
    EXPECT_EQ(names("iso<" + image + ">\\VIDEO_TS\\*.vob"),
              std::vector<std::string>{"VTS_01_1.VOB"});
    EXPECT_EQ(names("ISO<" + image + ">\\VIDEO_TS\\*.*").size(), 3u);
    // Each question mark stands for one character, so VTS_01_1.VOB and VTS_01_0.BUP match while
    // VIDEO_TS.IFO does not.
    EXPECT_EQ(names("\\VIDEO_TS\\VTS_??_?.*").size(), 2u);
    EXPECT_TRUE(names("\\NOWHERE\\*.*").empty());
    EXPECT_TRUE(names("\\VIDEO_TS\\*.XYZ").empty());

    TFolderEnumeration walk(tree, "\\notes.txt");
    TFindData fd;
    // A value other than zero shows that FillFindData clears the record while the walk has no
    // current file, as before first is called.
    fd.Size = 1;
    walk.FillFindData(fd);
    EXPECT_EQ(fd.Size, 0);
    ASSERT_NE(walk.first(), nullptr);
    walk.FillFindData(fd);
    EXPECT_EQ(fd.FileName, "notes.txt");
    EXPECT_EQ(fd.AlternateFileName, "NOTES.TXT");
    EXPECT_EQ(fd.Size, 100);
}

TEST_F(TreeToolsTest, FileListsByKind) {
    TImageTree tree;
    tree.SourceRoot = src_.path().string();
    ASSERT_TRUE(tree.ScanSingle());
    TFileList list;
    // Kinds are extensions separated by semicolons. With false as last argument the texts are
    // paths inside the tree with backslashes; with true, as further down, they are source paths on
    // the host.
    tree.BuildFileList(".txt;.bin", list, false);
    std::vector<std::string> texts;
    for (const TFileListItem& item : list)
        texts.push_back(item.Text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"\\notes.txt", "\\zero.bin"}));
    std::int32_t count = 0;
    EXPECT_EQ(tree.TotalSizeOfFileKind(".txt", count), 100);
    EXPECT_EQ(count, 1);

    TFileList all;
    const TFileMask vobs("*.VOB");
    tree.rootdir().BuildFileList(&vobs, all, true);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Text, src_.file("VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_EQ(all[0].Entry->Size(), 70000);
}

} // namespace tree_tools_test
} // namespace pelvor
