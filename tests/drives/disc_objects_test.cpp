/*
 * Checks the objects that read and decode a drive's disc, track, session and configuration pages.
 * Two kinds of set-up feed them: a virtual drive with a modelled medium, which shows that the
 * fields agree with a real layout, and a canned transport, which supplies exact bytes for lengths
 * and errors. Options such as the track address or the retry count are set first, ReadPage then
 * sends the commands, and the getters decode what it stored. After a failed read the stored page
 * counts as empty, and the getters checked here return zero or false.
 */
#include <gtest/gtest.h>

#include "drives/media/media_profiles.h"
#include "drives/pages/disc_information.h"
#include "drives/pages/profile_list.h"
#include "drives/pages/session_info.h"
#include "drives/pages/track_information.h"
#include "foundation/byte_order.h"
#include "loaded_drive.h"

namespace pelvor {
namespace disc_objects_test {

using platform::MakeMedium;
using platform::MakeMultisessionMedium;
using platform::MediumProfile;
using platform::MediumState;
using testing::CannedDevice;
using testing::LoadedDrive;

TEST(MediaProfilesTest, NamesFamiliesAndCapacities) {
    struct Case {
        std::uint16_t profile;
        std::string_view name;
        e_media_type type;
        std::uint32_t sectors;
    };
    // Zero means no profile and gives MT_NONE, while a number the table does not know, such as
    // 0x0007, gives MT_UNKNOWN. A capacity of 0 stands both for read-only kinds and for unknown
    // ones.
    const Case cases[] = {
        {0x0000, "", MT_NONE, 0},
        {0x0007, "", MT_UNKNOWN, 0},
        {0x0002, "Removable Disc", MT_UNKNOWN, 0},
        {0x0008, "CD-ROM", MT_CD, 0},
        {0x0009, "CD-R", MT_CD, 359843},
        {0x0013, "DVD-RW", MT_DVD, 2297888},
        {0x0014, "DVD-RW Sequential", MT_DVD, 2297888},
        {0x0016, "DL DVD-R Jump Recording", MT_DVD, 4171104},
        {0x001B, "DVD+R", MT_DVD, 2295104},
        {0x002B, "DL DVD+R", MT_DVD, 4173824},
        {0x0040, "BD-ROM", MT_BD, 0},
        {0x0042, "BD-R Random", MT_BD, 24307712},
        {0x0043, "BD-RE", MT_BD, 24438784},
        {0x005A, "DL HD DVD-RW", MT_HDDVD, 14648436},
        {0x0082, "HD-BURN CD-RW", MT_CD, 720000},
        {0xFFFF, "CUSTOM", MT_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        EXPECT_EQ(ProfileName(c.profile), c.name);
        EXPECT_EQ(ProfileMediaType(c.profile), c.type);
        EXPECT_EQ(ProfileCapacitySectors(c.profile), c.sectors);
        // The product has to be formed in 64 bits: 24438784 sectors * 2048 is 50050629632, far
        // past the 32-bit range.
        EXPECT_EQ(ProfileCapacityBytes(c.profile), std::uint64_t{c.sectors} * 2048);
    }
    // The CD figure is 75 sectors of 2352 bytes a second, 176400 bytes, in thousands. Types
    // outside the table give 0, so a caller dividing by this speed must check first.
    EXPECT_FLOAT_EQ(MediaTypeRefSpeed(MT_CD), 176.4f);
    EXPECT_FLOAT_EQ(MediaTypeRefSpeed(MT_BD), 6585.6934f);
    EXPECT_FLOAT_EQ(MediaTypeRefSpeed(MT_NONE), 0.0f);
    EXPECT_FLOAT_EQ(MediaTypeRefSpeed(static_cast<e_media_type>(6)), 0.0f);
    EXPECT_FLOAT_EQ(MediaTypeRefSpeed(static_cast<e_media_type>(0x82)), 176.4f); // low 7 bits
}

// The disc, its sessions and tracks as the virtual drive reports them, one row per medium.
TEST(DiscInformationTest, MediaTable) {
    struct Case {
        const char* name;
        platform::VirtualMedium medium;
        std::uint8_t status, lastSessionState, sessions, firstTrackInLast, lastTrackInLast;
        bool erasable;
        std::int32_t leadIn, leadOut; // in the reading that fits the medium
    };
    // A CD's addresses are minute:second:frame read as frames, the 150 before LBA 0 kept.
    const std::int32_t cdLeadOut = 359847 + 150;
    // A disc that is still open counts its unfinished session too, so two recorded sessions are
    // reported as 3. Its next track starts at 1000 + 11400 + 500 + 6900 = 19800, and the lead-in
    // lies 4500 frames earlier, at 15300; the 150-frame pregap and the 150 kept in the address
    // cancel out. Closed discs have no further session and report -1 for both addresses.
    const Case cases[] = {
        {"blank CD-R", MakeMedium(MediumProfile::CdR, MediumState::Blank), 0, 0, 1, 1, 1, false,
         97 * 4500 + 26 * 75 + 65 - 450000, cdLeadOut},
        {"closed CD-R, 2 sessions", MakeMultisessionMedium(MediumProfile::CdR, {1000, 500}, true),
         2, 3, 2, 2, 2, false, -1, -1},
        {"appendable CD-RW, 2 sessions",
         MakeMultisessionMedium(MediumProfile::CdRw, {1000, 500}, false), 1, 0, 3, 3, 3, true,
         1000 + 11400 + 500 + 6900 - 4500, cdLeadOut},
        {"blank DVD+R", MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank), 0, 0, 1, 1, 1,
         false, 0, 2295104},
        {"appendable DVD-R", MakeMultisessionMedium(MediumProfile::DvdMinusR, {5000}, false), 1, 0,
         2, 2, 2, false, 5000, 2295104},
        {"closed DVD-ROM", MakeMedium(MediumProfile::DvdRom, MediumState::Closed), 2, 3, 1, 1, 1,
         false, -1, -1},
        {"blank BD-RE", MakeMedium(MediumProfile::BdRe, MediumState::Blank), 0, 0, 1, 1, 1, true, 0,
         12219392},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedDrive loaded(c.medium);
        const e_media_type type = ProfileMediaType(static_cast<std::uint16_t>(c.medium.profile));
        TDiscInformation info(&loaded.device);
        ASSERT_TRUE(info.ReadPage());
        // The page's length field holds 32 and does not count its own two bytes, which Size adds.
        EXPECT_EQ(info.Size(), 34);
        EXPECT_EQ(info.DiscStatus(), c.status);
        EXPECT_EQ(info.DiscEmpty(), c.status == 0);
        EXPECT_EQ(info.StateOfLastSession(), c.lastSessionState);
        EXPECT_EQ(info.NumberOfSessions(), c.sessions);
        EXPECT_EQ(info.NumberOfFirstTrackOnDisc(), 1);
        EXPECT_EQ(info.FirstTrackNumberInLastSession(), c.firstTrackInLast);
        EXPECT_EQ(info.LastTrackNumberInLastSession(), c.lastTrackInLast);
        EXPECT_EQ(info.Erasable(), c.erasable);
        // The media type picks the reading: the same four bytes are minute:second:frame for a CD
        // and a plain big-endian number for DVD and BD.
        EXPECT_EQ(info.LastSessionLeadInStart(type), c.leadIn);
        EXPECT_EQ(info.LastPossibleLeadOutStart(type), c.leadOut);
    }
}

TEST(DiscInformationTest, AddressReadings) {
    struct Case {
        std::array<std::uint8_t, 4> bytes;
        std::int32_t leadIn, leadOut, binary;
    };
    // The first byte is an hour in the CD reading: 01:00:00:02 is 60 * 4500 + 2 = 270002. When
    // minute, second and frame are all 0xFF the result is -1 whatever the first byte holds. The
    // offset of 450000 applies to 97:26:60, which is 438510 and becomes -11490.
    const Case cases[] = {
        {{0x00, 0x61, 0x1A, 0x3C}, -11490, -11490, 0x00611A3C}, // 97:26:60
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1, -1, -1},                 // a closed disc has neither
        {{0x00, 0xFF, 0xFF, 0xFF}, -1, -1, 0x00FFFFFF},
        {{0x00, 0x4F, 0x3B, 0x4A}, 359999, 359999, 0x004F3B4A}, // 79:59:74, no offset taken
        {{0x01, 0x00, 0x00, 0x02}, 270002, 270002, 0x01000002},
    };
    for (const Case& c : cases) {
        CannedDevice canned;
        canned.transport->answer.assign(34, 0);
        // A length of 32 makes the page 34 bytes long, which covers both addresses written below,
        // at bytes 16 and 20.
        canned.transport->answer[1] = 32;
        std::copy(c.bytes.begin(), c.bytes.end(), canned.transport->answer.begin() + 16);
        std::copy(c.bytes.begin(), c.bytes.end(), canned.transport->answer.begin() + 20);
        TDiscInformation info(&canned.device);
        ASSERT_TRUE(info.ReadPage());
        EXPECT_EQ(info.LastSessionLeadInStartLBA(), c.leadIn);
        EXPECT_EQ(info.LastPossibleLeadOutStartLBA(), c.leadOut);
        EXPECT_EQ(info.BinLastSessionLeadInStartLBA(), c.binary);
        EXPECT_EQ(info.LastPossibleLeadOutStart(MT_BD), c.binary);
    }
}

TEST(DiscInformationTest, LongerAnswerIsReadAgainWithItsLength) {
    auto medium = MakeMedium(MediumProfile::DvdPlusR, MediumState::Appendable);
    // Each OPC entry takes 8 bytes, so four of them lengthen the page from 34 to 66 bytes. The
    // first read learns that length and the second fetches the whole page.
    medium.opcEntries = 4;
    LoadedDrive loaded(medium);
    TDiscInformation info(&loaded.device);
    const auto before = loaded.drive->CommandCount();
    ASSERT_TRUE(info.ReadPage());
    EXPECT_EQ(loaded.drive->CommandCount() - before, 2u);
    EXPECT_EQ(info.Size(), 66);
    // The buffer size is rounded up to a multiple of four: 66 becomes 68.
    EXPECT_EQ(info.MemSize(), 68);
    EXPECT_EQ(info.NumberOfOPCTableEntries(), 4);
    EXPECT_EQ(info.Page()[34 + 3 * 8 + 2], 0x43); // the last OPC entry arrived
}

TEST(DiscInformationTest, RetriesThroughATransition) {
    LoadedDrive loaded(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    // The sense values mean not ready, becoming ready, and 0x51 is READ DISC INFORMATION. The
    // fault strikes one time, and with no retries set that is enough to fail the read.
    loaded.drive->InjectFault({2, 0x04, 0x01}, 1, 0x51);
    TDiscInformation once(&loaded.device);
    EXPECT_FALSE(once.ReadPage());
    EXPECT_EQ(once.Size(), 0);

    // The first object used up the earlier fault, so it has to be injected again for the object
    // that may retry.
    loaded.drive->InjectFault({2, 0x04, 0x01}, 1, 0x51);
    TDiscInformation retried(&loaded.device);
    retried.SetRetryMax(1);
    ASSERT_TRUE(retried.ReadPage());
    EXPECT_TRUE(retried.DiscEmpty());

    // Without a disc there is nothing to wait for: no second attempt.
    loaded.drive->RemoveMedium();
    const auto before = loaded.drive->CommandCount();
    EXPECT_FALSE(retried.ReadPage());
    EXPECT_EQ(loaded.drive->CommandCount() - before, 3u); // read, readiness, read
}

TEST(DiscInformationTest, BarCodeAndFailure) {
    CannedDevice canned;
    auto& answer = canned.transport->answer;
    answer.assign(34, 0);
    answer[1] = 32;
    // Bit 6 of byte 7 declares the bar code in bytes 24 to 31 valid.
    answer[7] = 0x40;
    // The explicit length 6 keeps the zero byte in the string, which would otherwise end after AB.
    // The byte 0xE9 must come out as the two UTF-8 bytes C3 A9.
    const std::string code("AB\0CD\xE9", 6); // a zero byte is left out, Latin-1 decoded
    std::copy(code.begin(), code.end(), answer.begin() + 24);
    TDiscInformation info(&canned.device);
    ASSERT_TRUE(info.ReadPage());
    EXPECT_EQ(info.DiscBarCode(), "ABCD\xC3\xA9");

    canned.transport->sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
    EXPECT_FALSE(info.ReadPage());
    EXPECT_EQ(info.Size(), 0);
    // The status bits of an empty disc are 0, just like those of a cleared page. A failed read
    // must not pass for a blank disc, so DiscEmpty is false here although the same bytes gave
    // status 0 before.
    EXPECT_FALSE(info.DiscEmpty());
}

// The last bytes of a 28-byte answer (Track Size) must survive the clean-up after the read.
TEST(TrackInformationTest, ShortAnswerKeepsItsLastField) {
    CannedDevice canned;
    auto& answer = canned.transport->answer;
    // The filler 0xEE shows which bytes were kept: whatever lies past the declared length has to
    // read as zero even though the transport delivered it.
    answer.assign(48, 0xEE);
    StoreBE16(&answer[0], 26);
    StoreBE32(&answer[24], 0x00012345);
    TTrackInformation track(&canned.device);
    track.SetAddressOrNumberType(1);
    track.SetLBAOrTrackNumber(0x01020304);
    track.SetOpen(true);
    ASSERT_TRUE(track.ReadPage());
    // Size is the bare length field here, whereas TDiscInformation adds the two bytes of the
    // field. The valid data is therefore 28 bytes, and Track Size in bytes 24 to 27 is its last
    // field.
    EXPECT_EQ(track.Size(), 26);
    EXPECT_EQ(track.TrackSize(), 0x00012345);
    EXPECT_EQ(track.LastRecordedAddress(), 0); // past the answer: zeroed
    // The number is split into a low byte at 2, inside the answer, and a high byte at 32, which
    // was zeroed, so the result is 0x00EE.
    EXPECT_EQ(track.TrackNumber(), 0xEE);      // byte 32 is past the answer
    const auto& cdb = canned.transport->cdbs.back();
    ASSERT_EQ(cdb.size(), 10u);
    EXPECT_EQ(cdb[0], 0x52);
    // The open flag is bit 3 and the address type sits in the low two bits: 0x08 | 1 = 0x09.
    EXPECT_EQ(cdb[1], 0x09);
    EXPECT_EQ(LoadBE32(&cdb[2]), 0x01020304u);
    EXPECT_EQ(LoadBE16(&cdb[7]), 48);
}

TEST(TrackInformationTest, OversizedLengthStaysInsideTheBuffer) {
    CannedDevice canned;
    auto& answer = canned.transport->answer;
    answer.assign(300, 0x11);
    // The claimed length is far beyond the 48-byte buffer. Size repeats the claim, so it must not
    // be used as a bound for reading the page; the fields up to byte 32 keep the delivered data.
    StoreBE16(&answer[0], 0xFFFF);
    TTrackInformation track(&canned.device);
    ASSERT_TRUE(track.ReadPage());
    EXPECT_EQ(track.Size(), 0xFFFF);
    EXPECT_EQ(track.TrackNumber(), 0x1111);
    EXPECT_EQ(track.LastRecordedAddress(), 0x11111111);
    track.ClearPage();
    EXPECT_EQ(track.TrackNumber(), 0);
}

TEST(TrackInformationTest, AppendableDiscTracks) {
    LoadedDrive loaded(MakeMultisessionMedium(MediumProfile::CdR, {1000, 500}, false));
    struct Case {
        std::uint8_t type;
        std::int32_t value;
        std::uint16_t number, session;
        std::int32_t start, size;
        bool blank;
    };
    // This is 19800, the start of the open third track: two data areas and the gaps after them,
    // 11400 sectors after the first session and 6900 after the second.
    const std::int32_t next = 1000 + 11400 + 500 + 6900;
    // Type 0 looks up a sector address, 1 a track number and 2 a session. Sector 12450 falls in
    // track 2, which covers 12400 to 12899, and track number 0xFF asks for the unfinished track,
    // reported as number 3.
    const Case cases[] = {
        {1, 1, 1, 1, 0, 1000, false},        {1, 2, 2, 2, 12400, 500, false},
        {0, 12450, 2, 2, 12400, 500, false}, {1, 0xFF, 3, 3, next, 359847 - next, true},
        {2, 2, 2, 2, 12400, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TTrackInformation track(&loaded.device);
        track.SetAddressOrNumberType(c.type);
        track.SetLBAOrTrackNumber(c.value);
        ASSERT_TRUE(track.ReadPage());
        EXPECT_EQ(track.TrackNumber(), c.number);
        EXPECT_EQ(track.SessionNumber(), c.session);
        EXPECT_EQ(track.TrackStartAddress(), c.start);
        EXPECT_EQ(track.TrackSize(), c.size);
        EXPECT_EQ(track.Blank(), c.blank);
        EXPECT_EQ(track.NWA_Valid(), c.blank);
        // Nothing has been written to the open track, so the next writable address is its start
        // and its free blocks equal its size. For recorded tracks these two fields are not valid
        // and are left unchecked.
        if (c.blank) {
            EXPECT_EQ(track.NewWritableAddress(), c.start);
            EXPECT_EQ(track.FreeBlocks(), c.size);
        }
    }
    TTrackInformation missing(&loaded.device);
    missing.SetAddressOrNumberType(1);
    missing.SetLBAOrTrackNumber(9);
    EXPECT_FALSE(missing.ReadPage());
    EXPECT_EQ(missing.Size(), 0);
}

TEST(SessionInfoTest, LastCompleteSession) {
    LoadedDrive closed(MakeMultisessionMedium(MediumProfile::CdR, {1000, 500, 300}, true));
    TSessionInfo info(&closed.device);
    ASSERT_TRUE(info.ReadPage());
    // The length field counts the two session numbers and one 8-byte track descriptor, 2 + 8,
    // without its own two bytes.
    EXPECT_EQ(info.Size(), 10);
    EXPECT_EQ(info.FirstCompleteSessionNumber(), 1);
    EXPECT_EQ(info.LastCompleteSessionNumber(), 3);
    EXPECT_EQ(info.FirstTrackNumberInLastCompleteSession(), 3);
    EXPECT_EQ(info.LbaOfFirstTrackInLastSession(), 1000 + 11400 + 500 + 6900);
    EXPECT_EQ(info.Adr(), 1);
    // Control 4 is the bit that marks a data track.
    EXPECT_EQ(info.Control(), 4);

    // A blank disc has no session: the caller that ignores the failure reads 0.
    LoadedDrive blank(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    TSessionInfo none(&blank.device);
    EXPECT_FALSE(none.ReadPage());
    EXPECT_EQ(none.LbaOfFirstTrackInLastSession(), 0);
}

// ---- GET CONFIGURATION ---------------------------------------------------------------

std::vector<std::uint8_t>
ConfigurationAnswer(std::uint16_t profile,
                    std::initializer_list<std::vector<std::uint8_t>> descriptors) {
    // The header takes 8 bytes: the data length in the first four and the current profile in bytes
    // 6 and 7. Descriptors follow without gaps.
    std::vector<std::uint8_t> answer(8, 0);
    StoreBE16(&answer[6], profile);
    for (const auto& descriptor : descriptors)
        answer.insert(answer.end(), descriptor.begin(), descriptor.end());
    // The length can be stored only once the descriptors are appended, and it leaves out its own
    // four bytes: a header with one 12-byte descriptor gives 20 - 4 = 16.
    StoreBE32(&answer[0], static_cast<std::uint32_t>(answer.size() - 4));
    return answer;
}

TEST(ProfileListTest, VirtualDriveWithDvdPlusR) {
    LoadedDrive loaded(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    TProfileList list(&loaded.device);
    ASSERT_TRUE(list.ReadPage());
    EXPECT_EQ(list.CurrentProfile(), 0x001B);
    EXPECT_EQ(list.MediaType(), MT_DVD);
    EXPECT_TRUE(list.DvdType());
    EXPECT_FALSE(list.CdType());
    EXPECT_EQ(list.ProfileListCount(), 13u);
    EXPECT_EQ(list.GetProfileNumber(0), 0x0043); // highest first
    EXPECT_EQ(list.GetProfileNumber(12), 0x0008);
    EXPECT_EQ(list.GetProfileNumber(13), 0);
    // Code 0 is the profile list feature itself, but it is also what an index past the end
    // returns, so FeatureCount has to bound a walk.
    EXPECT_EQ(list.GetFeatureCode(0), 0x0000);
    std::array<std::uint8_t, 255> data{};
    EXPECT_TRUE(list.GetCurrentFeature(0x002B, data));
    // The copied data starts after the 4-byte descriptor header, so index 0 is the first byte of
    // the feature's own data.
    EXPECT_EQ(data[0], 0x01); // writes DVD+R
    EXPECT_TRUE(list.GetFeature(0x001E, data));
    EXPECT_FALSE(list.GetCurrentFeature(0x001E, data)); // CD read, not current for a DVD
    EXPECT_FALSE(list.GetFeature(0x0050, data));
    // Reading the page also updates the profile that the device object remembers.
    EXPECT_EQ(loaded.device.CurrentProfile(), 0x001B);

    // RT 1 asks for current features only, and the starting number drops those below it, so the
    // profile list at code 0 is missing from this answer.
    list.SetRT(1);
    list.SetStartingFeatureNumber(0x0010);
    ASSERT_TRUE(list.ReadPage());
    for (std::size_t i = 0; i < list.FeatureCount(); ++i) {
        EXPECT_TRUE(list.GetFeatureCurrent(i));
        EXPECT_GE(list.GetFeatureCode(i), 0x0010);
    }
    // Just the low two bits are kept: 6 & 3 = 2.
    list.SetRT(6);
    EXPECT_EQ(list.RT(), 2);
}

TEST(ProfileListTest, AnswerLongerThanTheBufferGrowsIt) {
    auto model = platform::StandardWriterModel(platform::MediumFamily::Bd);
    // The added vendor features push the answer past 752 bytes, so it is complete only if the
    // buffer was enlarged and the page read again. The last descriptor is checked for that reason.
    model.vendorFeatures = 3;
    LoadedDrive loaded(MakeMedium(MediumProfile::BdR, MediumState::Blank), model);
    TProfileList list(&loaded.device);
    ASSERT_TRUE(list.ReadPage());
    EXPECT_GT(list.Size(), 752);
    EXPECT_EQ(list.MemSize(), (list.Size() + 3) & ~3);
    const std::size_t last = list.FeatureCount() - 1;
    EXPECT_EQ(list.GetFeatureCode(last), 0xFF02);
    EXPECT_EQ(list.GetFeatureAdditionalLength(last), 252);
    EXPECT_EQ(list.GetFeatureAdditionalData(last).size(), 252u);
    EXPECT_EQ(list.MediaType(), MT_BD);
}

TEST(ProfileListTest, FeatureWalks) {
    // The third byte of a descriptor holds the flags, bit 0 for current and bit 1 for persistent;
    // the fourth is the length of the data after the header. The 8 bytes here are two profile
    // entries of 4 bytes, 0x001B and 0x0009.
    const std::vector<std::uint8_t> profiles{0x00, 0x00, 0x03, 0x08, 0x00, 0x1B,
                                             0x01, 0x00, 0x00, 0x09, 0x00, 0x00};
    const std::vector<std::uint8_t> cdReadNotCurrent{0x00, 0x1E, 0x02, 0x04, 1, 2, 3, 4};
    const std::vector<std::uint8_t> cdReadCurrent{0x00, 0x1E, 0x03, 0x04, 5, 6, 7, 8};
    // The descriptor announces 0x20 = 32 data bytes but brings two, so it must not be counted.
    const std::vector<std::uint8_t> runsPast{0x00, 0x2B, 0x01, 0x20, 1, 2};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> answer;
        std::size_t count;
    };
    auto truncatedLength = ConfigurationAnswer(0x1B, {profiles, cdReadNotCurrent});
    // Counted after the four length bytes, 22 puts the end at byte 26, while the second descriptor
    // fills bytes 20 to 27. It is dropped although its bytes were delivered.
    StoreBE32(&truncatedLength[0], 8 + 12 + 2); // length cuts the second descriptor
    const Case cases[] = {
        {"no descriptors", ConfigurationAnswer(0x1B, {}), 0},
        {"three", ConfigurationAnswer(0x1B, {profiles, cdReadNotCurrent, cdReadCurrent}), 3},
        {"last runs past the data", ConfigurationAnswer(0x1B, {profiles, runsPast}), 1},
        {"length cuts a descriptor", truncatedLength, 1},
        {"header only partly there", ConfigurationAnswer(0x1B, {{0x00, 0x1E}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedDevice canned;
        canned.transport->answer = c.answer;
        TProfileList list(&canned.device);
        ASSERT_TRUE(list.ReadPage());
        EXPECT_EQ(list.FeatureCount(), c.count);
        // The count itself is the first index past the end, and there the getters return zero,
        // empty data or false without reading the page.
        EXPECT_EQ(list.GetFeatureCode(c.count), 0);
        EXPECT_TRUE(list.GetFeatureAdditionalData(c.count).empty());
        EXPECT_FALSE(list.GetFeatureCurrent(c.count));
    }

    CannedDevice canned;
    canned.transport->answer =
        ConfigurationAnswer(0x1B, {profiles, cdReadNotCurrent, cdReadCurrent});
    TProfileList list(&canned.device);
    ASSERT_TRUE(list.ReadPage());
    std::array<std::uint8_t, 255> data{};
    EXPECT_FALSE(list.GetCurrentFeature(0x001E, data)); // the first one decides
    EXPECT_TRUE(list.GetPersistentFeature(0x001E, data));
    // The value 1 comes from the first descriptor with this code; the later duplicate would have
    // given 5.
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(list.ProfileListCount(), 2u);
    EXPECT_EQ(list.GetProfileNumber(1), 0x0009);
    EXPECT_EQ(list.GetFeatureAdditionalLength(2), 4);
}

// A Data Length near 4 GiB or 64 KiB must neither wrap Size nor make the reader loop.
TEST(ProfileListTest, HugeLengthIsBoundedByTheLargestBuffer) {
    // Size includes the four length bytes, so 0xFFFC + 4 = 0x10000 would become 0 in 16 bits. The
    // transport still delivers just 16 bytes, whatever length it claims.
    for (const std::uint32_t length : {0xFFFFFFF0u, 0x0000FFFCu}) {
        SCOPED_TRACE(length);
        CannedDevice canned;
        auto answer = ConfigurationAnswer(0x09, {{0x00, 0x1E, 0x01, 0x04, 0, 0, 0, 0}});
        StoreBE32(&answer[0], length);
        canned.transport->answer = answer;
        TProfileList list(&canned.device);
        ASSERT_TRUE(list.ReadPage());
        EXPECT_EQ(list.Size(), 0xFFFF);
        // The largest buffer is 0xFFFF rounded down to a multiple of four; rounding up would give
        // 0x10000, which no longer fits the 16-bit allocation length.
        EXPECT_EQ(list.MemSize(), 0xFFFC);
        // The zero bytes after it read as empty descriptors, up to the end of the buffer.
        EXPECT_EQ(list.FeatureCount(), 1u + (0xFFFC - 16) / 4);
        EXPECT_EQ(list.MediaType(), MT_CD);
        // The limit on commands shows that reading stops once the buffer cannot grow further, even
        // though the claimed length is still larger.
        EXPECT_LE(canned.transport->cdbs.size(), 4u);
    }
}

TEST(ProfileListTest, DriveInTransitionIsWaitedFor) {
    LoadedDrive loaded(MakeMedium(MediumProfile::BdRe, MediumState::Blank));
    // This is the unit attention a drive raises after a disc change, given once to GET
    // CONFIGURATION, 0x46.
    loaded.drive->InjectFault({6, 0x28, 0x00}, 1, 0x46);
    TProfileList list(&loaded.device);
    list.SetRetryMax(1);
    const auto sleptBefore = loaded.wait.slept;
    ASSERT_TRUE(list.ReadPage());
    EXPECT_EQ(list.CurrentProfile(), 0x0043);
    EXPECT_EQ(loaded.wait.slept, sleptBefore); // ready at once: no pause

    // A drive that stays not ready ends the attempts after one 15 s wait.
    loaded.drive->InjectFault({2, 0x04, 0x01}, 1000, std::nullopt);
    const auto start = loaded.wait.now;
    EXPECT_FALSE(list.ReadPage());
    EXPECT_EQ(list.MediaType(), MT_NONE);
    EXPECT_GE(loaded.wait.now - start, 15000u);
    EXPECT_LT(loaded.wait.now - start, 16000u);
}

TEST(ProfileListTest, NoMediumHasNoCurrentProfile) {
    LoadedDrive loaded(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    loaded.drive->RemoveMedium();
    TProfileList list(&loaded.device);
    // The configuration can be read with no disc in the drive, so success here says nothing about
    // a medium; the current profile of 0 does.
    ASSERT_TRUE(list.ReadPage());
    EXPECT_EQ(list.CurrentProfile(), 0);
    EXPECT_EQ(list.MediaType(), MT_NONE);
    EXPECT_GT(list.ProfileListCount(), 0u);
    std::array<std::uint8_t, 255> data{};
    EXPECT_TRUE(list.GetCurrentFeature(0x0003, data));  // the removable-medium feature
    EXPECT_FALSE(list.GetCurrentFeature(0x0010, data)); // nothing to read
}

TEST(ProfileListTest, FailuresWaitOrPause) {
    CannedDevice canned;
    // The sense reports an unsupported command, not a drive that is becoming ready. The canned
    // transport fails the readiness check with it too, so there is nothing to wait for and the
    // object makes short pauses of 300 ms instead.
    canned.transport->sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0};
    TProfileList list(&canned.device);
    list.SetRetryMax(2);
    EXPECT_FALSE(list.ReadPage());
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(list.MediaType(), MT_NONE);
    // Two retries mean three attempts with two pauses, 600 ms in total and none after the last
    // failure.
    EXPECT_EQ(canned.wait.slept, 2u * 300);           // between the three attempts
    EXPECT_EQ(canned.transport->cdbs.size(), 1u + 3); // the readiness check, three reads
    EXPECT_EQ(canned.device.CurrentProfile(), 0);
}

} // namespace disc_objects_test
} // namespace pelvor
