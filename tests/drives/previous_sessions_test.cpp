// The earlier sessions of an appendable disc, written by our image writer, read back
// through the drive into the assessment's tree and compared with isoinfo's listing of
// the same image.
#include "drives/writer_list/media_inserted_details.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "drive_test_environment.h"
#include "drives/writer_list/media_infos.h"
#include "foundation/format.h"
#include "media_assessment_support.h"
#include "platform/virtual_drive/virtual_drive_model.h"
#include "storage/image_tree.h"
#include "storage/latin1_text.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace previous_sessions_test {

using platform::MediumFamily;
using platform::MediumProfile;
using testing::AssessedDrive;

// Paths ("/folder/name") and sizes of the files of a listing.
using Listing = std::map<std::string, std::int64_t>;

// Walks the tree depth first and adds to the caller's map, so pass an empty one for a fresh
// listing. Folders appear only as part of their files' paths; an empty folder leaves no entry.
void CollectFiles(const TDirEntry& folder, Listing& files) {
    for (std::int32_t i = 0; i < folder.FileCount(); ++i) {
        const TFileEntry& file = folder.GetFileList(i);
        std::string path = file.MediaFilePath();
        std::replace(path.begin(), path.end(), '\\', '/');
        // Brings the tree's paths to the form used for the isoinfo listing: photos\\holiday.jpg
        // would become /photos/holiday.jpg.
        if (path.empty() || path[0] != '/') path.insert(0, "/");
        files[path] = file.Size();
    }
    for (std::int32_t i = 0; i < folder.DirCount(); ++i)
        CollectFiles(folder.GetDirList(i), files);
}

// Builds a small disc image before each test and runs each test once per write-once medium type,
// given as the parameter.
class PreviousSessions : public ::testing::TestWithParam<MediumProfile> {
protected:
    PreviousSessions() {
        // Four files, each a different case: a short one, one of 70,000 bytes that spans 35
        // sectors, one two folders down with accented letters, and an empty one. The accents exist
        // in Latin-1, which the isoinfo comparison depends on.
        scratch.Write("src/readme.txt", "first session");
        scratch.Write("src/photos/holiday.jpg", std::string(70'000, 'p'));
        scratch.Write("src/photos/deeper/notes \u00e9t\u00e9.txt", std::string(3000, 'n'));
        scratch.Write("src/empty.dat", "");
        TImageTree tree;
        tree.IncludeIso = tree.IncludeJoliet = true;
        tree.Volume().SetVolumeId("SESSION1");
        tree.SourceRoot = (scratch / "src").string();
        // The scan needs SourceRoot, and the build needs the scan. EXPECT is used because ASSERT
        // returns from the function, which a constructor doesn't allow; a failure is recorded and
        // construction goes on.
        EXPECT_TRUE(tree.ScanSingle());
        image = scratch / "session1.iso";
        EXPECT_TRUE(tree.BuildStructures(image.string(), true));
    }

    // The disc: our image as its one closed session, room left after it.
    std::unique_ptr<AssessedDrive> Load(std::uint8_t mode) {
        // Rounds up to whole 2048-byte sectors: 2048 bytes give 1, 2049 give 2. Rounding down
        // would cut off the end of a partly filled last sector.
        const auto sectors =
            static_cast<std::uint32_t>((std::filesystem::file_size(image) + 2047) / 2048);
        platform::VirtualMedium medium =
            platform::MakeMultisessionMedium(GetParam(), {sectors}, false);
        medium.image = image;
        return std::make_unique<AssessedDrive>(platform::StandardWriterModel(MediumFamily::Bd),
                                               std::move(medium), mode);
    }

    test::ScratchFolder scratch;
    // A file inside scratch, set by the constructor. Load measures it and gives its path to the
    // medium.
    std::filesystem::path image;
};

TEST_P(PreviousSessions, DataProjectImportsTheLastSession) {
    auto drive = Load(kModeDataDisc);
    TMediaInsertedDetails& details = drive->Details();
    ASSERT_TRUE(details.Populate());
    EXPECT_TRUE(details.Suitable());
    EXPECT_EQ(details.MultisessionStatus(), Ms_ImportPreviousSessions);
    EXPECT_EQ(details.SessionCount(), 1);
    EXPECT_EQ(details.ReadyStatusAsString(), "Incomplete disk : 1 sessions");
    EXPECT_GT(details.FreeSize(), 0);

    // isoinfo writes the Joliet names in Latin-1 (it knows no UTF-8).
    const test::Result isoinfo =
        test::RunPeer("isoinfo -J -j iso8859-1 -l -i " + test::Quote(image));
    ASSERT_EQ(isoinfo.Status, 0) << isoinfo.Output;
    // Converted to UTF-8 because the map keys are compared byte by byte with the names from the
    // tree.
    const Listing expected = test::ParseIsoinfo(Latin1ToUtf8(isoinfo.Output)).Files;
    // Makes sure the listing was really parsed; otherwise two empty maps would compare equal
    // below.
    ASSERT_EQ(expected.size(), 4u) << isoinfo.Output;
    Listing imported;
    CollectFiles(details.PrevisousSessions().rootdir(), imported);
    EXPECT_EQ(imported, expected);

    // The decision stands while the disc stays: no second read, no second copy.
    ASSERT_TRUE(details.Populate());
    // A new map, so entries from the first pass can't stand in for files missing after the second.
    Listing again;
    CollectFiles(details.PrevisousSessions().rootdir(), again);
    EXPECT_EQ(again, expected);
}

TEST_P(PreviousSessions, MultisessionProjectSaysHowManySessions) {
    auto drive = Load(kModeMultisessionDisc);
    TMediaInsertedDetails& details = drive->Details();
    ASSERT_TRUE(details.Populate());
    EXPECT_TRUE(details.Suitable());
    // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
    // the media ID after it open.
    EXPECT_EQ(details.DescriptionBody().rfind(
                  "\rMultisession disk inserted, 1 sessions found\r\r* Media ID : ", 0),
              0u)
        << details.DescriptionBody();
    EXPECT_EQ(details.DescriptionHeader(), "\r\rWritable disk: ready to burn\r");
}

// Another appendable disc put in between two assessments has sessions of its own.
TEST_P(PreviousSessions, ASwappedDiscIsReadAgain) {
    auto drive = Load(kModeDataDisc);
    TMediaInsertedDetails& details = drive->Details();
    ASSERT_TRUE(details.Populate());
    // The swap has to overrule a decision already made: with the same disc still in the drive,
    // this status would simply stand.
    ASSERT_EQ(details.MultisessionStatus(), Ms_ImportPreviousSessions);

    scratch.Write("other/letter.txt", std::string(5000, 'l'));
    TImageTree tree;
    tree.IncludeIso = tree.IncludeJoliet = true;
    tree.SourceRoot = (scratch / "other").string();
    ASSERT_TRUE(tree.ScanSingle());
    const std::filesystem::path other = scratch / "other.iso";
    ASSERT_TRUE(tree.BuildStructures(other.string(), true));
    const auto sectors =
        static_cast<std::uint32_t>((std::filesystem::file_size(other) + 2047) / 2048);
    // Same medium type as the first disc, so the type alone can't give the swap away.
    platform::VirtualMedium medium = platform::MakeMultisessionMedium(GetParam(), {sectors}, false);
    medium.image = other;
    drive->drive->InsertMedium(std::move(medium));
    // The new disc has to become ready before the next assessment asks about it.
    drive->device->WaitForNewlyInsertedMediaReadiness(30);

    ASSERT_TRUE(details.Populate());
    EXPECT_EQ(details.MultisessionStatus(), Ms_ImportPreviousSessions);
    Listing imported;
    CollectFiles(details.PrevisousSessions().rootdir(), imported);
    // The whole map is compared, so a file left over from the first disc's tree fails the test as
    // surely as a missing letter.
    EXPECT_EQ(imported, (Listing{{"/letter.txt", 5000}}));
}

// Other projects cannot append to a write-once disc.
TEST_P(PreviousSessions, OtherProjectsFindTheDiscNotWritable) {
    // The project mode passed goes with the disc: 1 for CD-R and 2 for DVD+R.
    auto drive = Load(GetParam() == MediumProfile::CdR ? 1 : 2);
    TMediaInsertedDetails& details = drive->Details();
    ASSERT_TRUE(details.Populate());
    EXPECT_FALSE(details.Suitable());
    EXPECT_EQ(details.ReadyStatusAsString(), "Not ready:\r     disk is not writable or finalized");
    EXPECT_EQ(details.MultisessionStatus(), Ms_None);
}

// A session table that cannot be read must not pass the first session off as the last.
TEST_P(PreviousSessions, AnUnreadableSessionTableIsNotImported) {
    auto drive = Load(kModeDataDisc);
    // Command 0x43 reads the table of contents and session data. The fault is queued 1000 times so
    // that repeated attempts keep failing throughout the assessment.
    drive->drive->InjectFault(platform::sense::kInvalidFieldInCdb, 1000, 0x43);
    TMediaInsertedDetails& details = drive->Details();
    // Populate still returns true: an unusable disc is a result, reported through Suitable and the
    // status text, not a failed call.
    ASSERT_TRUE(details.Populate());
    EXPECT_FALSE(details.Suitable());
    EXPECT_EQ(details.ReadyStatusAsString(), "Multisession disk status ignored.");
    EXPECT_EQ(details.MultisessionStatus(), Ms_None) << "read again at the next assessment";
    EXPECT_EQ(details.PrevisousSessions().rootdir().FileCount(), 0);
    EXPECT_EQ(details.PrevisousSessions().rootdir().DirCount(), 0);
}

// The user chose to ignore the earlier sessions: a write-once disc has no room for a
// fresh start.
TEST_P(PreviousSessions, SkippingTheEarlierSessionsOfAWriteOnceDisc) {
    auto drive = Load(kModeDataDisc);
    TMediaInsertedDetails& details = drive->Details();
    // Set before Populate, which must respect the choice and not offer the import again.
    details.SetMultisessionStatus(Ms_SkipPreviousSession);
    ASSERT_TRUE(details.Populate());
    EXPECT_FALSE(details.Suitable());
    EXPECT_EQ(details.FreeSize(), 0);
    // Differs from the text for an unreadable session table only by the missing full stop, so keep
    // the two strings exact.
    EXPECT_EQ(details.ReadyStatusAsString(), "Multisession disk status ignored");
}

INSTANTIATE_TEST_SUITE_P(AppendableDiscs, PreviousSessions,
                         ::testing::Values(MediumProfile::CdR, MediumProfile::DvdPlusR),
                         [](const auto& info) {
                             // These names become part of the test names and must be unique.
                             // Whatever isn't CdR is called DvdPlusR, so a third medium type needs
                             // a name of its own here.
                             return info.param == MediumProfile::CdR ? "CdR" : "DvdPlusR";
                         });

} // namespace previous_sessions_test
} // namespace pelvor
