/*
 * Assesses media in virtual drives against a project mode and compares the resulting status,
 * texts, sizes and speeds. A table-driven test sends each row's drive, disc, tray position and
 * mode through Populate and then reads the verdict from the same details object. The separate
 * tests that follow cover balloon texts, a disc still loading, a failing command, tray movement, a
 * drive held elsewhere and the image file entry. Results are read after Populate, since that call
 * does the assessment. The permission for multisession on DVD-R is set through free functions
 * rather than on a drive, so it outlives the test that changes it.
 */
#include "drives/writer_list/media_inserted_details.h"

#include <gtest/gtest.h>

#include <string>

#include "drives/writer_list/media_infos.h"
#include "media_assessment_support.h"
#include "platform/unit_lock_file.h"
#include "platform/virtual_drive/virtual_drive_model.h"

namespace pelvor {
namespace media_assessment_test {

using platform::MediumFamily;
using platform::MediumProfile;
using platform::MediumState;
using testing::AssessedDrive;

// In these texts \r is the line break, and the spaces indent the reason that each caller appends
// on the second line.
const std::string kNotReady = "Not ready:\r     ";

// Empty and Open both mean that the disc is gone. They differ in the tray alone, and each leads to
// its own status: RSI_NoWritableDisc for Empty, RSI_TrayOpen for Open.
enum class Tray { Closed, Empty, Open };
// What the sizes come to: none, the whole blank (a CD-R's room is the blocks before the lead-out
// it allows, not the frame count of that address), nothing left to write, or as much free as
// after erasing.
enum class Sizes { None, Nominal, NothingLeft, AllOfTheBlank };

// One row holds the setup first (medium, tray, writer family, mode) and then the expected answers.
// The status and suitable fields also determine the expected default speed, so a new row needs no
// field for it.
struct Case {
    const char* name;
    MediumProfile profile;
    MediumState state;
    Tray tray;
    // The drive's family is independent of the disc's: a Bd writer takes the CD-R and DVD+R rows
    // too, while a Cd writer given a DVD+R reports no writable disc.
    MediumFamily writer;
    // Goes into AllowedBurnMode. The rows use 0 for data, 1 for audio, 2 for video DVD, 3 for
    // Blu-ray video and 7 for multisession.
    std::uint8_t mode;
    std::int32_t status;
    bool suitable;
    // "No disk" does not imply an empty tray: the closed DVD-ROM gets this name with the disc
    // loaded.
    const char* kind;
    std::string statusText;
    Sizes sizes;
    const char* speeds;
};

// One speed to a line, fastest first. Each entry ends in a space, and the last one has no line
// break after it; the comparison is exact, so both details matter.
const char* const kCdSpeeds = "48x \r\n40x \r\n24x \r\n10x ";
const char* const kDvdSpeeds = "24x \r\n16x \r\n8x \r\n4x ";
const char* const kBdSpeeds = "12x \r\n8x \r\n4x \r\n2x ";

// The same blank gets a different verdict as the mode changes: DVD+R suits modes 2 and 7 but not
// 3, and BD-R suits 3 but not 7. A blank refused for its mode keeps its name and nominal sizes but
// loses its speed list, whereas the closed DVD+R has no free room and still lists its speeds.
const Case kCases[] = {
    // An empty drive with its tray closed answers "medium not present, tray closed", which
    // the drive layer takes for an unusable medium.
    {"no medium", MediumProfile::CdR, MediumState::Blank, Tray::Empty, MediumFamily::Bd, 0,
     RSI_NoWritableDisc, false, "No disk", kNotReady + "no writable disk in selected device.\r",
     Sizes::None, ""},
    {"tray open", MediumProfile::CdR, MediumState::Blank, Tray::Open, MediumFamily::Bd, 0,
     RSI_TrayOpen, false, "No disk", kNotReady + "tray opened.\r", Sizes::None, ""},
    {"blank CD-R, data", MediumProfile::CdR, MediumState::Blank, Tray::Closed, MediumFamily::Bd, 0,
     RSI_CdSuitable, true, "CD-R 80", "Ready to burn", Sizes::Nominal, kCdSpeeds},
    {"blank CD-R, audio", MediumProfile::CdR, MediumState::Blank, Tray::Closed, MediumFamily::Cd, 1,
     RSI_CdSuitable, true, "CD-R 80", "Ready to burn", Sizes::Nominal, kCdSpeeds},
    {"blank CD-R, video DVD", MediumProfile::CdR, MediumState::Blank, Tray::Closed,
     MediumFamily::Bd, 2, RSI_CdNotSuitable, false, "CD-R 80",
     kNotReady + "disk is incompatible with project", Sizes::Nominal, ""},
    {"blank DVD+R, video DVD", MediumProfile::DvdPlusR, MediumState::Blank, Tray::Closed,
     MediumFamily::Dvd, 2, RSI_DvdSuitable, true, "DVD+R SL (DVD-5)", "Ready to burn",
     Sizes::Nominal, kDvdSpeeds},
    {"blank DVD+R, multisession", MediumProfile::DvdPlusR, MediumState::Blank, Tray::Closed,
     MediumFamily::Dvd, 7, RSI_DvdSuitable, true, "DVD+R SL (DVD-5)", "Ready to burn",
     Sizes::Nominal, kDvdSpeeds},
    {"blank DVD+R, Blu-ray video", MediumProfile::DvdPlusR, MediumState::Blank, Tray::Closed,
     MediumFamily::Bd, 3, RSI_DvdNotSuitable, false, "DVD+R SL (DVD-5)",
     kNotReady + "disk is incompatible with project", Sizes::Nominal, ""},
    {"blank DVD+R in a CD writer", MediumProfile::DvdPlusR, MediumState::Blank, Tray::Closed,
     MediumFamily::Cd, 0, RSI_NoWritableDisc, false, "No disk",
     kNotReady + "no writable disk in selected device.\r", Sizes::None, ""},
    {"blank DVD-R, multisession", MediumProfile::DvdMinusR, MediumState::Blank, Tray::Closed,
     MediumFamily::Dvd, 7, RSI_DvdNotSuitable, false, "DVD-R SL (DVD-5)",
     kNotReady + "disk is incompatible with project", Sizes::Nominal, ""},
    {"blank BD-R, Blu-ray video", MediumProfile::BdR, MediumState::Blank, Tray::Closed,
     MediumFamily::Bd, 3, RSI_OtherSuitable, true, "BD-25", "Ready to burn", Sizes::Nominal,
     kBdSpeeds},
    {"blank BD-R, multisession", MediumProfile::BdR, MediumState::Blank, Tray::Closed,
     MediumFamily::Bd, 7, RSI_OtherNotSuitable, false, "BD-25",
     kNotReady + "disk is incompatible with project", Sizes::Nominal, ""},
    {"closed DVD-ROM", MediumProfile::DvdRom, MediumState::Closed, Tray::Closed, MediumFamily::Bd,
     0, RSI_DvdNotSuitable, false, "No disk", kNotReady + "disk not writable", Sizes::None, ""},
    {"closed DVD+R", MediumProfile::DvdPlusR, MediumState::Closed, Tray::Closed, MediumFamily::Dvd,
     0, RSI_DvdNotSuitable, false, "DVD+R SL (DVD-5)",
     kNotReady + "disk is not writable or finalized", Sizes::NothingLeft, kDvdSpeeds},
    {"formatted BD-RE", MediumProfile::BdRe, MediumState::Closed, Tray::Closed, MediumFamily::Bd, 0,
     RSI_OtherSuitable, true, "BD-25", "Ready", Sizes::AllOfTheBlank, kBdSpeeds},
};

// The fixture holds no state; each row builds its own drive in the test body, so rows cannot
// influence one another through it.
class MediaAssessment : public ::testing::TestWithParam<Case> {};

TEST_P(MediaAssessment, StatusTextsSuitabilitySizesAndSpeeds) {
    const Case& c = GetParam();
    AssessedDrive assessed(platform::StandardWriterModel(c.writer),
                           platform::MakeMedium(c.profile, c.state), c.mode);
    // Three different defaults let the speed check below tell which family's setting was picked.
    // 16 does not occur in the CD speed list (48, 40, 24, 10), so the expected default is the
    // configured value, not an entry of that list.
    assessed.context->DefaultCDWriteSpeed = 16;
    assessed.context->DefaultDVDWriteSpeed = 8;
    assessed.context->DefaultBDWriteSpeed = 4;
    // The constructor has already loaded the disc and waited for it, so these rows take it out
    // again. Removal leaves the tray open; pushing the button afterwards closes it, and the order
    // matters because the button toggles the tray.
    if (c.tray != Tray::Closed) assessed.drive->RemoveMedium();
    if (c.tray == Tray::Empty) assessed.drive->PushTrayButton();

    TMediaInsertedDetails& details = assessed.Details();
    // True means that the assessment was carried out, not that the disc fits: rows with no disc or
    // an unsuitable one expect it too. The verdict is in ReadyStatusID and Suitable.
    EXPECT_TRUE(details.Populate());
    EXPECT_EQ(details.ReadyStatusID(), c.status);
    EXPECT_EQ(details.Suitable(), c.suitable);
    EXPECT_EQ(details.DiscInformation().Name, c.kind);
    EXPECT_EQ(details.ReadyStatusAsString(), c.statusText);
    EXPECT_EQ(details.Speeds(), c.speeds);

    // The block count is widened before the multiplication because a Blu-ray size does not fit in
    // 32 bits: 12219392 blocks of 2048 bytes are 25025314816 bytes.
    const std::int64_t nominal = std::int64_t{platform::NominalCapacity(c.profile)} * 2048;
    switch (c.sizes) {
    case Sizes::None:
        EXPECT_EQ(details.BlankSize(), 0);
        EXPECT_EQ(details.FreeSize(), 0);
        break;
    case Sizes::Nominal:
        EXPECT_EQ(details.BlankSize(), nominal);
        EXPECT_EQ(details.FreeSize(), nominal);
        break;
    // Only the free size is fixed here; the row makes no claim about the blank size of a closed
    // disc.
    case Sizes::NothingLeft:
        EXPECT_EQ(details.FreeSize(), 0);
        break;
    // A formatted rewritable disc can be overwritten, so a closed state still leaves room. The two
    // sizes are compared with each other, not with the nominal capacity.
    case Sizes::AllOfTheBlank:
        EXPECT_EQ(details.FreeSize(), details.BlankSize());
        break;
    }
    // Suitability is asked first, so the closed DVD+R expects 0 although it lists speeds. After
    // that the status picks the family: 16 for a CD, 8 for a DVD, and 4 for what remains,
    // RSI_OtherSuitable.
    const float expectedSpeed = !c.suitable                   ? 0
                                : c.status == RSI_CdSuitable  ? 16
                                : c.status == RSI_DvdSuitable ? 8
                                                              : 4;
    EXPECT_EQ(details.DefaultSpeed(), expectedSpeed);
    // Support follows suitability and not the mode: the blank DVD+R for a video DVD expects it as
    // well.
    EXPECT_EQ(details.MultisessionSupported(), c.suitable);
    if (!c.suitable) {
        EXPECT_EQ(details.MultisessionStatus(), Ms_None);
    }
    EXPECT_FALSE(details.DescriptionHeader().empty());
}

INSTANTIATE_TEST_SUITE_P(VirtualDrives, MediaAssessment, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique. Plus and minus therefore become
                             // letters: turned into underscores, the multisession rows of DVD+R
                             // and DVD-R would get the same name. The cast is there because
                             // isalnum is undefined for negative char values.
                             std::string name;
                             for (const char ch : std::string(info.param.name))
                                 name += ch == '+'                                      ? 'P'
                                         : ch == '-'                                    ? 'M'
                                         : std::isalnum(static_cast<unsigned char>(ch)) ? ch
                                                                                        : '_';
                             return name;
                         });

// The balloon of a drive that needs another disc says how to solve it and which discs fit.
TEST(MediaAssessmentTexts, BalloonOfAnIncompatibleDisc) {
    // The disc is blank and the drive can write it; mode 1 alone makes it incompatible.
    AssessedDrive assessed(platform::StandardWriterModel(MediumFamily::Bd),
                           platform::MakeMedium(MediumProfile::BdR, MediumState::Blank), 1);
    TMediaInsertedDetails& details = assessed.Details();
    ASSERT_TRUE(details.Populate());
    EXPECT_EQ(details.DescriptionHeader(),
              "\r" + kNotReady + "disk is incompatible with project\r\rHow to solve:\r     " +
                  "insert a suitable disk");
    // The list is requested for the same mode the drive was given, so this pins the heading and
    // the choice of list but not the wording of its entries.
    EXPECT_EQ(details.DescriptionBody(),
              "*Compatible disks for this project: \r" + GetSuitableMediaList(1));
}

TEST(MediaAssessmentTexts, BalloonOfASuitableDisc) {
    AssessedDrive assessed(platform::StandardWriterModel(MediumFamily::Bd),
                           platform::MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank), 0);
    TMediaInsertedDetails& details = assessed.Details();
    ASSERT_TRUE(details.Populate());
    EXPECT_EQ(details.DescriptionHeader(), "\r\rWritable DVD: ready to burn\r");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the result is 0 or npos. The ID behind the prefix depends on the disc and is left open.
    EXPECT_EQ(details.DescriptionBody().rfind("* Media ID : ", 0), 0u);
    EXPECT_NE(details.MediaID(), "---");
}

TEST(MediaAssessmentTexts, MultisessionModeExplainsABlankDisc) {
    AssessedDrive assessed(platform::StandardWriterModel(MediumFamily::Bd),
                           platform::MakeMedium(MediumProfile::CdRw, MediumState::Blank), 7);
    TMediaInsertedDetails& details = assessed.Details();
    ASSERT_TRUE(details.Populate());
    EXPECT_TRUE(details.Suitable());
    // Mode 7 puts its explanation in front of the media ID, which starts the body directly in mode
    // 0.
    EXPECT_EQ(details.DescriptionBody().rfind(
                  "\rInserted disk can be used to start multisession\r\r* Media ID : ", 0),
              0u);
    EXPECT_EQ(details.DescriptionHeader(), "\r\rRewritable disk: ready to burn\r");
}

// A drive that can read a medium it cannot write says which media it writes.
TEST(MediaAssessmentTexts, ADriveThatCannotWriteTheMedium) {
    platform::VirtualDriveModel model = platform::StandardWriterModel(MediumFamily::Dvd);
    // Only plain DVD+R leaves the list, so the drive still counts as a DVD writer with other media
    // to name. The model has to be changed before the drive is built from it.
    std::erase(model.writable, MediumProfile::DvdPlusR);
    AssessedDrive assessed(model, platform::MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank),
                           0);
    TMediaInsertedDetails& details = assessed.Details();
    ASSERT_TRUE(details.Populate());
    EXPECT_EQ(details.ReadyStatusID(), RSI_CannotWriteMedium);
    EXPECT_EQ(details.ReadyStatusAsString(),
              kNotReady + "Your burner in not able to burn this disk");
    EXPECT_EQ(details.DescriptionBody().rfind("*Compatible disks with your burner: \r", 0), 0u);
    // The comma keeps the search from hitting DVD+RW, which has a W in that place.
    EXPECT_EQ(details.DescriptionBody().find("DVD+R,"), std::string::npos);
}

TEST(MediaAssessmentTexts, DvdMinusRTakesMultisessionWhenTheUserAllowsIt) {
    // The setting must be on before Populate, which decides the suitability. With it off, the
    // table above expects the same disc and mode to be refused.
    SetMultisessionWithDvdMinusR(true);
    AssessedDrive assessed(platform::StandardWriterModel(MediumFamily::Dvd),
                           platform::MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank), 7);
    // The result is stored rather than checked at once so that the setting is switched back first.
    // Left on, it would change the verdict of the DVD-R multisession row if that ran later in the
    // same process.
    const bool suitable = assessed.Details().Populate() && assessed.Details().Suitable();
    SetMultisessionWithDvdMinusR(false);
    EXPECT_TRUE(suitable);
}

TEST(MediaAssessmentTexts, ADiscBeingLoadedAsksTheUserToWait) {
    platform::VirtualDriveModel model = platform::StandardWriterModel(MediumFamily::Bd);
    // A count this high keeps the drive in the loading state for the whole assessment.
    model.becomingReadyCommands = 1000;
    // No medium is passed here because the constructor would then wait for readiness. The disc is
    // inserted afterwards, with no wait before Populate.
    AssessedDrive assessed(model, std::nullopt, 0);
    assessed.drive->InsertMedium(platform::MakeMedium(MediumProfile::CdR, MediumState::Blank));
    TMediaInsertedDetails& details = assessed.Details();
    EXPECT_TRUE(details.Populate());
    EXPECT_EQ(details.ReadyStatusID(), RSI_BecomingReady);
    EXPECT_EQ(details.ReadyStatusAsString(), "Please, wait while the disk is being parsed...\r");
    EXPECT_EQ(details.DescriptionBody(), "*Your disk will be available soon...");
}

TEST(MediaAssessmentTexts, AnUnreadableDiscInformationPageFailsTheAssessment) {
    AssessedDrive assessed(platform::StandardWriterModel(MediumFamily::Bd),
                           platform::MakeMedium(MediumProfile::CdR, MediumState::Blank), 0);
    // The fault comes after the constructor, so the disc has loaded normally. It applies to opcode
    // 0x51, READ DISC INFORMATION.
    assessed.drive->InjectFault(platform::sense::kInvalidFieldInCdb, 100, 0x51);
    TMediaInsertedDetails& details = assessed.Details();
    // An absent disc is a valid result and returns true; a disc whose information cannot be read
    // returns false, although both end in RSI_NoWritableDisc. Callers need the return value to
    // tell them apart.
    EXPECT_FALSE(details.Populate());
    EXPECT_EQ(details.ReadyStatusID(), RSI_NoWritableDisc);
    EXPECT_FALSE(details.Suitable());
}

TEST(MediaAssessmentTexts, StatusChangesWithTheTray) {
    AssessedDrive assessed(platform::StandardWriterModel(MediumFamily::Bd),
                           platform::MakeMedium(MediumProfile::CdR, MediumState::Blank), 0);
    TMediaInsertedDetails& details = assessed.Details();
    ASSERT_TRUE(details.Populate());
    // The change is measured against the state Populate recorded: nothing has moved yet, so there
    // is none until the button opens the tray.
    EXPECT_FALSE(details.StatusChanged());
    assessed.drive->PushTrayButton();
    EXPECT_TRUE(details.StatusChanged());
}

TEST(MediaAssessmentTexts, ADriveAnotherProgramHolds) {
    AssessedDrive assessed(platform::StandardWriterModel(MediumFamily::Bd),
                           platform::MakeMedium(MediumProfile::CdR, MediumState::Blank), 0);
    // A second lock object on the device's own lock name plays the other program. The name depends
    // on the address that AssessedDrive sets, so both sides must use LockName.
    platform::TUnitLockFile otherProgram(assessed.device->LockName());
    ASSERT_TRUE(otherProgram.TryAcquire());
    TMediaInsertedDetails& details = assessed.Details();
    EXPECT_TRUE(details.Populate());
    EXPECT_EQ(details.ReadyStatusID(), RSI_UsedByOther);
    EXPECT_EQ(details.ReadyStatusAsString(),
              "Selected drive is currently used by:\r  Another software\r");
    EXPECT_EQ(details.DescriptionHeader(), "\r" + details.ReadyStatusAsString());
    EXPECT_FALSE(details.Suitable());

    // The program's own hold is no change of status.
    otherProgram.Release();
    // A new assessment replaces the recorded "used by other" status, so the check below starts
    // from a free drive with a suitable disc.
    ASSERT_TRUE(details.Populate());
    ASSERT_TRUE(assessed.device->Claim_exclusive_use(false));
    assessed.drive->PushTrayButton();
    // The tray has moved, which counts as a change in the test above; while the device is claimed
    // by this program it is not reported.
    EXPECT_FALSE(details.StatusChanged());
    assessed.device->Unclaim_exclusive_use();
}

TEST(MediaAssessmentTexts, TheImageFileDestination) {
    auto context = std::make_shared<TWriterListContext>();
    context->AllowedBurnMode = kModeIsoImageCreation;
    // An entry with no device is the image file destination. AssessedDrive cannot be used here
    // because it always creates a device.
    auto entry = std::make_shared<TMediaInfos>(context, nullptr);
    TMediaInsertedDetails& details = entry->MediaInsertedDetails();
    EXPECT_TRUE(details.Populate());
    EXPECT_EQ(details.ReadyStatusID(), RSI_ImageFile);
    EXPECT_EQ(details.ReadyStatusAsString(), "ISO image creation mode.");
    EXPECT_EQ(details.DiscInformation().Name, "ISO");
    EXPECT_TRUE(details.Suitable());
    EXPECT_EQ(details.DescriptionHeader(), "\r\r\rISO image creation mode.\r");
    // The test never selects the entry itself, yet it is the selected one by now. The context
    // refers to it weakly, so lock() yields it only while the entry is alive.
    EXPECT_TRUE(entry->Selected());
    EXPECT_EQ(context->Selected.lock(), entry);
    EXPECT_FALSE(details.StatusChanged());
}

} // namespace media_assessment_test
} // namespace pelvor
