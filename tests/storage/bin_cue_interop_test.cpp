// BIN/CUE images made from an ISO image that genisoimage wrote, in MODE1/2352 and MODE2/2352:
// bchunk turns the mode 1 pair back into the very ISO, and the system reads either sheet as it
// reads the ISO: the same tree, the same bytes, the same listing of the image tool.
#include <gtest/gtest.h>

#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage_test_support.h"
#include "tests/common/peer_tools.h"
#include "tests/storage/bin_cue_fixture.h"

namespace pelvor {
namespace bin_cue_interop_test {

using namespace test;

// Every file and folder of a tree with its size and content.
void Describe(const TDirEntry& dir, const std::string& prefix, std::map<std::string, Bytes>& out) {
    for (std::int32_t i = 0; i < dir.FileCount(); ++i) {
        const TFileEntry& file = dir.GetFileList(i);
        Bytes content(static_cast<std::size_t>(file.Size()));
        std::unique_ptr<TStream> stream = file.GetMediaReadStream(nullptr);
        // An empty file has nothing to read and stays an empty entry. Without a stream the content
        // stays zeros of the stated size, which shows up as a difference when trees are compared.
        if (stream && !content.empty())
            stream->ReadBuffer(content.data(), static_cast<std::int32_t>(content.size()));
        out[prefix + Utf16ToUtf8(file.JolietName())] = std::move(content);
    }
    for (std::int32_t i = 0; i < dir.DirCount(); ++i) {
        // The trailing slash keeps folder keys apart from file keys and serves as the prefix for
        // the level below, as in "sub/deeper/big.bin".
        const std::string name = prefix + Utf16ToUtf8(dir.GetDirList(i).JolietName()) + "/";
        out[name] = {};
        Describe(dir.GetDirList(i), name, out);
    }
}

std::map<std::string, Bytes> TreeOf(const std::string& image) {
    TImageTree tree;
    EXPECT_TRUE(tree.ReadIso(image)) << image;
    // The prefix holds the name of the opened image, so it is checked here and kept out of the
    // map, which must compare equal between images.
    EXPECT_EQ(tree.FileAccessPrefix, "iso<" + image + ">");
    std::map<std::string, Bytes> described;
    Describe(tree.rootdir(), "", described);
    return described;
}

// Builds the ISO and both BIN/CUE pairs once for the whole suite, since that needs an outside
// program. The tests share the folder, so they must leave these images unchanged and write their
// own files under other names.
class BinCueInteropTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder();
        const fs::path src = folder_->path() / "src";
        fs::create_directories(src / "sub" / "deeper");
        WriteFile((src / "empty.dat").string(), {});
        // The sizes test sector limits: 2049 bytes spill one byte into a second 2048-byte sector,
        // and 300000 bytes fill 146 sectors and leave 992 bytes for another.
        WriteFile((src / "sector plus.bin").string(), Pattern(2049, 1));
        WriteFile((src / "sub" / "deeper" / "big.bin").string(), Pattern(300'000, 2));
        WriteFile((src / "caf\u00e9.txt").string(), Pattern(700, 3));
        // Joliet names are needed because the trees are compared by them, and they keep the blank
        // and the accented letter.
        const Result made = RunPeer("genisoimage -quiet -J -joliet-long -V BINCUE -o " +
                                    Quote(Iso()) + " " + Quote(src));
        ASSERT_EQ(made.Status, 0) << made.Output;
        for (const RawTrackMode mode : {RawTrackMode::Mode1, RawTrackMode::Mode2Form1})
            WriteBinCue(Iso(), Path(mode, ".bin"), Path(mode, ".cue"), mode);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    static std::string Iso() { return folder_->file("image.iso"); }
    static std::string Path(RawTrackMode mode, const char* extension) {
        return folder_->file((mode == RawTrackMode::Mode1 ? "mode1" : "mode2") +
                             std::string(extension));
    }

    static ScratchFolder* folder_;
};

ScratchFolder* BinCueInteropTest::folder_ = nullptr;

TEST_F(BinCueInteropTest, BchunkGivesTheIsoBackFromTheMode1Pair) {
    const std::string base = folder_->file("back");
    const Result run = RunPeer("bchunk " + Quote(Path(RawTrackMode::Mode1, ".bin")) + " " +
                               Quote(Path(RawTrackMode::Mode1, ".cue")) + " " + Quote(base));
    ASSERT_EQ(run.Status, 0) << run.Output;
    // bchunk adds the track number and extension to the base name. Byte equality shows that the
    // user data of the sectors was written whole and in order.
    EXPECT_EQ(ReadFile(base + "01.iso"), ReadFile(Iso()));
}

TEST_F(BinCueInteropTest, EitherSheetReadsAsTheIso) {
    const std::map<std::string, Bytes> iso = TreeOf(Iso());
    // Four files and two folders make six entries. The count keeps two equally empty trees from
    // passing as a match.
    EXPECT_EQ(iso.size(), 6u);
    for (const RawTrackMode mode : {RawTrackMode::Mode1, RawTrackMode::Mode2Form1}) {
        SCOPED_TRACE(Path(mode, ".cue"));
        EXPECT_EQ(TreeOf(Path(mode, ".cue")), iso);
    }
}

TEST_F(BinCueInteropTest, ASheetThatCannotBeReadIsLoggedAndOpensNothing) {
    const std::string sheet = folder_->file("wave.cue");
    // The sheet names a WAVE file, a type the decoder refuses, so no audio file has to exist.
    WriteFile(sheet, {'F', 'I', 'L', 'E', ' ', 'x', ' ', 'W', 'A', 'V', 'E'});
    TImageTree tree;
    std::vector<std::string> logged;
    tree.OnLog = [&](TImageTree&, TLog_Kind kind, const std::string& text,
                     const std::vector<FormatArg>& params) {
        // Only critical messages are kept, so other log output does not disturb the exact
        // comparison below, which covers both failed calls together.
        if (kind == LK_CRITICAL) logged.push_back(SafeFormatArgs(text, params));
    };
    EXPECT_FALSE(tree.ReadIso(sheet));
    EXPECT_FALSE(tree.ReadIso(folder_->file("none.cue")));
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "Exception in CUE decoder : CUE error: support only BINARY file type",
                          "Errors in CUE decoding"}));
}

#ifdef PELVOR_IMAGETOOL
TEST_F(BinCueInteropTest, TheImageToolListsEitherSheetAsTheIso) {
    const auto list = [](const std::string& image) {
        // The macro is a string literal with the tool's path, quoted here for the shell.
        return RunPeer(std::string("'") + PELVOR_IMAGETOOL + "' list " + Quote(image));
    };
    const Result iso = list(Iso());
    ASSERT_EQ(iso.Status, 0) << iso.Output;
    // A known row is looked for first, so that matching but empty listings cannot pass the
    // comparison below.
    EXPECT_NE(iso.Output.find("\\sub\\deeper\\big.bin\t300000\t"), std::string::npos) << iso.Output;
    for (const RawTrackMode mode : {RawTrackMode::Mode1, RawTrackMode::Mode2Form1}) {
        const Result sheet = list(Path(mode, ".cue"));
        ASSERT_EQ(sheet.Status, 0) << sheet.Output;
        // The whole output is compared, so the listing must not depend on the image's name or
        // format.
        EXPECT_EQ(sheet.Output, iso.Output);
    }
}
#endif

} // namespace bin_cue_interop_test
} // namespace pelvor
