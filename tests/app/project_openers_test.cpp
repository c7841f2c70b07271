// Opening images and index files through the file chooser, and the earlier sessions of a
// writer's medium, with the user's answers scripted.
#include <filesystem>

#include "app/project_openers.h"
#include "app/user_prompt.h"
#include "drives/writer_list/disc_kinds.h"
#include "platform/virtual_drive/virtual_drive_model.h"
#include "tests/app/project_fixture.h"
#include "tests/app/scripted_prompt.h"
#include "tests/common/peer_tools.h"
#include "tests/drives/media_assessment_support.h"

namespace pelvor::test {
namespace project_openers_test {

namespace fs = std::filesystem;

// Runs the image openers and the import of earlier sessions with a scripted prompt standing in for
// the user. SetUp writes two source files and builds a small ISO image from them; that image is
// both the file picked in the chooser and the content of the virtual DVD+R. A test scripts Chosen
// or Answers before the call, because the prompt is consulted during it, then reads the project's
// mode, its imported files and what the prompt recorded.
class OpenersTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        prompt_ = std::make_shared<ScriptedPrompt>();
        // The openers take no prompt argument, so the scripted one has to be registered before
        // they run; TearDown unregisters it again.
        RegisterUserPrompt(prompt_);
        scratch_.Write("src/readme.txt", "first session");
        scratch_.Write("src/photos/holiday.jpg", std::string(7000, 'p'));
        image_ = scratch_.file("session1.iso");
        TImageTree tree;
        tree.IncludeIso = tree.IncludeJoliet = true;
        tree.Volume().SetVolumeId("SESSION1");
        tree.SourceRoot = (scratch_ / "src").string();
        ASSERT_TRUE(tree.ScanSingle());
        ASSERT_TRUE(tree.BuildStructures(image_, true));
    }
    void TearDown() override {
        RegisterUserPrompt(nullptr);
        ProjectTest::TearDown();
    }

    // A DVD+R whose one closed session is our image, with room after it.
    std::unique_ptr<testing::AssessedDrive> LoadDisc(std::uint8_t mode) {
        // Rounds up to whole 2048-byte sectors, so a partly filled last sector still counts: 4097
        // bytes give 3 sectors.
        const auto sectors = static_cast<std::uint32_t>((fs::file_size(image_) + 2047) / 2048);
        platform::VirtualMedium medium =
            platform::MakeMultisessionMedium(platform::MediumProfile::DvdPlusR, {sectors}, false);
        medium.image = image_;
        auto drive = std::make_unique<testing::AssessedDrive>(
            platform::StandardWriterModel(platform::MediumFamily::Bd), std::move(medium), mode);
        EXPECT_TRUE(drive->Details().Populate());
        return drive;
    }
    std::int32_t ImportedFiles() {
        std::vector<TManagerFileEntry*> files;
        Root().GetAllFiles(files, true);
        return static_cast<std::int32_t>(
            std::count_if(files.begin(), files.end(), [](const TManagerFileEntry* f) {
                // State is a set of bits, so the flag is masked out rather than compared for
                // equality.
                return f->State & Bs_FromPreviousSessions;
            }));
    }

    std::shared_ptr<ScriptedPrompt> prompt_;
    ScratchFolder scratch_;
    std::string image_;
};

TEST_F(OpenersTest, ImagesAreOpenedFromTheChooserAndTheirFolderRemembered) {
    settings_->Man_DefaultISOLocation = "/last/";
    prompt_->Chosen = image_;
    EXPECT_TRUE(OpenISOFile(*project_));
    EXPECT_EQ(prompt_->Choices.back().InitialFolder, "/last/");
    EXPECT_EQ(prompt_->Choices.back().Filter, "ISO image files|*.iso;*.cue");
    EXPECT_EQ(settings_->Man_DefaultISOLocation, scratch_.text());
    EXPECT_EQ(project_->ProjectMode(), PM_BurnISO);

    // The sheet names its image without a folder and lies beside session1.iso; the upper-case
    // extension must be recognised too.
    prompt_->Chosen = scratch_
                          .Write("session1.CUE",
                                 "FILE session1.iso BINARY\nTRACK 1 MODE1/2048\nINDEX 01 00:00:00")
                          .string();
    EXPECT_TRUE(OpenISOFile(*project_));
    EXPECT_EQ(project_->ISOImageInfos().OriginalFile(), prompt_->Chosen);

    // A text file is refused by both openers, and an empty choice opens nothing. Neither may
    // disturb the mode left by the sheet opened above.
    prompt_->Chosen = scratch_.file("src/readme.txt");
    EXPECT_FALSE(OpenISOFile(*project_));
    EXPECT_FALSE(OpenDVDIndexFile(*project_));
    prompt_->Chosen.clear();
    EXPECT_FALSE(OpenBDIndexFile(*project_));
    EXPECT_EQ(project_->ProjectMode(), PM_BurnISO);
}

TEST_F(OpenersTest, AMultisessionProjectImportsTheEarlierSessionsOnce) {
    project_->SetProjectMode(PM_Multisession);
    auto drive = LoadDisc(kModeMultisessionDisc);
    // Applying the same disc twice must still give 2 files, readme.txt and holiday.jpg, not 4.
    for (int i = 0; i < 2; ++i)
        ApplyPreviousSessions(*project_, drive->Details());
    EXPECT_EQ(ImportedFiles(), 2);
    // The name comes from the volume label given to the image in SetUp.
    EXPECT_EQ(project_->ProjectName(), "SESSION1");
    EXPECT_TRUE(prompt_->Asked.empty());
    EXPECT_EQ(prompt_->Progress.front(), "Importing previous sessions, please wait...");
}

TEST_F(OpenersTest, AnotherProjectAsksAndSwitchesOnYes) {
    project_->SetProjectMode(PM_Data);
    auto drive = LoadDisc(kModeDataDisc);
    // Stops here if the drive finds no sessions to import, since the question checked below would
    // then prove nothing.
    ASSERT_EQ(drive->Details().MultisessionStatus(), Ms_ImportPreviousSessions);
    prompt_->Answers = {mrYes};
    ApplyPreviousSessions(*project_, drive->Details());
    EXPECT_EQ(prompt_->Asked, std::vector<std::string>{"Dlg_SwitchToMultisession"});
    EXPECT_EQ(project_->ProjectMode(), PM_Multisession);
    EXPECT_EQ(ImportedFiles(), 2);
}

TEST_F(OpenersTest, AnotherProjectSkipsTheSessionsOnNo) {
    project_->SetProjectMode(PM_Data);
    auto drive = LoadDisc(kModeDataDisc);
    prompt_->Answers = {mrNo};
    ApplyPreviousSessions(*project_, drive->Details());
    EXPECT_EQ(project_->ProjectMode(), PM_Data);
    EXPECT_EQ(ImportedFiles(), 0);
    // The refusal is asked for once, and the drive's details change with it, not just the project.
    EXPECT_EQ(prompt_->Asked.size(), 1u);
    // Assessed again without its sessions: a DVD+R has then no room left.
    EXPECT_EQ(drive->Details().ReadyStatusAsString(), "Multisession disk status ignored");
    EXPECT_FALSE(drive->Details().Suitable());
}

} // namespace project_openers_test
} // namespace pelvor::test
