// Scanning sources into the tree: source-list lines, destination folders, hidden files,
// links, special files, missing sources, files taken out of ISO images, and the settling of
// files read back from a medium against files scanned from disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage/source_lines.h"
#include "storage_test_support.h"

namespace pelvor {
namespace source_scanner_test {

using namespace test;
namespace fs = std::filesystem;

TEST(SourceLinesTest, ParseSourceLine) {
    // A line holds source, destination and new name separated by tabs, with blanks around a field
    // removed. Text from the bar onward is a comment, so a tab inside it does not start another
    // field.
    struct Case {
        const char* Line;
        bool Ok;
        const char* Source;
        const char* Destination;
        const char* NewName;
    };
    const Case kCases[] = {
        {"  /data/x.txt  ", true, "/data/x.txt", "", ""},
        {"x.txt\tdocs\tnew.txt|comment\there", true, "x.txt", "docs", "new.txt"},
        {"x.txt\t docs \t", true, "x.txt", "docs", ""},
        {"x.txt\tdocs", true, "x.txt", "docs", ""},
        {"   |only a comment", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const Case& c : kCases) {
        // The question marks show that a successful parse clears the fields a line does not give.
        // The line itself is replaced by its source field.
        std::string line = c.Line, destination = "?", newName = "?";
        EXPECT_EQ(ParseSourceLine(line, destination, newName), c.Ok) << c.Line;
        // After a refusal the output strings are not checked, so callers should not rely on them.
        if (!c.Ok) continue;
        EXPECT_EQ(line, c.Source) << c.Line;
        EXPECT_EQ(destination, c.Destination) << c.Line;
        EXPECT_EQ(newName, c.NewName) << c.Line;
    }
}

TEST(SourceLinesTest, IsoSourcesAndMediaPaths) {
    std::string image, inner;
    // Blanks inside the brackets are trimmed, while the inner path keeps its leading backslash. An
    // empty image name, as in iso<>x, is refused.
    EXPECT_TRUE(SplitIsoSourcePath("iso< /a/b.iso >\\VIDEO_TS\\X.IFO", image, inner));
    EXPECT_EQ(image, "/a/b.iso");
    EXPECT_EQ(inner, "\\VIDEO_TS\\X.IFO");
    EXPECT_FALSE(SplitIsoSourcePath("iso<>x", image, inner));
    EXPECT_FALSE(SplitIsoSourcePath("/a/b.iso", image, inner));

    // The drive letter goes, slashes turn into backslashes, and the result starts with a single
    // backslash. A bare drive gives an empty path.
    const std::pair<const char*, const char*> kPaths[] = {
        {"C:", ""},
        {"C:\\data", "\\data"},
        {"\\\\host\\share", "\\host\\share"},
        {"\\x\\y", "\\x\\y"},
        {"/data/music", "\\data\\music"},
        {"rel\\x", "\\rel\\x"},
    };
    for (const auto& [path, expected] : kPaths)
        EXPECT_EQ(ToMediaRootPath(path), expected) << path;
    // The destination takes the place of as many trailing source folders as it has levels.
    EXPECT_EQ(ComposeDestinationPath("C:\\a\\b\\c\\f.txt", "d"), "\\a\\b\\d");
    // The destination has two levels, so it replaces b and c of \a\b\c and leaves \a in front. A
    // source without folders has nothing to replace.
    EXPECT_EQ(ComposeDestinationPath("C:\\a\\b\\c\\f.txt", "d\\e"), "\\a\\d\\e");
    EXPECT_EQ(ComposeDestinationPath("f.txt", "d\\e"), "\\d\\e");
}

class SourceScannerTest : public ::testing::Test {
protected:
    // The three files have different sizes, so a size or content check also tells which of them
    // was taken.
    SourceScannerTest() {
        fs::create_directories(src_.path() / "music" / "inner");
        WriteFile(src_.file("music/a.mp3"), Pattern(10));
        WriteFile(src_.file("music/inner/b.mp3"), Pattern(20));
        WriteFile(src_.file("x.txt"), Pattern(30));
        tree_.OnLog = [this](TImageTree&, TLog_Kind, const std::string& text,
                             const std::vector<FormatArg>& params) {
            // Parameters are put into the text before it is stored, so tests can search for the
            // finished message including its file name.
            log_ += SafeFormatArgs(text, params) + "\n";
        };
    }

    std::string Music() const { return src_.file("music"); }

    ScratchFolder src_;
    TImageTree tree_;
    std::string log_;
};

TEST_F(SourceScannerTest, SingleFolderLineFillsTheDestinationItself) {
    tree_.DestinationRoot = "target";
    // With a single folder line the contents go straight into target, without a music level
    // between.
    ASSERT_TRUE(tree_.ScanList({Music() + "/*.*"}, false, false, false));
    EXPECT_NE(tree_.FindMediaFile(u"target\\a.mp3"), nullptr);
    EXPECT_NE(tree_.FindMediaFile(u"target\\inner\\b.mp3"), nullptr);
    EXPECT_TRUE(tree_.HasHDFiles());
}

TEST_F(SourceScannerTest, SeveralLinesOrAlwaysUsePathNameMakeAFolderOfTheSource) {
    // With two lines the folder keeps its own name below its destination, giving disc\music. The
    // file line names no destination and lands in the root.
    ASSERT_TRUE(tree_.ScanList({Music() + "\tdisc", src_.file("x.txt")}, false, false, false));
    EXPECT_NE(tree_.FindMediaFile(u"disc\\music\\a.mp3"), nullptr);
    EXPECT_NE(tree_.FindMediaFile(u"x.txt"), nullptr);

    TImageTree single;
    // The second flag is what keeps the music level here, since a single line would otherwise drop
    // it. A fresh tree keeps the earlier scan out of the result.
    ASSERT_TRUE(single.ScanList({Music()}, false, true, false));
    EXPECT_NE(single.FindMediaFile(u"music\\inner\\b.mp3"), nullptr);
}

TEST_F(SourceScannerTest, FileLineWithDestinationAndNewName) {
    // The comment line and the line holding just a bar add neither a file nor a skipped source.
    // The missing file does not make the scan fail.
    ASSERT_TRUE(tree_.ScanList({src_.file("x.txt") + "\tdocs\tnew.txt|note", "; a comment", "   |",
                                src_.file("missing.txt")},
                               false, false, false));
    const TFileEntry* file = tree_.FindMediaFile(u"docs\\new.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->OriginalFilePath(), src_.file("x.txt"));
    EXPECT_EQ(tree_.TotalFilecount(), 1);
    // The missing source is reported, not dropped silently.
    ASSERT_EQ(tree_.SkippedSources().size(), 1u);
    EXPECT_EQ(tree_.SkippedSources()[0], src_.file("missing.txt"));
    EXPECT_NE(log_.find("missing.txt\" skipped"), std::string::npos) << log_;
}

TEST_F(SourceScannerTest, HiddenFilesFollowTheOptionHiddenFoldersAreScanned) {
    fs::create_directories(src_.path() / "music" / ".hidden folder");
    WriteFile(src_.file("music/.hidden folder/seen.txt"), Pattern(1));
    WriteFile(src_.file("music/.hidden.txt"), Pattern(1));
    // The option filters files by their own name: .hidden.txt is left out, but .hidden folder is
    // entered and seen.txt inside it is kept.
    tree_.IncludeHidden = false;
    // ScanSingle puts the contents of SourceRoot directly into the tree's root, so the paths below
    // have no music level.
    tree_.SourceRoot = Music();
    ASSERT_TRUE(tree_.ScanSingle());
    EXPECT_NE(tree_.FindMediaFile(u".hidden folder\\seen.txt"), nullptr);
    EXPECT_EQ(tree_.FindMediaFile(u".hidden.txt"), nullptr);
}

TEST_F(SourceScannerTest, LinksAreFollowedButNotInALoopSpecialFilesAreSkipped) {
    // This link leads back to the folder that contains it, so following it would never end.
    fs::create_symlink(src_.path() / "music", src_.path() / "music" / "inner" / "back up");
    fs::create_symlink(src_.path() / "x.txt", src_.path() / "music" / "linked.txt");
    fs::create_symlink(src_.path() / "nowhere", src_.path() / "music" / "dangling");
    // Opening a pipe for reading normally waits for a writer, so a scan must recognise it without
    // opening it.
    ASSERT_EQ(mkfifo(src_.file("music/pipe").c_str(), 0644), 0);
    tree_.SourceRoot = Music();
    ASSERT_TRUE(tree_.ScanSingle());
    const TFileEntry* linked = tree_.FindMediaFile(u"linked.txt");
    ASSERT_NE(linked, nullptr);
    // The size is that of the target x.txt, not of the link.
    EXPECT_EQ(linked->Size(), 30);
    EXPECT_EQ(tree_.FindMediaFile(u"pipe"), nullptr);
    // The one folder is inner; the link back to music adds none.
    EXPECT_EQ(tree_.TotalDirCount(), 1);
    // The looping link, the dangling link and the pipe are each reported.
    EXPECT_EQ(tree_.SkippedSources().size(), 3u);
    EXPECT_NE(log_.find("contains it"), std::string::npos) << log_;
}

TEST_F(SourceScannerTest, FolderThatCannotBeListedIsReported) {
    tree_.SourceRoot = src_.file("gone");
    // A root that cannot be listed still counts as a completed scan, so callers have to look at
    // SkippedSources to notice it.
    ASSERT_TRUE(tree_.ScanSingle());
    ASSERT_EQ(tree_.SkippedSources().size(), 1u);
    EXPECT_NE(log_.find("cannot be listed"), std::string::npos) << log_;
}

TEST_F(SourceScannerTest, ASecondScanIsRefusedWhileOneRuns) {
    bool refused = false;
    // The callback runs in the middle of a scan and calls back into the same tree, which is how a
    // second scan is attempted while the first is active.
    tree_.OnBuildProgress = [&](TImageTree& tree, std::uint16_t, TBUILD_IMAGE_OP op) {
        if (op == BIO_SCAN_FILE && !refused) {
            const std::size_t files = static_cast<std::size_t>(tree.TotalFilecount());
            // Both ways of starting a scan must return false, and the unchanged file count shows
            // that neither added anything before refusing.
            refused = !tree.ScanSingle() && !tree.ScanSingleFile(src_.file("x.txt"), "") &&
                      static_cast<std::size_t>(tree.TotalFilecount()) == files;
        }
    };
    tree_.SourceRoot = Music();
    ASSERT_TRUE(tree_.ScanSingle());
    EXPECT_TRUE(refused);
    // The running state must be cleared at the end, or later scans of this tree would be refused
    // too.
    EXPECT_FALSE(tree_.Scanning());
}

TEST_F(SourceScannerTest, AbortStopsTheList) {
    tree_.OnBuildProgress = [](TImageTree& tree, std::uint16_t, TBUILD_IMAGE_OP op) {
        // The request is made at the first file reported. That file is still added, but neither
        // the rest of the folder nor the second line is scanned, hence a count of 1.
        if (op == BIO_SCAN_FILE) tree.Abort_Query = true;
    };
    EXPECT_FALSE(tree_.ScanList({Music(), src_.file("x.txt")}, false, false, false));
    EXPECT_EQ(tree_.TotalFilecount(), 1);
}

class IsoSourceTest : public SourceScannerTest {
protected:
    std::string MakeImage() {
        TImageTree writer;
        writer.IncludeIso = writer.IncludeJoliet = writer.IncludeUdf = true;
        writer.CacheStrategy = cache_all;
        writer.SourceRoot = Music();
        writer.ScanSingle();
        // The image lies beside the music folder, not in it, so later scans of music do not pick
        // it up.
        const std::string image = src_.file("music.iso");
        // An EXPECT is used because the fatal ASSERT macros return without a value and cannot
        // stand in a function that returns a string.
        EXPECT_TRUE(writer.BuildStructures(image, true));
        return image;
    }
};

TEST_F(IsoSourceTest, FilesTakenOutOfAnImageAreWrittenIntoANewOne) {
    const std::string image = MakeImage();
    // The lines cover a renamed file, a file for the root, a name the image lacks and an image
    // that does not exist. The last two are logged, and the scan still succeeds.
    ASSERT_TRUE(tree_.ScanList({"iso<" + image + ">\\inner\\b.mp3\tfrom iso\trenamed.mp3",
                                "iso<" + image + ">\\a.mp3", "iso<" + image + ">\\none.mp3",
                                "iso</no/such.iso>\\a.mp3"},
                               false, false, false));
    const TFileEntry* renamed = tree_.FindMediaFile(u"from iso\\renamed.mp3");
    ASSERT_NE(renamed, nullptr);
    // A file taken from another image counts as a source still to be written, not as one already
    // on this tree's medium.
    EXPECT_FALSE(renamed->Imported());
    // The ISO name still comes from the source image, although the tree shows the file as
    // renamed.mp3.
    EXPECT_EQ(renamed->CompIsoName(), "B.MP3");
    EXPECT_NE(tree_.FindMediaFile(u"a.mp3"), nullptr);
    // Both lines share one reading of the image.
    EXPECT_EQ(tree_.GetIsoSource(image, false), tree_.GetIsoSource(image, false));
    // Without this check, two null results would pass the comparison above.
    EXPECT_NE(tree_.GetIsoSource(image, false), nullptr);
    EXPECT_NE(log_.find("iso file \"\\none.mp3\" in iso image"), std::string::npos) << log_;
    EXPECT_NE(log_.find("iso source file \"/no/such.iso\" not found or invalid"),
              std::string::npos);

    tree_.IncludeIso = tree_.IncludeJoliet = tree_.IncludeUdf = true;
    tree_.CacheStrategy = cache_all;
    const std::string copy = src_.file("copy.iso");
    // Building has to fetch the file data out of music.iso, and reading the copy back shows that
    // the content arrived.
    ASSERT_TRUE(tree_.BuildStructures(copy, true));
    TImageTree back;
    ASSERT_TRUE(back.ReadIso(copy));
    const TFileEntry* file = back.FindMediaFile(u"from iso\\renamed.mp3");
    ASSERT_NE(file, nullptr);
    std::unique_ptr<TStream> stream = file->GetMediaReadStream(nullptr);
    Bytes bytes(20);
    ASSERT_EQ(stream->Read(bytes.data(), 20), 20);
    EXPECT_EQ(bytes, Pattern(20));
}

TEST_F(IsoSourceTest, FileReadBackSettlesAgainstTheScannedFileByPolicy) {
    // A fraction of a second that the medium does not keep must not make the source newer.
    const auto time = fs::last_write_time(src_.file("music/a.mp3"));
    // The time is cut to the whole second and 900 ms are added, so 12.3 s becomes 12.9 s. This has
    // to happen before the image is made, so that the image records the same second.
    fs::last_write_time(src_.file("music/a.mp3"),
                        time - time.time_since_epoch() % std::chrono::seconds(1) +
                            std::chrono::milliseconds(900));
    const std::string image = MakeImage();
    // The scanned a.mp3 has the same size and is not newer than the one in the image.
    struct Case {
        TFILE_UPDATE_POLICY Policy;
        bool BecomesMediumCopy;
    };
    // With equal size and no newer source, the older-or-size-differs policy accepts the medium's
    // copy, as does the never policy. The always policy keeps the file scanned from disk.
    for (const Case c :
         {Case{FUP_OLDERORSIZEDIFFER, true}, Case{FUP_ALWAYS, false}, Case{FUP_NEVER, true}}) {
        TImageTree tree;
        tree.DupeFilePolicy = c.Policy;
        tree.SourceRoot = Music();
        ASSERT_TRUE(tree.ScanSingle());
        // The order matters: the disk is scanned first, so reading the image is what brings up the
        // duplicate and applies the policy.
        ASSERT_TRUE(tree.ReadIso(image));
        const TFileEntry* file = tree.FindMediaFile(u"a.mp3");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Imported(), c.BecomesMediumCopy) << c.Policy;
        // The two versions settle into one entry. The count covers the root's own files, so
        // inner\b.mp3 is not part of it.
        EXPECT_EQ(tree.rootdir().FileCount(), 1);
    }
}

} // namespace source_scanner_test
} // namespace pelvor
