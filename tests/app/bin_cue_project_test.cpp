// A BIN/CUE image opened through its sheet: the project shows the tree of the ISO it was made
// from, keeps the sheet as its image, saves and burns the sheet, rebuilds a patched ISO from
// it, and says why a sheet it cannot read opened nothing.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/app/project_fixture.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/storage/bin_cue_fixture.h"

namespace pelvor::test {
namespace bin_cue_project_test {

namespace fs = std::filesystem;

// The project's files as "/path" with their sizes, and its folders as "/path/".
void ListProject(const TManagerFolderEntry& folder, const std::string& path, Listing& listing) {
    for (std::int32_t i = 0; i < folder.FileCount(false); ++i)
        listing[path + "/" + folder.GetFiles(i).TargetName()] = folder.GetFiles(i).Size;
    // A folder's key ends in a slash, so an empty folder is listed too and cannot collide with a
    // file's key. From an empty path, the nested folder B in A gives "/A/" and then "/A/B/".
    for (std::int32_t i = 0; i < folder.FolderCount(false); ++i) {
        const std::string name = path + "/" + folder.GetFolders(i).TargetName();
        listing[name + "/"] = 0;
        ListProject(folder.GetFolders(i), name, listing);
    }
}

// Each test starts from one ISO of three files in nested folders. Sheet wraps that ISO in a
// BIN/CUE pair, and ProjectListing flattens the open project into a map that can be compared
// whole.
class BinCueProjectTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        // 5000 bytes need three sectors of 2048, so reading this file back crosses sector
        // boundaries in the raw image.
        images_.Write("src/A/B/deep.txt", std::string(5000, 'd'));
        images_.Write("src/A/one.txt", std::string(10, 'o'));
        images_.Write("src/top.txt", std::string(3, 't'));
        iso_ = images_.file("disc.iso");
        // The volume name given here is the project name expected after loading.
        const Result made = RunPeer("genisoimage -quiet -J -V BINCUE -o " + Quote(iso_) + " " +
                                    Quote(images_ / "src"));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its image.
        ASSERT_EQ(made.Status, 0) << made.Output;
    }

    std::string Sheet(RawTrackMode mode) {
        // Each mode has file names of its own, so making one pair does not overwrite the other.
        const std::string name = mode == RawTrackMode::Mode1 ? "mode1" : "mode2";
        return WriteBinCue(iso_, images_ / (name + ".bin"), images_ / (name + ".cue"), mode);
    }
    Listing ProjectListing() {
        Listing listing;
        ListProject(Root(), "", listing);
        return listing;
    }

    ScratchFolder images_;
    std::string iso_;
};

TEST_F(BinCueProjectTest, TheSheetOpensWithTheTreeOfItsIso) {
    ASSERT_TRUE(project_->LoadFromFile(iso_));
    const Listing fromIso = ProjectListing();
    // Three files plus the folders "/A/" and "/A/B/".
    EXPECT_EQ(fromIso.size(), 5u);
    // The ISO holds 2048 bytes a sector and the BIN file 2352, so the track's length in sectors is
    // taken from the ISO.
    const auto sectors = static_cast<std::uint32_t>(fs::file_size(iso_) / 2048);
    for (const RawTrackMode mode : {RawTrackMode::Mode1, RawTrackMode::Mode2Form1}) {
        const std::string sheet = Sheet(mode);
        SCOPED_TRACE(sheet);
        ASSERT_TRUE(project_->LoadFromFile(sheet)) << project_->LoadFailure;
        EXPECT_EQ(project_->ProjectMode(), PM_BurnISO);
        EXPECT_EQ(project_->ProjectName(), "BINCUE");
        EXPECT_EQ(ProjectListing(), fromIso);
        // The path names the sheet as the container, neither the data file nor the ISO the pair
        // was made from.
        EXPECT_EQ(Root().FindFile("deep.txt", true, true)->OriginalPath,
                  "iso<" + sheet + ">\\A\\B\\deep.txt");

        const TISOImageInfos& infos = project_->ISOImageInfos();
        EXPECT_EQ(infos.OriginalFile(), sheet);
        // One track gives two bounds: its start at 0 and its end at the image's sector count.
        EXPECT_EQ(infos.CueSheetSlices, (std::vector<std::uint32_t>{0, sectors}));
        EXPECT_FALSE(infos.CookedSource);
        EXPECT_EQ(infos.CueSheetMode2, mode == RawTrackMode::Mode2Form1);
        EXPECT_EQ(infos.CueSheetDataFile, fs::path(sheet).replace_extension(".bin").string());
        EXPECT_EQ(project_->WriteSectorSize(), 2352);
        EXPECT_FALSE(infos.ISOImagePatched());
    }
}

TEST_F(BinCueProjectTest, TheSheetIsWhatTheProjectSavesAndBurns) {
    const std::string sheet = Sheet(RawTrackMode::Mode1);
    ASSERT_TRUE(project_->LoadFromFile(sheet));
    const std::string saved = images_.file("p.qvc");
    // Both ways of saving must refer to the image by its sheet.
    for (const bool forWrite : {true, false}) {
        ASSERT_TRUE(project_->SaveToFile(saved, forWrite));
        std::ifstream in(saved, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // The image line has to be the last of the text, so a file list after it would fail here.
        EXPECT_TRUE(text.ends_with("\r\n;isoimagefile=" + sheet + "\r\n")) << text;
    }
    ASSERT_TRUE(project_->LoadFromFile(saved));
    EXPECT_EQ(project_->ProjectMode(), PM_BurnISO);
    EXPECT_EQ(project_->ISOImageInfos().OriginalFile(), sheet);
    EXPECT_EQ(ProjectListing().size(), 5u);

    // Changed, it is saved with its files and opens again over the sheet's image, whose data
    // file no copy may replace.
    Root().AddFileList({Source("added.txt", 7) + "\t\\"});
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    ASSERT_TRUE(project_->LoadFromFile(saved)) << project_->LoadFailure;
    EXPECT_EQ(project_->ProjectMode(), PM_PatchedISO);
    EXPECT_TRUE(project_->ISOImageInfos().ISOImagePatched());
    // The five entries of the image and the added file.
    EXPECT_EQ(ProjectListing().size(), 6u);
    const std::string data = images_.file("mode1.bin");
    EXPECT_EQ(project_->ISOImageInfos().CueSheetDataFile, data);
    // Both the data file and the sheet count as the original image. The ISO they were made from
    // does not, as the project reads nothing from it.
    EXPECT_TRUE(project_->ISOImageInfos().IsOriginalImageFile(data));
    EXPECT_TRUE(project_->ISOImageInfos().IsOriginalImageFile(sheet));
    EXPECT_FALSE(project_->ISOImageInfos().IsOriginalImageFile(iso_));
}

// Adds a file to a folder of the image, rebuilds it as an ISO and has two outside programs list
// the result, so the check does not rest on the project's own reader.
TEST_F(BinCueProjectTest, APatchedRebuildFromTheSheetListsInThePeers) {
    for (const RawTrackMode mode : {RawTrackMode::Mode1, RawTrackMode::Mode2Form1}) {
        const std::string sheet = Sheet(mode);
        SCOPED_TRACE(sheet);
        ASSERT_TRUE(project_->LoadFromFile(sheet));
        // The text after the tab is the target folder, so the file is expected as "/A/added.txt".
        Root().AddFileList({Source("added.txt", 7) + "\t\\A\\"});
        ASSERT_TRUE(project_->ISOImageInfos().ISOImagePatched());
        const std::string patched = images_.file("patched.iso");
        project_->ISOImageInfos().PatchedFileName = patched;
        ASSERT_TRUE(project_->ISOImageInfos().BuildPatchedISOFile());

        const Listing wanted = {
            {"/A/B/deep.txt", 5000}, {"/A/one.txt", 10}, {"/A/added.txt", 7}, {"/top.txt", 3}};
        const Result joliet = RunPeer("isoinfo -J -l -i " + Quote(patched));
        ASSERT_EQ(joliet.Status, 0) << joliet.Output;
        EXPECT_EQ(ParseIsoinfo(joliet.Output).Files, wanted);
        const Result sevenZip = RunPeer("7z l -slt " + Quote(patched));
        ASSERT_EQ(sevenZip.Status, 0) << sevenZip.Output;
        Listing listed;
        // Folders, whose paths end in a slash, are left out, and a leading slash is added to the
        // rest so that the keys match those of wanted.
        for (const auto& [path, size] : Parse7z(sevenZip.Output))
            if (path.back() != '/') listed["/" + path] = size;
        EXPECT_EQ(listed, wanted);
        // Listings show only names and sizes; unpacking a file shows that its bytes survived the
        // way out of raw sectors. The -y matters in the second pass, when the file from the first
        // is already there.
        const Result unpacked =
            RunPeer("7z x -y -o" + Quote(images_ / "out") + " " + Quote(patched) + " A/B/deep.txt");
        ASSERT_EQ(unpacked.Status, 0) << unpacked.Output;
        EXPECT_EQ(FileContent(images_ / "out/A/B/deep.txt"), std::string(5000, 'd'));
    }
}

TEST_F(BinCueProjectTest, ASheetThatCannotBeReadSaysWhyAndOpensNothing) {
    // Twenty raw sectors reach past sector 16, where ISO 9660 volume descriptors begin, but hold
    // only zeros. The third case therefore has a readable track without a file system.
    images_.Write("data.bin", std::string(20 * 2352, '\0'));
    // The cases fail at different points: an unsupported file type, a sheet without a track, and a
    // well-formed sheet whose data holds no file system.
    const struct {
        const char* Sheet;
        const char* Failure;
    } cases[] = {
        {"FILE \"data.bin\" WAVE\n", "The CUE sheet cannot be read: support only BINARY file type"},
        {"FILE \"data.bin\" BINARY\nREM no track\n", "Errors in CUE decoding"},
        {"FILE \"data.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "it holds no ISO 9660, Joliet or UDF file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sheet);
        RecordingLog log;
        const std::string sheet = images_.Write("bad.cue", c.Sheet).string();
        EXPECT_FALSE(project_->LoadFromFile(sheet));
        EXPECT_EQ(project_->LoadFailure, c.Failure);
        // A failed load must leave no track bounds behind.
        EXPECT_TRUE(project_->ISOImageInfos().CueSheetSlices.empty());
        const std::vector<LoggedLine> lines = log.Lines();
        // Only the first two messages contain "CUE", so the critical log line is looked for in
        // those cases and not in the third.
        if (std::string(c.Failure).find("CUE") != std::string::npos) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), LoggedLine{LK_CRITICAL, c.Failure}),
                      lines.end());
        }
    }
}

} // namespace bin_cue_project_test
} // namespace pelvor::test
