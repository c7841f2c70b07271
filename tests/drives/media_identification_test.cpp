/*
 * Checks how a medium in a drive is identified and what the drive says it can read and write. The
 * first tests feed plain numbers to the speed steps and the CD maker lookup. The others put a
 * virtual medium behind a device, let the identifier read it through Populate or SetProfile, and
 * compare its ID, digest and speeds. The support identifier needs no such call: its answers are
 * there once it is constructed. Both work through a pointer to the device, which therefore has to
 * outlive them.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include "drives/device/device_support_identifier.h"
#include "drives/device/speed_factors.h"
#include "drives/media/atip_vendors.h"
#include "drives/media/media_identifier.h"
#include "drives/pages/read_format_capacities.h"
#include "loaded_drive.h"

namespace pelvor {
namespace media_identification_test {

using platform::MakeMedium;
using platform::MakeMultisessionMedium;
using platform::MediumFamily;
using platform::MediumProfile;
using platform::MediumState;
using platform::VirtualMedium;
using testing::LoadedDrive;

TEST(SpeedFactorsTest, StepsOfEachFamily) {
    // Single speed is 176.4 kB/s, so 1411.2 is exactly 8. 8467 / 176.4 lies just under 48 and must
    // still give 48, while 88 / 176.4 lies just under one half and gives 0.
    EXPECT_EQ(CdSpeedFactor(1411.2f), 8);
    EXPECT_EQ(CdSpeedFactor(8467), 48);
    EXPECT_EQ(CdSpeedFactor(88), 0);
    // DVD factors come in fixed steps, with 0.5, 1.5 and 2.4 among them. Several values sit at the
    // edge of a step: 1022 gives 0.5 and 1023 gives 1, 59487 gives 40 and 59488 gives 48.
    const std::pair<float, float> dvd[] = {{1022, 0.5f}, {1023, 1},  {2390, 1.5f}, {3007, 2},
                                           {4366, 2.4f}, {11080, 8}, {33240, 24},  {59487, 40},
                                           {59488, 48},  {65534, 48}};
    for (const auto& [kBps, factor] : dvd)
        EXPECT_FLOAT_EQ(DvdSpeedFactor(kBps), factor) << kBps;
    EXPECT_EQ(HdDvdSpeedFactor(4822), 1);
    EXPECT_EQ(HdDvdSpeedFactor(36799), 12);
    EXPECT_EQ(BdSpeedFactor(6743), 1);
    EXPECT_EQ(BdSpeedFactor(44959), 8);
    // The next step after 8 is 12: one kB/s above 44959 is enough, although 44960 is only about
    // ten times the 4495 that the Blu-ray rows below use as single speed.
    EXPECT_EQ(BdSpeedFactor(44960), 12);
    EXPECT_EQ(SpeedFactor(MT_UNKNOWN, 5000), 0);
}

TEST(AtipVendorsTest, LookUpByLeadInStart) {
    ASSERT_EQ(CDRVendorTable().size(), 69u);
    // The arguments are the minute, second and frame of the lead-in start. The last digit of the
    // frame is the dye, so 65 yields dye 5, and the rest identifies the maker.
    const auto cmc = FindAtipVendor(97, 26, 65);
    ASSERT_TRUE(cmc);
    EXPECT_EQ(cmc->vendor->ShortID, "CMC");
    EXPECT_EQ(cmc->dye, 5);
    EXPECT_EQ(DyeText(cmc->dye), "5-Phthalocyanine (Gold)");
    const auto second = FindAtipVendor(97, 46, 61); // CMC's second code
    ASSERT_TRUE(second);
    EXPECT_EQ(second->vendor->id, "CMC Magnetics Corporation");
    // When makers share a code, the order of the table decides, so reordering its rows can change
    // the answer.
    EXPECT_EQ(FindAtipVendor(97, 29, 3)->vendor->ShortID, "HHOD"); // shared code: first row
    EXPECT_FALSE(FindAtipVendor(97, 59, 0));
    EXPECT_FALSE(FindAtipVendor(0, 0, 5)); // the "no second code" placeholder names nobody
}

// One row per medium: what the identification, the capacity, the speeds and the drive's
// abilities say about it.
TEST(MediaIdentificationTest, MediaTable) {
    struct Case {
        const char* name;
        VirtualMedium medium;
        // An ID that is not valid goes with empty texts. In this table that holds for the pressed
        // discs and for the CDs that already have sessions, while the appendable DVD+R keeps its
        // ID.
        bool idValid;
        std::string id, longId;
        std::string speeds;
        // The kB/s of single speed: the fastest write speed divided by its factor, such as 33240 /
        // 24 = 1385. Media without write speeds take a fixed value for their family, as the CD-ROM
        // does with 176.4.
        float refSpeed;
        // Counted in blocks. The closed CD-R with two sessions comes to 1000 + 11400 + 500 =
        // 12900, so the gap between the sessions is included. The appendable CD-RW still reports
        // the capacity of a blank.
        std::uint32_t capacity;
        // Concerns the drive and the profile, not the state of the disc, which is why the closed
        // CD-R also expects true.
        bool burnable;
    };
    const std::string cdSpeeds = "48x ,40x ,24x ,10x ";
    const std::string dvdSpeeds = "24x ,16x ,8x ,4x ";
    const std::string bdSpeeds = "12x ,8x ,4x ,2x ";
    const Case cases[] = {
        {"blank CD-R", MakeMedium(MediumProfile::CdR, MediumState::Blank), true, "CMC-5",
         "CMC Magnetics Corporation, 5-Phthalocyanine (Gold)", cdSpeeds, 8467.0f / 48, 359847,
         true},
        {"blank CD-RW", MakeMedium(MediumProfile::CdRw, MediumState::Blank), true, "Ritek-6",
         "Ritek Co., 6-Phthalocyanine (Gold)", cdSpeeds, 8467.0f / 48, 359847, true},
        {"closed CD-R, 2 sessions", MakeMultisessionMedium(MediumProfile::CdR, {1000, 500}, true),
         false, "", "", cdSpeeds, 8467.0f / 48, 1000 + 11400 + 500, true},
        {"appendable CD-RW", MakeMultisessionMedium(MediumProfile::CdRw, {1000}, false), false, "",
         "", cdSpeeds, 8467.0f / 48, 359847, true},
        {"CD-ROM", MakeMedium(MediumProfile::CdRom, MediumState::Closed), false, "", "", "", 176.4f,
         0, false},
        {"blank DVD-R", MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank), true,
         "MCC 03RG20", "MCC 03RG20", dvdSpeeds, 33240.0f / 24, 2295104, true},
        {"blank DVD+R", MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank), true,
         "RICOHJPN-R03-02", "RICOHJPN-R03-02", dvdSpeeds, 33240.0f / 24, 2295104, true},
        {"appendable DVD+R", MakeMultisessionMedium(MediumProfile::DvdPlusR, {5000}, false), true,
         "RICOHJPN-R03-02", "RICOHJPN-R03-02", dvdSpeeds, 33240.0f / 24, 2295104, true},
        {"DVD+RW", MakeMedium(MediumProfile::DvdPlusRw, MediumState::Closed), true,
         "RICOHJPN-W11-01", "RICOHJPN-W11-01", dvdSpeeds, 33240.0f / 24, 2295104, true},
        {"blank DVD+R DL", MakeMedium(MediumProfile::DvdPlusRDualLayer, MediumState::Blank), true,
         "MKM-003-00", "MKM-003-00", dvdSpeeds, 33240.0f / 24, 4173824, true},
        {"DVD-ROM", MakeMedium(MediumProfile::DvdRom, MediumState::Closed), false, "", "", "",
         1352.5390625f, 0, false},
        {"blank BD-R", MakeMedium(MediumProfile::BdR, MediumState::Blank), true, "VERBAT-IMe-00",
         "VERBAT-IMe-00", bdSpeeds, 53940.0f / 12, 12219392, true},
        {"BD-RE", MakeMedium(MediumProfile::BdRe, MediumState::Closed), true, "MEI-T02-01",
         "MEI-T02-01", bdSpeeds, 53940.0f / 12, 12219392, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedDrive loaded(c.medium);
        // The enumerators carry the profile numbers that the drive reports, so the cast gives the
        // value to compare with and to ask the support identifier about.
        const auto profile = static_cast<std::uint16_t>(c.medium.profile);
        TMediaIdentifier identifier(&loaded.device);
        identifier.Populate();
        EXPECT_EQ(identifier.Profile(), profile);
        EXPECT_EQ(identifier.MediaType(), ProfileMediaType(profile));
        EXPECT_EQ(identifier.MediaIdValid(), c.idValid);
        EXPECT_EQ(identifier.MediaID(), c.id);
        EXPECT_EQ(identifier.LongMediaID(), c.longId);
        EXPECT_EQ(identifier.WriteSpeedList(), c.speeds);
        // The flag and the list must agree: the speeds count as valid exactly when there is text
        // to show.
        EXPECT_EQ(identifier.WriteSpeedValid(), !c.speeds.empty());
        EXPECT_FLOAT_EQ(identifier.RefSpeed(), c.refSpeed);

        TReadFormatCapacities capacities(&loaded.device);
        // The block count is available only after the page has been read. The read also succeeds
        // for the pressed discs, whose count is 0.
        ASSERT_TRUE(capacities.ReadPage());
        EXPECT_EQ(capacities.CurrentNumberOfBlocks(), c.capacity);

        const TDeviceSupportIdentifier support(&loaded.device);
        EXPECT_EQ(support.CanBurnMedia(profile), c.burnable);
    }
}

using Digest = std::array<std::uint8_t, 20>;

TEST(MediaIdentificationTest, DigestFollowsTheIdentifyingStructure) {
    LoadedDrive first(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    auto otherMaker = MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank);
    // Only the maker differs between the two discs, so a different digest shows that the maker
    // field goes into it.
    otherMaker.identity.manufacturer = "CMC MAG";
    LoadedDrive second(otherMaker);
    // Two identifiers share the first device, to show that reading the same disc again gives the
    // same digest.
    TMediaIdentifier a(&first.device), b(&second.device), again(&first.device);
    a.Populate();
    b.Populate();
    again.Populate();
    EXPECT_EQ(a.DataHash(), again.DataHash());
    EXPECT_NE(a.DataHash(), b.DataHash());
    EXPECT_NE(a.DataHash(), Digest{});
    EXPECT_EQ(b.MediaID(), "CMC MAG-R03-02");
    // The digest fills 16 of the 20 bytes and the rest stay zero. The range takes begin and end
    // from separate calls, so DataHash has to return a reference to one array.
    EXPECT_EQ(std::vector<std::uint8_t>(a.DataHash().begin() + 16, a.DataHash().end()),
              std::vector<std::uint8_t>(4, 0));

    a.SetProfile(0); // starts over from cleared results
    EXPECT_EQ(a.DataHash(), Digest{});
    EXPECT_EQ(a.MediaID(), "");
    EXPECT_TRUE(a.SpeedList().empty());
    EXPECT_EQ(a.MediaType(), MT_NONE);
}

TEST(MediaIdentificationTest, UnknownAtipCodeAndBlankDvdPlusFields) {
    auto unknown = MakeMedium(MediumProfile::CdR, MediumState::Blank);
    // The lookup test above shows that 97:59 belongs to no maker. The ATIP can be read, but it
    // leads to no ID.
    unknown.identity.atipLeadIn = std::array<std::uint8_t, 3>{97, 59, 5};
    LoadedDrive cd(unknown);
    TMediaIdentifier identifier(&cd.device);
    identifier.Populate();
    EXPECT_FALSE(identifier.MediaIdValid());
    EXPECT_EQ(identifier.MediaID(), "");
    EXPECT_TRUE(identifier.WriteSpeedValid()); // the speeds are still there

    // Empty maker fields give "--00", which is no identifier: the ADIP fields answer.
    auto blankFields = MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank);
    // Clears every identity field at once, the maker and the type included.
    blankFields.identity = {};
    LoadedDrive dvd(blankFields);
    TMediaIdentifier plus(&dvd.device);
    plus.Populate();
    EXPECT_TRUE(plus.MediaIdValid()); // the ADIP read succeeded; its "--00" is accepted
    // The ID is maker, type and revision joined by hyphens. With the first two empty, the hyphens
    // and the revision 00 remain.
    EXPECT_EQ(plus.MediaID(), "--00");
}

TEST(MediaIdentificationTest, SpeedTexts) {
    auto model = platform::StandardWriterModel(MediumFamily::Dvd);
    // The write speeds are chosen for their edge cases: 11081 and 11080 both come to 8x, 3324
    // comes to 2.4x, and 0 must not appear as a speed text.
    model.familySpeeds[static_cast<std::size_t>(MediumFamily::Dvd)] = {22160,
                                                                       {11081, 11080, 3324, 0}};
    LoadedDrive loaded(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank), model);
    TMediaIdentifier identifier(&loaded.device);
    identifier.Populate();
    // The raw list keeps what the drive sent, with the near duplicate and the zero still in it.
    EXPECT_EQ(identifier.SpeedList(), (std::vector<std::int32_t>{11081, 11080, 3324, 0}));

    // The list already holds 2.4x, so only 8x is added, and only once. The return value is still
    // 3, the number of usable speeds and not of entries added.
    std::vector<TSpeedText> withSpeed{{"2.4x ", 2.4f, 0}};
    EXPECT_EQ(identifier.WriteSpeedStringListWithSpeed(withSpeed), 3);
    ASSERT_EQ(withSpeed.size(), 2u);
    EXPECT_EQ(withSpeed[1].text, "8x ");
    EXPECT_FLOAT_EQ(withSpeed[1].factor, 8);

    std::vector<TSpeedText> plain;
    // This variant does not merge equal factors: 11081 and 11080 each get an entry, which puts
    // 2.4x third. Its texts have no trailing space.
    EXPECT_EQ(identifier.WriteSpeedStringList(plain), 3);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].text, "8x");
    EXPECT_EQ(plain[0].kBps, 11081);
    EXPECT_EQ(plain[2].text, "2.4x");

    EXPECT_EQ(identifier.WriteSpeedList(), "8x ,2.4x ");
    std::array<float, 2> factors{};
    // The span limits what is written: two of the three factors fit, and both are 8 because
    // duplicates are kept. An empty span returns 3, so a caller can ask for the size first.
    EXPECT_EQ(identifier.WriteSpeedFloatList(factors), 2);
    EXPECT_FLOAT_EQ(factors[1], 8);
    EXPECT_EQ(identifier.WriteSpeedFloatList({}), 3);
    // The first speed in the list is the one divided: 11081 / 8, not 11080 / 8.
    EXPECT_FLOAT_EQ(identifier.RefSpeed(), 11081.0f / 8);
}

TEST(MediaIdentificationTest, ZeroMaximumWriteSpeedLeavesNoSpeeds) {
    auto model = platform::StandardWriterModel(MediumFamily::Cd);
    // The write speed list is left empty. The ID does not depend on it and stays valid, and the
    // reference speed falls back to the fixed CD value.
    model.familySpeeds[static_cast<std::size_t>(MediumFamily::Cd)] = {7056, {}};
    LoadedDrive loaded(MakeMedium(MediumProfile::CdR, MediumState::Blank), model);
    TMediaIdentifier identifier(&loaded.device);
    identifier.Populate();
    EXPECT_TRUE(identifier.MediaIdValid());
    EXPECT_FALSE(identifier.WriteSpeedValid());
    EXPECT_TRUE(identifier.SpeedList().empty());
    EXPECT_FLOAT_EQ(identifier.RefSpeed(), 176.4f);
}

// A drive that stays not ready after the structure reads keeps its tray where it is
// unless the caller asked for the reload.
TEST(MediaIdentificationTest, StuckDriveIsNotEjectedByDefault) {
    auto drive =
        std::make_shared<platform::VirtualDrive>(platform::StandardWriterModel(MediumFamily::Dvd));
    drive->InsertMedium(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    // The recorder sits between device and drive and notes each opcode sent, so this test builds
    // the chain itself.
    auto recorder = std::make_shared<testing::RecordingTransport>(drive);
    testing::FakeWait wait;
    TAbstractDevice device(recorder, &wait);
    // The disc must be ready before the fault is set, because the fault would keep this wait from
    // succeeding.
    ASSERT_TRUE(device.WaitForNewlyInsertedMediaReadiness(30));
    // Sense 2/04/01 means "becoming ready". It is tied to opcode 0x00, TEST UNIT READY, so the
    // reads of the disc structures still get their answers.
    drive->InjectFault({2, 0x04, 0x01}, 1000000, 0x00);

    TMediaIdentifier identifier(&device);
    EXPECT_FALSE(identifier.ReloadTrayWhenStuck());
    // Setting the profile (0x001B is DVD+R) runs the identification by itself; the ID is there
    // without Populate.
    identifier.SetProfile(0x001B);
    EXPECT_EQ(identifier.MediaID(), "RICOHJPN-R03-02");
    const auto& sent = recorder->opcodes;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x1B), 0); // no START STOP UNIT
    EXPECT_FALSE(drive->TrayOpen());
}

TEST(MediaIdentificationTest, WithoutDeviceOnlyTheFamily) {
    TMediaIdentifier identifier(nullptr);
    identifier.Populate();
    EXPECT_EQ(identifier.Profile(), 0);
    // Without a device, the profile number (0x0041 is a BD-R) still gives the media type and the
    // family's fixed reference speed, but no ID.
    identifier.SetProfile(0x0041);
    EXPECT_EQ(identifier.MediaType(), MT_BD);
    EXPECT_FALSE(identifier.MediaIdValid());
    EXPECT_FLOAT_EQ(identifier.RefSpeed(), 6585.6934f);
}

TEST(DeviceSupportTest, DrivesOfEachFamily) {
    struct Case {
        MediumFamily family;
        // Turns the model into a plain reader by emptying its lists of writable media and write
        // speeds.
        bool reader;
        std::string writes, reads;
        bool burnDvd;
    };
    const Case cases[] = {
        {MediumFamily::Cd, false, "CD-R, CD-RW", "CD-ROM, CD-R, CD-RW", false},
        {MediumFamily::Dvd, false,
         "DVD-R, DVD-RW Seq., DVD-RW RO, DVD+R, DVD+RW, CD-R, CD-RW, DL DVD+R",
         "CD-ROM, CD-R, CD-RW, DVD-ROM, DVD-R, DVD-RW, DVD+R, DVD+RW", true},
        {MediumFamily::Bd, false,
         "DVD-R, DVD-RW Seq., DVD-RW RO, DVD+R, DVD+RW, CD-R, CD-RW, DL DVD+R, Blu Ray-R Seq., "
         "Blu Ray-R Rnd., Blu Ray-RE",
         "CD-ROM, CD-R, CD-RW, DVD-ROM, DVD-R, DVD-RW, DVD+R, DVD+RW, Blu Ray", true},
        // Only the DVD-R write feature tells that a drive reads DVD-R.
        {MediumFamily::Bd, true, "", "CD-ROM, CD-R, CD-RW, DVD-ROM, DVD+R, DVD+RW, Blu Ray", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads);
        auto model = platform::StandardWriterModel(c.family);
        if (c.reader) {
            model.writable.clear();
            model.writeSpeeds.clear();
        }
        // Each row loads the same pressed CD, so differences in the answers come from the drive
        // and not from the disc.
        LoadedDrive loaded(MakeMedium(MediumProfile::CdRom, MediumState::Closed), model);
        const TDeviceSupportIdentifier support(&loaded.device);
        EXPECT_EQ(support.FailCount(), 0);
        EXPECT_EQ(support.ErrorText(), "");
        EXPECT_EQ(support.IsWriter(), !c.reader);
        EXPECT_EQ(support.SupportedMediaNames(), c.writes);
        EXPECT_EQ(support.SupportedReadMediaNames(), c.reads);
        EXPECT_EQ(support.BurnDVD(), c.burnDvd);
        // This is the plain opposite of BurnDVD and thus also true for the reader, which writes
        // nothing. IsWriter has to be asked as well.
        EXPECT_EQ(support.BurnCDOnly(), !c.burnDvd);
        EXPECT_TRUE(support.ReadCdText());
        EXPECT_FALSE(support.StopLongOp());
        // 0x0043 is BD-RE, which only the Blu-ray writer burns; 0x0008 is CD-ROM, which no drive
        // does.
        EXPECT_EQ(support.CanBurnMedia(0x0043), c.family == MediumFamily::Bd && !c.reader);
        EXPECT_FALSE(support.CanBurnMedia(0x0008));
    }
}

TEST(DeviceSupportTest, DriveAnsweringNeitherSource) {
    LoadedDrive loaded(MakeMedium(MediumProfile::CdRom, MediumState::Closed));
    // 0x46 is GET CONFIGURATION, the source of the profile list. 0x5A and 0x1A are the long and
    // short MODE SENSE, and both must fail so that page 2A cannot be had through the other form.
    for (const std::uint8_t opcode : {0x46, 0x5A, 0x1A})
        loaded.drive->InjectFault({5, 0x20, 0x00}, 100, opcode);
    const TDeviceSupportIdentifier support(&loaded.device);
    // Both sources fail with the same sense, so one text taken afterwards fits both halves of the
    // message.
    const std::string details = loaded.device.GetSenseDetails();
    // Counts sources, not commands: the two MODE SENSE forms together are one failure.
    EXPECT_EQ(support.FailCount(), 2);
    EXPECT_EQ(support.ErrorText(),
              "Profile list not found: " + details + " Page 2A not found: " + details);
    EXPECT_FALSE(support.IsWriter());
    EXPECT_EQ(support.SupportedMediaNames(), "");
    EXPECT_EQ(support.SupportedReadMediaNames(), "");
}

} // namespace media_identification_test
} // namespace pelvor
