// The virtual drive's read and write commands, as raw blocks: user data and synthesized
// raw CD sectors from the backing image, the errors of reads, and the medium changes of
// writing, closing, blanking and formatting, immediate ones with their progress sense.
#include <gtest/gtest.h>

#include <functional>

#include <fstream>

#include "foundation/byte_order.h"
#include "platform/virtual_drive/raw_cd_sector.h"
#include "raw_command.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::platform {
namespace virtual_drive_read_write_test {

// Puts the address in bytes 2 to 5 and the count in bytes 7 and 8, high byte first. The buffer
// size is given to Send separately, so a test can ask for more than fits.
std::vector<std::uint8_t> Read10(std::uint32_t lba, std::uint16_t count) {
    std::vector<std::uint8_t> cdb(10, 0);
    cdb[0] = 0x28;
    StoreBE32(&cdb[2], lba);
    StoreBE16(&cdb[7], count);
    return cdb;
}

// `flags` picks the parts of each sector: F8h gives the whole 2352 bytes and 10h the 2048 of user
// data. A `sub` of 2 adds 16 bytes of Q subchannel after each sector.
std::vector<std::uint8_t> ReadCd(std::uint32_t lba, std::uint32_t count, std::uint8_t flags,
                                 std::uint8_t sub = 0) {
    std::vector<std::uint8_t> cdb(12, 0);
    cdb[0] = 0xBE;
    StoreBE32(&cdb[2], lba);
    StoreBE24(&cdb[6], count);
    cdb[9] = flags;
    cdb[10] = sub;
    return cdb;
}

// An image whose sector n is filled with the byte n + 1.
class ImageFile {
public:
    explicit ImageFile(std::uint32_t sectors) : path_(scratch_ / "image.iso") {
        // The stream closes when the constructor ends, so the image is complete on disk before a
        // drive reads it.
        std::ofstream out(path_, std::ios::binary);
        // The fill repeats after 256 sectors; with the 40 used here every sector has its own byte.
        for (std::uint32_t n = 0; n < sectors; ++n)
            out << std::string(2048, static_cast<char>(n + 1));
    }
    const std::filesystem::path& path() const { return path_; }

private:
    // Must stay declared before path_, whose initializer uses it, because members are initialized
    // in order of declaration.
    test::ScratchFolder scratch_;
    std::filesystem::path path_;
};

TEST(VirtualDriveReadTest, ReadCommandsDeliverTheImage) {
    ImageFile image(40);
    ReadyDrive ready(MakeMedium(MediumProfile::DvdRom, MediumState::Closed, image.path()));
    const Outcome ten = Send(ready.drive, Read10(3, 2), 4096);
    ASSERT_TRUE(ten.ok);
    // Sectors 3 and 4 are filled with 4 and 5, so the first and last bytes show that both arrived
    // in order.
    EXPECT_EQ(ten.data[0], 4);
    EXPECT_EQ(ten.data[4095], 5);
    const Outcome six = Send(ready.drive, {0x08, 0, 0, 7, 1, 0}, 2048);
    ASSERT_TRUE(six.ok);
    EXPECT_EQ(six.data[100], 8);
    // Address 39 is the last sector of the image, filled with 40.
    const Outcome twelve = Send(ready.drive, {0xA8, 0, 0, 0, 0, 39, 0, 0, 0, 1, 0, 0}, 2048);
    ASSERT_TRUE(twelve.ok);
    EXPECT_EQ(twelve.data[0], 40);
    // A count of zero is valid and succeeds without moving data.
    EXPECT_TRUE(Send(ready.drive, Read10(0, 0)).ok);
}

TEST(VirtualDriveReadTest, ReadErrors) {
    ImageFile image(40);
    VirtualMedium medium = MakeMedium(MediumProfile::DvdRom, MediumState::Closed, image.path());
    // The first case reads sectors 19 and 20, so the error turns up after one good sector.
    medium.unreadable = {20};
    ReadyDrive ready(medium);
    // One session of 30 sectors on a disc left open, which makes sector 30 the first without a
    // recording.
    VirtualMedium appendable = MakeMultisessionMedium(MediumProfile::DvdPlusR, {30}, false);
    appendable.image = image.path();
    ReadyDrive open(appendable);
    struct Case {
        VirtualDrive* drive;
        std::vector<std::uint8_t> cdb;
        // Kept apart from the count in the command, so that a case can differ in the two: four
        // sectors need 8192 bytes, but that case offers 4096.
        std::size_t buffer;
        SenseCode sense;
    };
    // Sense key 3 is a medium error, 5 an illegal request and 8 a blank check. The second case
    // starts on the last sector and asks for two, so only its end lies outside the disc.
    const Case cases[] = {
        {&ready.drive, Read10(19, 2), 4096, {3, 0x11, 0x00}}, // unreadable sector
        {&ready.drive, Read10(ready.drive.Medium()->capacity - 1, 2), 4096, {5, 0x21, 0x00}},
        {&ready.drive, Read10(0, 4), 4096, {5, 0x24, 0x00}},       // larger than the buffer
        {&ready.drive, ReadCd(0, 1, 0xF8), 2352, {5, 0x64, 0x00}}, // no CD sectors on a DVD
        {&open.drive, Read10(30, 1), 2048, {8, 0x00, 0x00}},       // not recorded yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cdb[0]);
        const Outcome outcome = Send(*c.drive, c.cdb, c.buffer);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.sense, c.sense);
    }
}

TEST(VirtualDriveReadTest, RawCdSectorsInEveryForm) {
    ImageFile image(40);
    ReadyDrive ready(MakeMedium(MediumProfile::CdRom, MediumState::Closed, image.path()));
    const Outcome raw = Send(ready.drive, ReadCd(16, 2, 0xF8), 2 * 2352);
    ASSERT_TRUE(raw.ok);
    const std::vector<std::uint8_t> sync{0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_TRUE(std::equal(sync.begin(), sync.end(), raw.data.begin()));
    // 00:02:16 + 16 frames = 00:02:32, in BCD; mode 1; then the user data.
    EXPECT_EQ(raw.data[12], 0x00);
    EXPECT_EQ(raw.data[13], 0x02);
    EXPECT_EQ(raw.data[14], 0x16);
    EXPECT_EQ(raw.data[15], 0x01);
    // User data begins after 12 bytes of sync and 4 of header. Sector 16 is filled with 17.
    EXPECT_EQ(raw.data[16], 17);
    // The next sector's frame number, in BCD again: 17 is stored as 17h.
    EXPECT_EQ(raw.data[2352 + 14], 0x17);

    // READ CD MSF of the same sectors gives the same bytes.
    const Outcome msf = Send(ready.drive, {0xB9, 0, 0, 0, 2, 16, 0, 2, 18, 0xF8, 0, 0}, 2 * 2352);
    // The end address is not included, so 00:02:16 to 00:02:18 covers two sectors. The command
    // holds these numbers in plain binary, unlike the BCD of the sector header.
    ASSERT_TRUE(msf.ok);
    EXPECT_EQ(msf.data, raw.data);

    // User data alone, and with Q: its absolute time in bytes 7-9.
    const Outcome user = Send(ready.drive, ReadCd(16, 1, 0x10), 2048);
    ASSERT_TRUE(user.ok);
    EXPECT_EQ(user.data[0], 17);
    const Outcome q = Send(ready.drive, ReadCd(16, 1, 0xF8, 2), 2368);
    ASSERT_TRUE(q.ok);
    // Q follows the 2352 bytes of the sector, so its byte 8 is the second and byte 9 the frame,
    // both in BCD.
    EXPECT_EQ(q.data[2352 + 8], 0x02);
    EXPECT_EQ(q.data[2352 + 9], 0x16);

    // Switched to 2352-byte blocks with density 82h, READ(10) gives scrambled sectors.
    std::vector<std::uint8_t> list(16, 0);
    // The list is an 8-byte header and one 8-byte block descriptor. Byte 7 gives the descriptor's
    // length, byte 8 is its density code, and its block length ends in bytes 14 and 15.
    list[7] = 8;
    list[8] = 0x82;
    StoreBE16(&list[14], 2352);
    ASSERT_TRUE(Send(ready.drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 16, 0}, 0, list).ok);
    const Outcome scrambled = Send(ready.drive, Read10(16, 1), 2352);
    ASSERT_TRUE(scrambled.ok);
    std::array<std::uint8_t, kRawCdSectorSize> back{};
    std::copy_n(scrambled.data.begin(), back.size(), back.begin());
    // Scrambling combines the sector with a fixed sequence by exclusive or, so applying it a
    // second time restores the plain sector, which must equal the one read by READ CD.
    ScrambleRawCdSector(back);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), raw.data.begin()));
}

// The inherited constructor loads the medium and waits until the drive is ready, so a test's first
// command is not refused on account of a fresh disc.
struct WriteDrive : ReadyDrive {
    using ReadyDrive::ReadyDrive;

    // Sends `count` sectors of 2048 bytes, all holding `fill`, so that a later read can tell one
    // write from another.
    Outcome Write(std::uint32_t lba, std::uint16_t count, std::uint8_t fill = 0x5A) {
        std::vector<std::uint8_t> cdb(10, 0);
        cdb[0] = 0x2A;
        StoreBE32(&cdb[2], lba);
        StoreBE16(&cdb[7], count);
        return Send(drive, cdb, 0, std::vector<std::uint8_t>(count * 2048u, fill));
    }
    // The low two bits of byte 2 are 0 for an empty disc, 1 for an appendable one and 2 for a
    // complete one. FFh marks a failed command, as the mask can never yield it.
    std::uint8_t DiscStatus() {
        const Outcome info = Send(drive, {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
        return info.ok ? info.data[2] & 0x03 : 0xFF;
    }
    // The count includes the empty session that an appendable disc keeps open for the next write.
    std::uint8_t Sessions() { return Send(drive, {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34).data[4]; }
    // Polls with TEST UNIT READY until the running operation ends; the progress each
    // poll reported.
    std::vector<std::uint16_t> Poll() {
        std::vector<std::uint16_t> progress;
        // The limit ends the polling even if the operation never does.
        for (int i = 0; i < 100; ++i) {
            // Sense is asked for before the ready test, so that a progress value belongs to an
            // operation still running in this round. Once the drive is ready, the sense just read
            // is dropped.
            const Outcome sense = Send(drive, {0x03, 0, 0, 0, 18, 0}, 18);
            const Outcome tur = Send(drive, kTestUnitReady);
            if (tur.ok) return progress;
            // The top bit of byte 15 says that bytes 16 and 17 hold a valid progress figure,
            // counted in parts of 65536.
            if (sense.data[15] & 0x80) progress.push_back(LoadBE16(&sense.data[16]));
        }
        return progress;
    }
};

TEST(VirtualDriveWriteTest, SequentialWritesThenClosingSessionsAndDisc) {
    WriteDrive dvd(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    // On a blank disc the next writable address is 0, so sector 5 is refused.
    EXPECT_EQ(dvd.Write(5, 1).sense, (SenseCode{5, 0x21, 0x02})); // not at the next address
    ASSERT_TRUE(dvd.Write(0, 16).ok);
    ASSERT_TRUE(dvd.Write(16, 4, 0).ok);
    EXPECT_EQ(dvd.DiscStatus(), 1);
    // Reads across the border of the two writes: sector 15 holds 5Ah from the first and sector 16
    // zeros from the second.
    const Outcome back = Send(dvd.drive, Read10(15, 2), 4096);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.data[0], 0x5A);
    EXPECT_EQ(back.data[2048], 0);

    // Close the session, immediately: pollers see the operation, then an appendable disc.
    ASSERT_TRUE(Send(dvd.drive, {0x5B, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0}).ok);
    // While the closing runs, other queries are refused too: not ready, operation in progress.
    const Outcome busy = Send(dvd.drive, {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
    EXPECT_EQ(busy.sense, (SenseCode{2, 0x04, 0x07}));
    const auto progress = dvd.Poll();
    ASSERT_FALSE(progress.empty());
    // Progress may stand still between two polls but must not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(dvd.DiscStatus(), 1);
    EXPECT_EQ(dvd.Sessions(), 2); // the closed one and the empty next

    ASSERT_TRUE(dvd.Write(20, 2).ok); // the second session starts where the first ended
    // Close function 6 finishes the disc as well. Without the immediate bit in byte 1 the command
    // returns when the work is done, so no polling is needed.
    ASSERT_TRUE(Send(dvd.drive, {0x5B, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0}).ok);
    EXPECT_EQ(dvd.DiscStatus(), 2);
    // Sector 22 would be the next address, so the refusal comes from the finished disc and not
    // from a wrong position.
    EXPECT_FALSE(dvd.Write(22, 1).ok);
    EXPECT_TRUE(Send(dvd.drive, {0x5B, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0}).ok); // nothing left open
    EXPECT_EQ(dvd.DiscStatus(), 2);
    WriteDrive blank(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    // On a disc where nothing was written, the same command is a sequence error instead of a
    // success without effect.
    EXPECT_EQ(Send(blank.drive, {0x5B, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0}).sense,
              (SenseCode{5, 0x2C, 0x00}));
}

TEST(VirtualDriveWriteTest, ClosingACdSessionFinalizesUnlessTheWriteParametersAskForMore) {
    for (const bool multisession : {false, true}) {
        SCOPED_TRACE(multisession);
        WriteDrive cd(MakeMedium(MediumProfile::CdR, MediumState::Blank));
        if (multisession) {
            // Eight bytes of header and the 52 of the write parameters page make the 60 bytes
            // announced in the command.
            std::vector<std::uint8_t> list(8 + 52, 0);
            const StoredModePage* page = cd.drive.ModePages().Find(0x05);
            // Starts from the page's current values, so that only the bits set below differ from
            // what the drive already has.
            std::copy(page->current.begin(), page->current.end(), list.begin() + 8);
            // The top two bits of page byte 3 are the multisession field; with both set another
            // session may follow.
            list[8 + 3] |= 0xC0;
            ASSERT_TRUE(Send(cd.drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, 0, list).ok);
        }
        ASSERT_TRUE(cd.Write(0, 3).ok);
        ASSERT_TRUE(Send(cd.drive, {0x5B, 0x00, 0x01, 0, 0, 1, 0, 0, 0, 0}).ok); // close track
        // The track is closed but its session is still open, so the disc is appendable in both
        // rounds.
        EXPECT_EQ(cd.DiscStatus(), 1);
        ASSERT_TRUE(Send(cd.drive, {0x5B, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0}).ok);
        // Closing the session leaves room for another one only if the page asked for it; otherwise
        // it completes the disc.
        EXPECT_EQ(cd.DiscStatus(), multisession ? 1 : 2);
    }
}

TEST(VirtualDriveWriteTest, BlankAndFormatChangeTheMedium) {
    WriteDrive rw(MakeMultisessionMedium(MediumProfile::CdRw, {300}, true));
    ASSERT_TRUE(Send(rw.drive, {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).ok); // quick, immediate
    EXPECT_EQ(Send(rw.drive, kTestUnitReady).sense, (SenseCode{2, 0x04, 0x07}));
    // At least one poll must have met the blanking still running; an empty list would mean that no
    // progress was ever reported.
    EXPECT_FALSE(rw.Poll().empty());
    EXPECT_EQ(rw.DiscStatus(), 0);

    WriteDrive once(MakeMedium(MediumProfile::CdR, MediumState::Closed));
    // A CD-R cannot be erased, so blanking fails for the kind of medium and not for the form of
    // the command.
    EXPECT_EQ(Send(once.drive, {0xA1, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).sense,
              (SenseCode{5, 0x30, 0x05}));

    WriteDrive plus(MakeMedium(MediumProfile::DvdPlusRw, MediumState::Blank));
    std::vector<std::uint8_t> list(12, 0);
    list[1] = 0x82; // format options valid, immediate
    // The 4-byte list header ends with the length of the one descriptor after it.
    list[3] = 8;
    // Asks for the largest number of blocks the format allows.
    StoreBE32(&list[4], 0xFFFFFFFF);
    // The format type takes the upper six bits of the byte, hence the shift.
    list[8] = 0x26 << 2;
    ASSERT_TRUE(Send(plus.drive, {0x04, 0x11, 0, 0, 0, 0}, 0, list).ok);
    // Formatting has its own code, 04h/04h, unlike the 04h/07h seen during blanking and closing.
    EXPECT_EQ(Send(plus.drive, kTestUnitReady).sense, (SenseCode{2, 0x04, 0x04}));
    EXPECT_FALSE(plus.Poll().empty());
    // A formatted DVD+RW counts as complete, though it can still be written, as the write below
    // shows.
    EXPECT_EQ(plus.DiscStatus(), 2);
    const Outcome capacities = Send(plus.drive, {0x23, 0, 0, 0, 0, 0, 0, 0, 252, 0}, 252);
    EXPECT_EQ(capacities.data[8] & 0x03, 2); // formatted
    // Sector 1000 is no next address; a formatted rewritable disc takes writes anywhere, where the
    // DVD+R above refused sector 5.
    ASSERT_TRUE(plus.Write(1000, 1).ok);     // written in place
    EXPECT_TRUE(Send(plus.drive, Read10(1000, 1), 2048).ok);

    // A format is stopped with the 4-byte stop list.
    WriteDrive stopped(MakeMedium(MediumProfile::BdRe, MediumState::Blank));
    // Uses the list from above again with only the format type changed, so size and immediate bit
    // stay the same.
    list[8] = 0x31 << 2;
    ASSERT_TRUE(Send(stopped.drive, {0x04, 0x11, 0, 0, 0, 0}, 0, list).ok);
    // Makes sure there is a format to stop; otherwise the checks below would hold without the stop
    // list doing anything.
    ASSERT_TRUE(stopped.drive.LongOperationRunning());
    ASSERT_TRUE(Send(stopped.drive, {0x04, 0x11, 0, 0, 0, 0}, 0, {0, 0x90, 0, 0}).ok);
    // Ready at once, without polling, and the disc is as empty as before the format.
    EXPECT_TRUE(Send(stopped.drive, kTestUnitReady).ok);
    EXPECT_EQ(stopped.DiscStatus(), 0);
}

TEST(VirtualDriveWriteTest, AHungOperationNeverEnds) {
    WriteDrive cd(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    // Gives no number of commands after which an operation ends, so the one started next stays in
    // progress.
    cd.drive.SetLongOperationCommands(std::nullopt);
    // The immediate bit in byte 1 lets the command itself succeed while its work goes on.
    ASSERT_TRUE(Send(cd.drive, {0x35, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}).ok);
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(Send(cd.drive, kTestUnitReady).ok);
    EXPECT_TRUE(Send(cd.drive, {0x12, 0, 0, 0, 36, 0}, 36).ok); // INQUIRY still answers
}

TEST(VirtualDriveWriteTest, ReserveCueSheetAndDiscStructure) {
    WriteDrive cd(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    WriteDrive dvd(MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank));
    WriteDrive rom(MakeMedium(MediumProfile::DvdRom, MediumState::Closed));
    struct Case {
        VirtualDrive* drive;
        std::vector<std::uint8_t> cdb;
        std::size_t listLength;
        // All zeros mean that the command must succeed.
        SenseCode sense;
    };
    // The second reservation asks for FFFFFFFFh sectors, more than the disc has. A cue sheet is
    // made of 8-byte entries, so 24 bytes pass the length check and fail later on the write type,
    // while 20 fail at once. The cases share their drives, so the first reservation still counts
    // in the check after the loop.
    const Case cases[] = {
        {&dvd.drive, {0x53, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}, 0, {}},
        {&dvd.drive, {0x53, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, {5, 0x21, 0x00}},
        {&cd.drive, {0x5D, 0, 0, 0, 0, 0, 0, 0, 24, 0}, 24, {5, 0x2C, 0x00}}, // not SAO
        {&cd.drive, {0x5D, 0, 0, 0, 0, 0, 0, 0, 20, 0}, 20, {5, 0x24, 0x00}},
        {&dvd.drive, {0x5D, 0, 0, 0, 0, 0, 0, 0, 24, 0}, 24, {5, 0x30, 0x05}},
        {&dvd.drive, {0xBF, 0, 0, 0, 0, 0, 0, 0x20, 0, 12, 0, 0}, 12, {}},
        {&dvd.drive, {0xBF, 0, 0, 0, 0, 0, 0, 0x0F, 0, 22, 0, 0}, 22, {}},
        {&dvd.drive, {0xBF, 0, 0, 0, 0, 0, 0, 0x20, 0, 8, 0, 0}, 8, {5, 0x24, 0x00}},
        {&cd.drive, {0xBF, 0, 0, 0, 0, 0, 0, 0x20, 0, 12, 0, 0}, 12, {5, 0x30, 0x05}},
        {&rom.drive, {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2048, {7, 0x27, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cdb[0]);
        // A length of zero gives an empty list, which Send turns into a command without data.
        const Outcome outcome =
            Send(*c.drive, c.cdb, 0, std::vector<std::uint8_t>(c.listLength, 0));
        EXPECT_EQ(outcome.ok, c.sense == SenseCode{});
        EXPECT_EQ(outcome.sense, c.sense);
    }
    EXPECT_EQ(dvd.DiscStatus(), 1); // the reserved track opened the disc
}

// A cue sheet of one 300-sector data track at 00:02:00, changed by each case.
std::vector<std::uint8_t> CueSheet(const std::function<void(std::vector<std::uint8_t>&)>& change) {
    // Each entry holds control and ADR, track, index and data form in bytes 0 to 3, and minute,
    // second and frame in bytes 5 to 7. From second 2 to second 6 there are 4 * 75 = 300 sectors.
    std::vector<std::uint8_t> sheet{0x41, 0x00, 0, 0x01, 0, 0, 0, 0,  //
                                    0x41, 0x01, 0, 0x00, 0, 0, 0, 0,  //
                                    0x41, 0x01, 1, 0x00, 0, 0, 2, 0,  //
                                    0x41, 0xAA, 1, 0x01, 0, 0, 6, 0}; // lead-out at 00:06:00
    change(sheet);
    return sheet;
}

TEST(VirtualDriveWriteTest, CueSheetFormIsChecked) {
    struct Case {
        const char* name;
        // Edits the sheet in place and may remove entries, so the length sent is taken from the
        // result.
        std::function<void(std::vector<std::uint8_t>&)> change;
        bool accepted;
    };
    const auto nothing = [](std::vector<std::uint8_t>&) {};
    // Entry n starts at byte 8 * n. So s[19] is the data form of the index 1 entry, s[22] and
    // s[23] are its second and frame, and s[30] is the lead-out's second, where 1 lies before the
    // track's start at 2.
    const Case cases[] = {
        {"well formed", nothing, true},
        {"first track without its pregap", [](auto& s) { s.erase(s.begin() + 8, s.begin() + 16); },
         true},
        {"no lead-in first", [](auto& s) { s[1] = 1; }, false},
        {"no lead-out last", [](auto& s) { s[25] = 2; }, false},
        {"ADR other than 1", [](auto& s) { s[8] = 0x42; }, false},
        {"unknown data form", [](auto& s) { s[19] = 0x3F; }, false},
        {"seconds past 59", [](auto& s) { s[22] = 60; }, false},
        {"frames past 74", [](auto& s) { s[23] = 75; }, false},
        {"addresses going back", [](auto& s) { s[30] = 1; }, false},
        {"track numbers skipping", [](auto& s) { s[9] = s[17] = 2; }, false},
        {"index 1 missing", [](auto& s) { s[18] = 2; }, false},
        {"lead-in and lead-out only", [](auto& s) { s.erase(s.begin() + 8, s.begin() + 24); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new drive for each case, so an accepted sheet cannot affect the next one.
        WriteDrive cd(MakeMedium(MediumProfile::CdR, MediumState::Blank));
        std::vector<std::uint8_t> list(8 + 52, 0);
        const StoredModePage* page = cd.drive.ModePages().Find(0x05);
        std::copy(page->current.begin(), page->current.end(), list.begin() + 8);
        // The low four bits of page byte 2 are the write type, and the others are kept. Without
        // this the sheet would be refused as out of sequence, as in
        // ReserveCueSheetAndDiscStructure, before its form mattered.
        list[8 + 2] = static_cast<std::uint8_t>((list[8 + 2] & 0xF0) | 0x02); // session at once
        ASSERT_TRUE(Send(cd.drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, 0, list).ok);

        const std::vector<std::uint8_t> sheet = CueSheet(c.change);
        // The largest sheet has four entries, 32 bytes, so its length fits the low byte of the
        // command's length field.
        const auto length = static_cast<std::uint8_t>(sheet.size());
        const Outcome outcome = Send(cd.drive, {0x5D, 0, 0, 0, 0, 0, 0, 0, length, 0}, 0, sheet);
        EXPECT_EQ(outcome.ok, c.accepted);
        if (!c.accepted) {
            // Blames a field in the parameter list, which sets a badly formed sheet apart from a
            // wrong length (24h) or wrong write type (2Ch).
            EXPECT_EQ(outcome.sense, (SenseCode{5, 0x26, 0x00}));
        }
    }
}

} // namespace virtual_drive_read_write_test
} // namespace pelvor::platform
