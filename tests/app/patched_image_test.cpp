// An ISO image read into the project, changed there and rebuilt as a patched image that
// keeps the original's volume description, checked with independent tools.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/app/project_fixture.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {
namespace patched_image_test {

namespace fs = std::filesystem;

// Each test starts from a fresh image holding an ISO 9660, a Joliet and a UDF tree, with the
// publisher PUB and the label ORIG. Open turns it into a project whose files point into the image,
// and the tests then change the list, build the copy and read it back with other programs. Those
// programs must be installed for the tests to pass.
class PatchedImageTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        // Each file has its own length and letter, so files mixed up in a copy show in the sizes
        // and in the content.
        original_.Write("src/A/one.txt", std::string(100, 'a'));
        original_.Write("src/A/two.txt", std::string(200, 'b'));
        original_.Write("src/three.txt", std::string(300, 'c'));
        image_ = original_.file("orig.iso");
        const Result made = RunPeer("genisoimage -quiet -J -udf -publisher PUB -V ORIG -o " +
                                    Quote(image_) + " " + Quote(original_ / "src"));
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without its image.
        ASSERT_EQ(made.Status, 0) << made.Output;
    }

    // Names a file inside the image as iso<image path>\A\one.txt. It uses image_ as it stands at
    // the call, so a test with another image must set image_ before building its lines.
    std::string Ref(const std::string& inner) const { return "iso<" + image_ + ">" + inner; }
    // The image's files at their own places, which is the list of an unchanged image.
    std::vector<std::string> BaseLines() const {
        return {Ref("\\A\\one.txt"), Ref("\\A\\two.txt"), Ref("\\three.txt")};
    }

    // The project of a burned image whose files are added from the list.
    void Open(const std::vector<std::string>& lines) {
        project_->SetProjectMode(PM_BurnISO);
        project_->Clear();
        // The original is named and read first: its volume description is copied from what was
        // read, and the lines added last refer to files inside it.
        TISOImageInfos& infos = project_->ISOImageInfos();
        infos.SetOriginalFile(image_);
        ASSERT_TRUE(infos.OriginalISO().ReadIso(image_));
        ASSERT_TRUE(infos.CopyPrecedentSessionVolmueDesc());
        Root().AddFileList(lines);
    }

    ScratchFolder original_;
    std::string image_;
};

TEST_F(PatchedImageTest, EveryKindOfChangeMakesThePatchAndNoChangeDoesNot) {
    // As long as the one.txt it replaces, so the size cannot give the change away.
    const std::string sameSize = Source("repl/one.txt", 100);
    const std::string added = Source("new.txt", 5);
    const std::vector<std::string> base = BaseLines();
    const struct {
        const char* Change;
        std::vector<std::string> Lines;
        bool Patched;
    } cases[] = {
        {"none", base, false},
        {"rename", {Ref("\\A\\one.txt\t\\A\\\tuno.txt"), base[1], base[2]}, true},
        {"move", {Ref("\\A\\one.txt\t\\B\\"), base[1], base[2]}, true},
        {"same-size replacement", {sameSize + "\t\\A\\", base[1], base[2]}, true},
        {"addition", {base[0], base[1], base[2], added + "\t\\"}, true},
        {"removal", {base[0], base[1]}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        Open(c.Lines);
        EXPECT_EQ(Root().FileCount(true), static_cast<std::int32_t>(c.Lines.size()));
        EXPECT_EQ(project_->ISOImageInfos().ISOImagePatched(), c.Patched);
    }
}

TEST_F(PatchedImageTest, TheRebuiltImageHoldsTheChangedTreeUnderTheOriginalDescription) {
    const std::string added = Source("new.txt", 5);
    // One file each that is renamed, moved to a new folder, left alone and added, so a single
    // build covers them together.
    Open({Ref("\\A\\one.txt\t\\A\\\tuno.txt"), Ref("\\A\\two.txt\t\\B\\"), Ref("\\three.txt"),
          added + "\t\\"});
    ASSERT_TRUE(project_->ISOImageInfos().ISOImagePatched());
    project_->SetProjectMode(PM_PatchedISO);
    project_->SetProjectName("PATCHED");
    const std::string patched = original_.file("patched.iso");
    project_->ISOImageInfos().PatchedFileName = patched;
    ASSERT_TRUE(project_->ISOImageInfos().BuildPatchedISOFile());

    // The same tree as ordinary files, against which the listings and the unpacked image are
    // compared.
    ScratchFolder expected;
    expected.Write("A/uno.txt", std::string(100, 'a'));
    expected.Write("B/two.txt", std::string(200, 'b'));
    expected.Write("three.txt", std::string(300, 'c'));
    expected.Write("new.txt", std::string(5, 'x'));

    const Result description = RunPeer("isoinfo -d -i " + Quote(patched));
    ASSERT_EQ(description.Status, 0) << description.Output;
    // The publisher was never set in the project, so it can only come from the original's
    // description. The label, in contrast, has to be the project's new name and not ORIG.
    EXPECT_NE(description.Output.find("Publisher id: PUB\n"), std::string::npos)
        << description.Output;
    EXPECT_NE(description.Output.find("Volume id: PATCHED\n"), std::string::npos);

    const Listing wanted = ListSource(expected.path());
    const Result joliet = RunPeer("isoinfo -J -l -i " + Quote(patched));
    ASSERT_EQ(joliet.Status, 0) << joliet.Output;
    const IsoinfoListing jolietListing = ParseIsoinfo(joliet.Output);
    for (const auto& [path, size] : wanted) {
        // A path ending in a slash is a folder, and the Joliet comparison covers files only.
        // Folders are checked by the xorriso listing below.
        if (path.back() == '/') continue;
        EXPECT_EQ(jolietListing.Files.at("/" + path), size) << path;
    }
    // The loop finds missing files and wrong sizes; the count also rules out extra ones, such as
    // one.txt left under its old name.
    EXPECT_EQ(jolietListing.Files.size(), 4u);

    const Result xorriso = RunPeer("xorriso -indev " + Quote(patched) + " -find / -exec lsdl");
    ASSERT_EQ(xorriso.Status, 0) << xorriso.Output;
    EXPECT_EQ(ParseXorriso(xorriso.Output), wanted);

    const Result udf = RunPeer("udfinfo " + Quote(patched));
    ASSERT_EQ(udf.Status, 0) << udf.Output;
    EXPECT_NE(udf.Output.find("numfiles=4\n"), std::string::npos) << udf.Output;
    EXPECT_NE(udf.Output.find("udfrev=1.02\n"), std::string::npos) << udf.Output;

    const fs::path out = original_ / "unpacked";
    const Result unpacked = RunPeer("7z x -y -o" + Quote(out) + " " + Quote(patched));
    // The listings compare names and sizes. Unpacking and running diff compares the bytes as well,
    // and diff returns 0 only when it finds no difference.
    ASSERT_EQ(unpacked.Status, 0) << unpacked.Output;
    const Result diff = RunPeer("diff -r " + Quote(expected.path()) + " " + Quote(out));
    EXPECT_EQ(diff.Status, 0) << diff.Output;
}

// A patched image keeps its original's UDF: the measure follows the original read, and equals
// the size of the image written.
TEST_F(PatchedImageTest, WhatTheDiscNeedsFollowsTheOriginalsFileSystems) {
    Open({Ref("\\A\\one.txt"), Ref("\\three.txt"), Source("new.txt", 5)});
    project_->SetProjectMode(PM_PatchedISO);
    const std::string patched = original_.file("patched.iso");
    project_->ISOImageInfos().PatchedFileName = patched;
    // Builds the copy and returns its size in bytes. Each call writes to the same path, so the
    // size is that of the latest build.
    const auto writtenBytes = [&] {
        EXPECT_TRUE(project_->ISOImageInfos().BuildPatchedISOFile());
        return static_cast<std::int64_t>(fs::file_size(patched));
    };
    // Measured before anything is written, so the figure cannot be taken from the finished file.
    const std::int64_t withUdf = project_->DiscBytesNeeded();
    EXPECT_EQ(withUdf, writtenBytes());

    const std::string plain = original_.file("plain.iso");
    const Result made = RunPeer("genisoimage -quiet -J -V ORIG -o " + Quote(plain) + " " +
                                Quote(original_ / "src"));
    ASSERT_EQ(made.Status, 0) << made.Output;
    TISOImageInfos& infos = project_->ISOImageInfos();
    // Reads an image made without -udf as the original, while the project's list of files stays
    // the same. Any change in the measure therefore comes from the original's file systems.
    ASSERT_TRUE(infos.OriginalISO().ReadIso(plain));
    ASSERT_TRUE(infos.CopyPrecedentSessionVolmueDesc());
    const std::uint64_t layouts = project_->LayoutsMade();
    const std::int64_t withoutUdf = project_->DiscBytesNeeded();
    // One more layout shows that the earlier measure was not reused after the original changed.
    EXPECT_EQ(project_->LayoutsMade(), layouts + 1);
    EXPECT_LT(withoutUdf, withUdf);
    EXPECT_EQ(withoutUdf, writtenBytes());
}

// Copy management is for DVD-Video players only: a copy of a data image whose original has
// Rock Ridge carries no system-use bytes that Rock Ridge readers would take for broken entries.
TEST_F(PatchedImageTest, ACopyOfARockRidgeImageCarriesNoMeaninglessSystemUse) {
    // Set before Open and Ref are called, as both take the image from here.
    image_ = original_.file("rock_ridge.iso");
    const Result made = RunPeer("genisoimage -quiet -R -J -udf -V ORIG -o " + Quote(image_) + " " +
                                Quote(original_ / "src"));
    ASSERT_EQ(made.Status, 0) << made.Output;
    Open({Ref("\\A\\one.txt"), Ref("\\three.txt"), Source("new.txt", 5)});
    project_->SetProjectMode(PM_PatchedISO);
    const std::string patched = original_.file("patched.iso");
    project_->ISOImageInfos().PatchedFileName = patched;
    ASSERT_TRUE(project_->ISOImageInfos().BuildPatchedISOFile());
    // Error output is merged in, so a complaint printed there is searched too.
    const Result listed = RunPeer("isoinfo -R -l -i " + Quote(patched) + " 2>&1");
    ASSERT_EQ(listed.Status, 0) << listed.Output;
    EXPECT_EQ(listed.Output.find("RRVERSION"), std::string::npos) << listed.Output;
    // The added file appears in capitals, under its ISO 9660 name. Finding it also shows that the
    // listing was not empty, which would have passed the check above.
    EXPECT_NE(listed.Output.find("NEW.TXT"), std::string::npos) << listed.Output;
}

// "Burn!" writes the copy while the project is still a burn-ISO one: the UDF tree of an
// image made with -udf is written again.
TEST_F(PatchedImageTest, ACopyWrittenFromBurnKeepsTheUdfTree) {
    Open({Ref("\\A\\one.txt"), Ref("\\A\\two.txt"), Ref("\\three.txt"), Source("new.txt", 5)});
    // Unlike the tests above, the mode is not switched to PM_PatchedISO before building.
    ASSERT_EQ(project_->ProjectMode(), PM_BurnISO);
    const std::string patched = original_.file("from_burn.iso");
    project_->ISOImageInfos().PatchedFileName = patched;
    ASSERT_TRUE(project_->ISOImageInfos().BuildPatchedISOFile());
    const Result udf = RunPeer("udfinfo " + Quote(patched));
    ASSERT_EQ(udf.Status, 0) << udf.Output;
    EXPECT_NE(udf.Output.find("numfiles=4\n"), std::string::npos) << udf.Output;
    const Result description = RunPeer("isoinfo -d -i " + Quote(patched));
    EXPECT_NE(description.Output.find("Publisher id: PUB\n"), std::string::npos)
        << description.Output;
}

TEST_F(PatchedImageTest, WithoutFilesThereIsNoPatchedImage) {
    Open({});
    project_->SetProjectMode(PM_PatchedISO);
    project_->ISOImageInfos().PatchedFileName = original_.file("patched.iso");
    // An empty list differs from the original, so the image counts as changed although there is
    // nothing to build a copy from. The build must then fail and leave no file behind.
    EXPECT_TRUE(project_->ISOImageInfos().ISOImagePatched()); // every file was removed
    EXPECT_FALSE(project_->ISOImageInfos().BuildPatchedISOFile());
    EXPECT_FALSE(fs::exists(original_ / "patched.iso"));
}

TEST_F(PatchedImageTest, TreeSettingsFollowTheModeAndAHugeFileGetsUdf250) {
    project_->SetProjectMode(PM_Data);
    // With UDF switched off here, a tree that includes it below does so because of its content or
    // the project's mode.
    settings_->Be_IncludeUdfFs = false;
    const std::string huge = source_.file("huge.bin");
    { std::ofstream(huge) << ""; }
    // 3LL << 30 is 3,221,225,472 bytes, more than a signed 32-bit number can hold (2,147,483,647)
    // and less than 4 GiB.
    ASSERT_EQ(truncate(huge.c_str(), 3LL << 30), 0); // sparse: no disc space used
    TImageTree plain, withHuge;
    plain.rootdir().AddFile(Source("small.txt"), TFindData{0, 0, 0, 0, 1, "small.txt", ""});
    withHuge.rootdir().AddFile(huge, TFindData{0, 0, 0, 0, 3LL << 30, "huge.bin", ""});
    // Called after the files are added, since the outcome depends on them: two trees with the same
    // settings differ in UDF because of the 3 GiB file.
    project_->InitImagetree(plain);
    project_->InitImagetree(withHuge);
    EXPECT_FALSE(plain.IncludeUdf);
    EXPECT_TRUE(plain.IncludeJoliet);
    EXPECT_TRUE(plain.CopyPsVolumeDescription);
    EXPECT_EQ(plain.CacheStrategy, cache_cond);
    EXPECT_TRUE(withHuge.IncludeUdf);
    EXPECT_EQ(withHuge.UDF_Rev, UDF_250);

    project_->SetProjectMode(PM_DVDVideo);
    TImageTree video;
    project_->InitImagetree(video);
    EXPECT_TRUE(video.IncludeIso);
    EXPECT_FALSE(video.IncludeJoliet);
    // The setting is still off, so for DVD-Video the mode brings UDF in, at revision 1.02 and not
    // the 2.50 of the huge file.
    EXPECT_TRUE(video.IncludeUdf);
    EXPECT_EQ(video.UDF_Rev, UDF_102);
    EXPECT_TRUE(video.IncludeCGMSInUDF);
    EXPECT_TRUE(video.IncludeCGMSInISO);

    project_->SetProjectMode(PM_CreateISO);
    TImageTree created;
    project_->InitImagetree(created);
    EXPECT_EQ(created.CacheStrategy, cache_all);
}

TEST_F(PatchedImageTest, APatchedProjectSurvivesSavingAndLoading) {
    const std::string saved = original_.file("p.qvc");
    Open({Ref("\\A\\one.txt\t\\A\\\tuno.txt"), Ref("\\A\\two.txt"), Ref("\\three.txt")});
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    // Open left the project in PM_BurnISO. Saving a changed image switches it to PM_PatchedISO.
    EXPECT_EQ(project_->ProjectMode(), PM_PatchedISO);
    std::ifstream first(saved, std::ios::binary);
    // Read into memory now, because the second save overwrites this file.
    const std::string firstBytes((std::istreambuf_iterator<char>(first)), {});

    ASSERT_TRUE(project_->LoadFromFile(saved));
    EXPECT_EQ(project_->ProjectMode(), PM_PatchedISO);
    // The image is kept as read, so the change is still one.
    EXPECT_TRUE(project_->ISOImageInfos().ISOImagePatched());
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    std::ifstream second(saved, std::ios::binary);
    // Equal bytes mean that loading lost or altered nothing that saving writes.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(second)), {}), firstBytes);
}

TEST_F(PatchedImageTest, AnUnchangedImageIsSavedAsTheImageAndOpensAsIt) {
    const std::string saved = original_.file("p.qvc");
    // The image itself is opened as a project: the label becomes the project's name and the files
    // are listed from the image.
    ASSERT_TRUE(project_->LoadFromFile(image_));
    EXPECT_EQ(project_->ProjectMode(), PM_BurnISO);
    EXPECT_EQ(project_->ProjectName(), "ORIG");
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"A\\", "three.txt"}));
    EXPECT_FALSE(project_->ISOImageInfos().ISOImagePatched());
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    EXPECT_EQ(project_->ProjectMode(), PM_BurnISO);

    // Moved away from PM_BurnISO first, so the mode found after loading must come from the saved
    // file.
    project_->SetProjectMode(PM_Data);
    ASSERT_TRUE(project_->LoadFromFile(saved));
    EXPECT_EQ(project_->ProjectMode(), PM_BurnISO);
    EXPECT_EQ(Root().FileCount(true), 3);
    EXPECT_EQ(project_->ISOImageInfos().OriginalFile(), image_);
}

// An image burnt as it is keeps its label: the disc's name is not renamed, so the name saved
// and shown is the one burnt. Once the image is changed its copy is built, and named as the
// user renames it, which it keeps over saving and opening.
TEST_F(PatchedImageTest, OnlyAChangedImageTakesTheNameTheUserGives) {
    ASSERT_TRUE(project_->LoadFromFile(image_));
    // Renaming the root is how the project gets its name. While the image is unchanged the call
    // has no effect, and the project still counts as up to date.
    Root().SetTargetName("Renamed");
    EXPECT_EQ(project_->ProjectName(), "ORIG");
    EXPECT_TRUE(project_->UpToDate());

    TManagerFileEntry* three = Root().FindFile("three.txt", true, false);
    ASSERT_NE(three, nullptr);
    // Removing one file is enough to make the image a changed one, after which the same rename is
    // accepted.
    Root().RemoveEntry(*three);
    ASSERT_TRUE(project_->ISOImageInfos().ISOImagePatched());
    Root().SetTargetName("Renamed");
    EXPECT_EQ(project_->ProjectName(), "Renamed");
    const std::string saved = original_.file("renamed.qvc");
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    ASSERT_TRUE(project_->LoadFromFile(saved));
    EXPECT_EQ(project_->ProjectMode(), PM_PatchedISO);
    EXPECT_EQ(project_->ProjectName(), "Renamed");
}

} // namespace patched_image_test
} // namespace pelvor::test
