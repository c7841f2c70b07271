// Reading media back through a virtual drive: the read-method driver's reads, probes,
// speed and error-recovery settings, and the disc-reading stream over whole media,
// sessions and file extents, compared byte for byte with the images behind the drive.
#include <gtest/gtest.h>

#include <fstream>

#include "drives/device/device_interface.h"
#include "drives/media/cd_address.h"
#include "drives/reading/cd_raw_sector.h"
#include "drives/reading/medium_stream_registration.h"
#include "drives/reading/read_method_driver.h"
#include "drives/reading/scsi_device_stream.h"
#include "foundation/byte_order.h"
#include "foundation/unicode_text.h"
#include "loaded_drive.h"
#include "platform/mmc_profiles.h"
#include "platform/process.h"
#include "platform/virtual_drive/medium_layout.h"
#include "storage/image_tree.h"
#include "storage/zel_file_stream.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace disc_reading_test {

using platform::MakeMedium;
using platform::MakeMultisessionMedium;
using platform::MediumProfile;
using platform::MediumState;
using testing::LoadedDrive;

// Stream sizes and seek positions are in bytes and drive addresses are in sectors; multiplying by
// this 64-bit constant turns a sector number into a byte offset.
constexpr std::int64_t kSector = mmc::kDataSectorSize;

// i * 31 repeats every 256 bytes, so without the i / 2048 term all sectors of a file would be
// alike and a swapped sector would pass unseen. With seed 1, byte 0 is 7 and byte 2048 is 8.
// Sectors repeat only after 256 of them, more than the largest file here fills (300000 bytes, 147
// sectors).
std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + i / 2048) & 0xFF);
    return bytes;
}

// The division drops a partial last sector, so the result is the full length only for files that
// are a whole number of sectors long.
std::int64_t SectorsOf(const std::filesystem::path& file) {
    return static_cast<std::int64_t>(std::filesystem::file_size(file)) / kSector;
}

// Fails both when there is no exit code and when the code is not zero, so callers can assert on
// the one result.
bool RunTool(const std::vector<std::string>& argv) {
    const auto code = platform::RunProcessAndWait(argv);
    return code && *code == 0;
}

// Everything the stream gives, in reads of an odd size that cross sector and buffer
// boundaries, written to a file.
bool DumpStream(TStream& stream, const std::filesystem::path& file) {
    // Starts at the stream's current position, so a caller may seek first and dump only the rest.
    // The file is emptied on opening and closed on every return, so it can be compared as soon as
    // this returns.
    std::ofstream out(file, std::ios::binary);
    // 5000 bytes are two sectors and 904 bytes, so the second read starts 904 bytes into a sector
    // and the later ones keep shifting.
    std::vector<char> buffer(5000);
    while (true) {
        const std::int32_t n = stream.Read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        // A negative count is a read error and zero is the end. On an error the bytes written so
        // far stay in the file, so the result has to be checked before the dump is compared.
        if (n < 0) return false;
        if (n == 0) return true;
        out.write(buffer.data(), n);
    }
}

// cmp exits with 0 only for equal contents, so a difference, a length mismatch and a missing file
// all give false.
bool SameFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
    return RunTool({"cmp", "-s", a.string(), b.string()});
}

// Images made once for the suite: one by our writer, one by genisoimage, and a CD-R with
// two genisoimage sessions, the second placed where a drive puts it.
class DiscReadingTest : public ::testing::Test {
protected:
    // The steps build on each other: the folders come first, then both images of "one", then the
    // second session, which needs the finished peer.iso for its start address and for merging.
    static void SetUpTestSuite() {
        scratch_ = new test::ScratchFolder;
        const test::ScratchFolder& s = *scratch_;
        s.Write("one/small.txt", "hello, disc");
        s.Write("one/big.bin", Pattern(300000, 1));
        // 4097 bytes are two sectors and one byte, so the last sector holds a single byte of data.
        s.Write("one/sub/odd.bin", Pattern(4097, 2));
        s.Write("two/later.bin", Pattern(70000, 3));

        TImageTree tree;
        tree.IncludeIso = tree.IncludeJoliet = tree.IncludeUdf = true;
        tree.CacheStrategy = cache_all;
        tree.SourceRoot = (s / "one").string();
        ASSERT_TRUE(tree.ScanSingle());
        ASSERT_TRUE(tree.BuildStructures((s / "ours.iso").string(), true));

        ASSERT_TRUE(RunTool({"genisoimage", "-quiet", "-R", "-J", "-o", (s / "peer.iso").string(),
                             (s / "one").string()}));

        // Session 2 follows session 1, its lead-out, the next lead-in and pregap.
        const std::int64_t first = SectorsOf(s / "peer.iso");
        // This is an absolute sector address on the disc. Tests use it to seek, to open a stream
        // on the session and to name the session whose file system is read.
        second_start_ = first + platform::SessionGap(platform::MediumFamily::Cd, true);
        // -C gives the start of the last session and of the new one, and -M merges the earlier
        // directory tree. The new tree therefore lists the files of both sessions at absolute disc
        // addresses, while session2.iso itself holds only the new session's sectors.
        ASSERT_TRUE(RunTool({"genisoimage", "-quiet", "-R", "-J", "-C",
                             "0," + std::to_string(second_start_), "-M", (s / "peer.iso").string(),
                             "-o", (s / "session2.iso").string(), (s / "two").string()}));
        std::filesystem::copy_file(s / "peer.iso", s / "multi.iso");
        std::ifstream second(s / "session2.iso", std::ios::binary);
        // Opening for both input and output keeps the copied first session; output alone would
        // empty the file.
        std::fstream multi(s / "multi.iso", std::ios::binary | std::ios::in | std::ios::out);
        // Seeking past the end and writing there leaves a zero-filled gap, so every sector of
        // session 2 lies in multi.iso at its disc address times 2048.
        multi.seekp(second_start_ * kSector);
        multi << second.rdbuf();
    }
    static void TearDownTestSuite() { delete scratch_; }

    static std::filesystem::path File(const std::string& name) { return *scratch_ / name; }

    // The two lengths leave out the gap between the sessions, while multi.iso contains it. The
    // medium and the image agree only because second_start_ was computed with the gap for the same
    // kind of disc.
    static platform::VirtualMedium Multisession() {
        platform::VirtualMedium medium =
            MakeMultisessionMedium(MediumProfile::CdR,
                                   {static_cast<std::uint32_t>(SectorsOf(File("peer.iso"))),
                                    static_cast<std::uint32_t>(SectorsOf(File("session2.iso")))},
                                   false);
        medium.image = File("multi.iso");
        return medium;
    }

    // Set once in SetUpTestSuite and shared by the suite. Tests write their dumps into the same
    // folder, so a dump must not take the name of one of the images.
    static inline test::ScratchFolder* scratch_ = nullptr;
    static inline std::int64_t second_start_ = 0;
};

TEST_F(DiscReadingTest, WholeMediumEqualsItsImage) {
    struct Case {
        const char* image;
        MediumProfile profile;
    };
    for (const Case& c :
         {Case{"ours.iso", MediumProfile::DvdRom}, Case{"peer.iso", MediumProfile::DvdRom},
          Case{"ours.iso", MediumProfile::CdRom}, Case{"peer.iso", MediumProfile::BdRom}}) {
        SCOPED_TRACE(c.image);
        LoadedDrive loaded(MakeMedium(c.profile, MediumState::Closed, File(c.image)));
        // Given no extent, the stream takes its length from the medium in the drive, which is what
        // the size check below relies on.
        TSCSIDevice_Stream stream(&loaded.device);
        EXPECT_EQ(stream.GetSize(), SectorsOf(File(c.image)) * kSector);
        // The cases reuse one dump file. Opening it for output empties it, so a shorter image does
        // not inherit the tail of a longer one.
        const auto dumped = *scratch_ / "dump.iso";
        ASSERT_TRUE(DumpStream(stream, dumped));
        EXPECT_TRUE(SameFiles(dumped, File(c.image)));
    }
}

TEST_F(DiscReadingTest, AppendableDiscIsReadToItsLastSessionAndBySession) {
    LoadedDrive loaded(Multisession());
    TSCSIDevice_Stream whole(&loaded.device);
    // The later session lies beyond the first track: the stream reaches it (the lead-out
    // and lead-in between the sessions cannot be read, as on a real disc).
    EXPECT_EQ(whole.GetSize(), SectorsOf(File("multi.iso")) * kSector);
    // A dump from sector 0 would run into the gap and fail. Starting at session 2 also makes the
    // dump begin with that session's first byte, so it can equal session2.iso.
    whole.Seek(second_start_ * kSector, TSeekOrigin::soBeginning);
    ASSERT_TRUE(DumpStream(whole, *scratch_ / "whole.iso"));
    EXPECT_TRUE(SameFiles(*scratch_ / "whole.iso", File("session2.iso")));

    // The units differ: the start is a sector address and the length is in bytes. Positions inside
    // this stream count from the session's start, so no seek is needed here.
    TSCSIDevice_Stream session(&loaded.device, static_cast<std::uint32_t>(second_start_),
                               SectorsOf(File("session2.iso")) * kSector);
    ASSERT_TRUE(DumpStream(session, *scratch_ / "session.iso"));
    EXPECT_TRUE(SameFiles(*scratch_ / "session.iso", File("session2.iso")));

    // The explicit length ends the stream at the last sector of session 1, before the gap that
    // cannot be read.
    TSCSIDevice_Stream first(&loaded.device, 0, SectorsOf(File("peer.iso")) * kSector);
    ASSERT_TRUE(DumpStream(first, *scratch_ / "first.iso"));
    EXPECT_TRUE(SameFiles(*scratch_ / "first.iso", File("peer.iso")));
}

TEST_F(DiscReadingTest, FileExtentStreamGivesTheFilesSectors) {
    test::ScratchFolder scratch;
    // 70001 bytes fill 34 sectors and 369 bytes of a 35th, so the extent is longer than the file.
    const std::string content = Pattern(70001, 9);
    scratch.Write("src/file.bin", content);
    TImageTree tree;
    tree.IncludeIso = tree.IncludeJoliet = tree.IncludeUdf = true;
    tree.CacheStrategy = cache_all;
    tree.SourceRoot = (scratch / "src").string();
    ASSERT_TRUE(tree.ScanSingle());
    ASSERT_TRUE(tree.BuildStructures((scratch / "image.iso").string(), true));
    ASSERT_EQ(tree.rootdir().FileCount(), 1);
    const TFileEntry& file = tree.rootdir().GetFileList(0);

    LoadedDrive loaded(
        MakeMedium(MediumProfile::DvdRom, MediumState::Closed, scratch / "image.iso"));
    TSCSIDevice_Stream stream(&loaded.device, file);
    EXPECT_EQ(stream.StartLba(), file.MediaStartLba());
    // MediaEndLba is the last sector of the file, not the one after it, hence the + 1. The size is
    // that of whole sectors, 35 * 2048 = 71680 bytes, so a reader has to take the true length from
    // the file entry.
    EXPECT_EQ(stream.GetSize(),
              (std::int64_t{file.MediaEndLba()} - file.MediaStartLba() + 1) * kSector);
    std::string got(content.size(), '\0');
    ASSERT_EQ(stream.Read(got.data(), static_cast<std::int32_t>(got.size())),
              static_cast<std::int32_t>(got.size()));
    EXPECT_EQ(got, content);
}

TEST_F(DiscReadingTest, BufferedReadsAcrossSectorsAndAtTheEnd) {
    LoadedDrive loaded(MakeMedium(MediumProfile::DvdRom, MediumState::Closed, File("peer.iso")));
    std::ifstream image(File("peer.iso"), std::ios::binary);
    // Seeks before each read, so the expected bytes do not depend on the order of the checks.
    const auto expected = [&](std::int64_t at, std::size_t count) {
        std::string bytes(count, '\0');
        image.seekg(at);
        image.read(bytes.data(), static_cast<std::streamsize>(count));
        return bytes;
    };
    TSCSIDevice_Stream stream(&loaded.device);
    std::string got(100, '\0');
    // The ten bytes from 2040 are the last 8 of sector 0 and the first 2 of sector 1, so the
    // answer has to be joined from two sectors.
    stream.Seek(2040, TSeekOrigin::soBeginning);
    ASSERT_EQ(stream.Read(got.data(), 10), 10);
    EXPECT_EQ(got.substr(0, 10), expected(2040, 10));

    EXPECT_EQ(stream.Seek(-100, TSeekOrigin::soEnd), stream.GetSize() - 100);
    // With 100 bytes left, a request for 1000 is a short read and no error; the next read gives 0
    // for the end.
    ASSERT_EQ(stream.Read(got.data(), 1000), 100);
    EXPECT_EQ(got, expected(stream.GetSize() - 100, 100));
    EXPECT_EQ(stream.Read(got.data(), 1), 0);
    EXPECT_EQ(stream.Seek(10, TSeekOrigin::soEnd), stream.GetSize()); // clamped
    EXPECT_EQ(stream.Seek(-5, TSeekOrigin::soBeginning), 0);
    EXPECT_EQ(stream.Write("x", 1), 0);
}

TEST_F(DiscReadingTest, NoReadableMediumGivesAnEmptyStream) {
    LoadedDrive loaded(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    TSCSIDevice_Stream stream(&loaded.device);
    // A blank disc counts as an empty stream: reading gives 0, the end, and not the -1 of a failed
    // read.
    EXPECT_EQ(stream.GetSize(), 0);
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0);
}

TEST_F(DiscReadingTest, UnreadableSectorsAreReportedNeverFilled) {
    platform::VirtualMedium medium =
        MakeMedium(MediumProfile::DvdRom, MediumState::Closed, File("peer.iso"));
    medium.unreadable = {40};
    LoadedDrive loaded(medium);
    TSCSIDevice_Stream stream(&loaded.device);
    std::vector<char> buffer(8 * kSector);
    stream.Seek(39 * kSector, TSeekOrigin::soBeginning);
    // The request covers sectors 39 and 40. The good first sector is not returned as a short read;
    // the whole call fails.
    EXPECT_EQ(stream.Read(buffer.data(), 2 * kSector), -1); // whole sectors
    stream.Seek(39 * kSector + 7, TSeekOrigin::soBeginning);
    // The ten bytes wanted lie wholly in sector 39, which is readable. The call still fails
    // because the buffer filled for them takes in sector 40 as well.
    EXPECT_EQ(stream.Read(buffer.data(), 10), -1); // through the buffer
    // Bytes before the bad sector come back; the failure is met by the next read.
    stream.Seek(38 * kSector + 100, TSeekOrigin::soBeginning);
    EXPECT_EQ(stream.Read(buffer.data(), 3 * kSector), -1);
    stream.Seek(30 * kSector, TSeekOrigin::soBeginning);
    // Sectors 30 to 37 end before the bad one, so this read succeeds and shows that an earlier
    // failure does not stick to the stream.
    EXPECT_EQ(stream.Read(buffer.data(), 8 * kSector), 8 * kSector);
    // Goes on from sector 38, where the last read ended, so the dump meets sector 40 and must
    // report the error.
    EXPECT_FALSE(DumpStream(stream, *scratch_ / "bad.iso"));
}

// A transport that keeps each command block before the drive answers it.
class CdbLog : public platform::IScsiTransport {
public:
    explicit CdbLog(std::shared_ptr<platform::IScsiTransport> next) : next_(std::move(next)) {}
    bool SendCommand(const platform::ScsiCommand& command) override {
        // Copies the bytes, so the log does not depend on the caller's block after the call.
        // Commands that the drive then refuses are logged too, which is what lets tests count
        // retries.
        cdbs.emplace_back(command.cdb.begin(), command.cdb.end());
        return next_->SendCommand(command);
    }
    // The first byte of a command block is its opcode. Every attempt counts, failed ones included.
    std::size_t Count(std::uint8_t opcode) const {
        return static_cast<std::size_t>(std::count_if(
            cdbs.begin(), cdbs.end(), [&](const auto& cdb) { return cdb[0] == opcode; }));
    }
    std::vector<std::vector<std::uint8_t>> cdbs;

private:
    std::shared_ptr<platform::IScsiTransport> next_;
};

// The member order matters: the log is built on loaded.drive, and the device on the log and
// loaded.wait, so they must be constructed in this order and destroyed in reverse. Commands are
// logged only when sent through this device, not through loaded.device.
struct LoggedDrive {
    explicit LoggedDrive(platform::VirtualMedium medium)
        : loaded(std::move(medium)), log(std::make_shared<CdbLog>(loaded.drive)),
          device(log, &loaded.wait) {}
    LoadedDrive loaded;
    std::shared_ptr<CdbLog> log;
    TAbstractDevice device;
};

TEST_F(DiscReadingTest, ReadsGoInChunksOfSixteen) {
    LoggedDrive logged(MakeMedium(MediumProfile::DvdRom, MediumState::Closed, File("ours.iso")));
    TReadMethodDriver driver(&logged.device);
    driver.SetRead_Method(RM_SCSI_2048_00);
    std::vector<std::uint8_t> data(40 * kSector);
    // Drops the commands sent while the drive was being set up, so that only those of the read are
    // compared.
    logged.log->cdbs.clear();
    ASSERT_TRUE(driver.Read(data, 0, 40));
    // READ(10), opcode 0x28, carries its sector count in bytes 7 and 8, high byte first. 40
    // sectors must come out as 16 + 16 + 8, the last command asking only for what is left.
    std::vector<std::uint16_t> counts;
    for (const auto& cdb : logged.log->cdbs)
        if (cdb[0] == 0x28) counts.push_back(static_cast<std::uint16_t>(cdb[7] << 8 | cdb[8]));
    EXPECT_EQ(counts, (std::vector<std::uint16_t>{16, 16, 8}));
    EXPECT_FALSE(driver.Read(std::span(data).first(100), 0, 1)); // buffer too small
}

TEST_F(DiscReadingTest, ReadRetriesAndFailures) {
    // The fault is returned for the first `faults` matching commands; after that the drive answers
    // normally.
    struct Case {
        platform::SenseCode fault;
        std::uint32_t faults;
        bool ok;
        std::size_t reads; // READ(10) commands sent
    };
    // Twenty sectors make two chunks, 16 and 4. With two faults the first chunk takes three
    // attempts and the second one, four commands in all. With three faults the attempts are used
    // up and the second chunk is never sent. In the last three cases one fault is enough to fail,
    // although a second attempt would have succeeded, so these errors are not retried.
    const Case cases[] = {
        {{4, 0x44, 0x00}, 2, true, 3 + 1}, // two retried failures, then all chunks
        {{4, 0x44, 0x00}, 3, false, 3},    // every attempt failed: reported, not skipped
        {{2, 0x3A, 0x00}, 1, false, 1},    // no medium: ends at once
        {{3, 0x11, 0x00}, 1, false, 1},    // unreadable: ends at once
        {{5, 0x6F, 0x03}, 1, false, 1},    // protected sector: ends at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault.asc));
        LoggedDrive logged(
            MakeMedium(MediumProfile::DvdRom, MediumState::Closed, File("ours.iso")));
        TReadMethodDriver driver(&logged.device);
        driver.SetRead_Method(RM_SCSI_2048_00);
        EXPECT_EQ(driver.LogicalReadRetry(), 3);
        // Limited to READ(10), so that no other command of the driver uses up the faults.
        logged.loaded.drive->InjectFault(c.fault, c.faults, 0x28);
        std::vector<std::uint8_t> data(20 * kSector);
        EXPECT_EQ(driver.Read(data, 0, 20), c.ok);
        EXPECT_EQ(logged.log->Count(0x28), c.reads);
    }
}

TEST(ReadMethodDriverTest, PropertiesAndUnknownMethods) {
    LoadedDrive loaded(MakeMedium(MediumProfile::DvdRom, MediumState::Closed));
    TReadMethodDriver driver(&loaded.device);
    EXPECT_EQ(driver.Read_Method(), RM_Unknown);
    EXPECT_EQ(driver.ReadTimeOut(), 120000);
    // The number counts attempts, not repeats after the first one, so zero is raised to 1;
    // otherwise no read would be sent at all.
    driver.SetLogicalReadRetry(0);
    EXPECT_EQ(driver.LogicalReadRetry(), 1);
    EXPECT_THROW(driver.SetRead_Method(static_cast<TREAD_METHOD>(RM_SCSI_12_2448_82 + 1)),
                 EReadMethodError);
    // Unlike the value beyond the known methods, this one is accepted without an exception, but it
    // leaves the driver not ready and with no sector size.
    driver.SetRead_Method(RM_Unsupported);
    EXPECT_FALSE(driver.Read_Ready());
    EXPECT_EQ(driver.OutputSectorSize(), 0);
    driver.SetRead_Method(RM_SCSI_12_2352_04);
    EXPECT_EQ(driver.OutputSectorSize(), 2352);
    EXPECT_TRUE(driver.ReadScrambled());
    driver.SetRead_Method(RM_MMC_2048);
    EXPECT_EQ(driver.OutputSectorSize(), 2048);
}

// Asks the drive itself, not the driver's own record. A size that is never filled in comes back as
// 0, which matches none of the lengths the tests expect.
std::int32_t BlockLength(TAbstractDevice& device) {
    std::int32_t size = 0;
    std::uint8_t density = 0;
    device.Sense_sSize(size, density);
    return size;
}

TEST_F(DiscReadingTest, ProbesFindTheMethodsACdDriveOffers) {
    struct Case {
        const char* name;
        bool (TReadMethodDriver::*probe)(std::int32_t);
        TREAD_METHOD found;
        // The block length the drive must report while the driver still holds the method it found.
        std::int32_t blockWhileUsed;
    };
    // The RM_SCSI_12 methods transfer whole blocks, so the drive's block length has to equal the
    // sector size: 2352 raw, 2368 with 16 bytes of sub-channel data, 2448 with 96. The other
    // methods found here leave it at 2048.
    const Case cases[] = {
        {"safe PQ", &TReadMethodDriver::FindSafeReadPQMethod, RM_MMC_PQ, 2048},
        {"safe PW", &TReadMethodDriver::FindSafeReadPWMethod, RM_MMC_PW, 2048},
        {"fast", &TReadMethodDriver::FindFastReadMethod, RM_SCSI_12_2352_82, 2352},
        {"fast PQ", &TReadMethodDriver::FindFastReadPQMethod, RM_SCSI_12_2368_82, 2368},
        {"fast PW", &TReadMethodDriver::FindFastReadPWMethod, RM_SCSI_12_2448_82, 2448},
        {"audio", &TReadMethodDriver::FindAudioReadMethod, RM_MMC, 2048},
        {"dvd", &TReadMethodDriver::FindDvdReadMethod, RM_SCSI_2048_00, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own drive, so a block length set in one cannot help or hide a fault
        // in the next.
        LoadedDrive loaded(MakeMedium(MediumProfile::CdRom, MediumState::Closed, File("peer.iso")));
        {
            // The inner scope ends the driver before the last check of the loop, because the block
            // length is given back when the driver is destroyed.
            TReadMethodDriver driver(&loaded.device);
            std::vector<TREAD_METHOD> tried;
            driver.OnTestProgress = [&](TReadMethodDriver&, TREAD_TYPE, TREAD_METHOD m) {
                tried.push_back(m);
            };
            ASSERT_TRUE((driver.*c.probe)(20));
            EXPECT_EQ(driver.Read_Method(), c.found);
            // The last method tried is the one found, so the probe stops at its first success.
            EXPECT_EQ(tried.back(), c.found);
            EXPECT_EQ(driver.SyncOfs(), 0);
            EXPECT_EQ(driver.DiffLba(), 0);
            EXPECT_EQ(BlockLength(loaded.device), c.blockWhileUsed);
            // The found method reads user data at its place in each sector.
            std::vector<std::uint8_t> data(3 * static_cast<std::size_t>(driver.OutputSectorSize()));
            ASSERT_TRUE(driver.Read(data, 16, 3));
            // Only the first sector is examined, so only that one is descrambled, without the
            // sub-channel bytes that may follow it.
            if (driver.ReadScrambled()) DescrambleRawSector(std::span(data).first(kRawSectorSize));
            // In a raw sector the user data comes after 12 sync bytes and a 4-byte header; a
            // 2048-byte sector is user data from its first byte.
            const std::size_t user = driver.OutputSectorSize() == 2048 ? 0 : 16;
            EXPECT_EQ(data[user], 1); // the primary volume descriptor
            EXPECT_EQ(std::string(data.begin() + user + 1, data.begin() + user + 6), "CD001");
        }
        EXPECT_EQ(BlockLength(loaded.device), 2048); // given back
    }
}

TEST_F(DiscReadingTest, SafeProbeOverARangeAndFailedProbesRestoreTheBlockSize) {
    LoggedDrive logged(MakeMedium(MediumProfile::DvdRom, MediumState::Closed, File("peer.iso")));
    TReadMethodDriver driver(&logged.device);
    std::vector<std::int32_t> sectors;
    logged.log->cdbs.clear();
    // A DVD has no CD sectors: every candidate fails, at each of the five places.
    EXPECT_FALSE(driver.FindSafeReadMethod(10, 40));
    // READ CD, opcode 0xBE, has its start address in bytes 2 to 5, high byte first. The second
    // argument of the probe is a distance, not an end: from 10 over 40 sectors, the five places
    // are 10 apart and the last is 50.
    for (const auto& cdb : logged.log->cdbs)
        if (cdb[0] == 0xBE) sectors.push_back(cdb[2] << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5]);
    EXPECT_EQ(sectors, (std::vector<std::int32_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(BlockLength(logged.device), 2048);
    // This probe has to change the block length to try its methods. When none works it must be
    // back at 2048 at once, while the driver still exists.
    EXPECT_FALSE(driver.FindFastReadMethod(10));
    EXPECT_EQ(BlockLength(logged.device), 2048);
}

TEST(ReadMethodDriverTest, SpeedAndErrorRecovery) {
    LoadedDrive loaded(MakeMedium(MediumProfile::CdRom, MediumState::Closed));
    TReadMethodDriver driver(&loaded.device);
    EXPECT_EQ(driver.ReadRate(), 0xFFFF);
    ASSERT_TRUE(driver.FindSpeedSetMethod(1764));
    EXPECT_EQ(driver.SpeedSet_Method(), SS_MMC);
    // Finding a method tries the given speed, but the rate is the maximum again afterwards; a
    // speed stays in force only through SetReadRate.
    EXPECT_EQ(driver.ReadRate(), 0xFFFF);
    driver.SetReadRate(1764);
    EXPECT_TRUE(driver.SpeedSet_Ok());
    EXPECT_EQ(driver.ReadRate(), 1764);
    // Asks the drive as well, since the driver could remember a rate that never reached it.
    EXPECT_EQ(loaded.drive->CurrentReadSpeed(), 1764);

    ASSERT_TRUE(driver.FindErrorModeMethod(0x20));
    EXPECT_EQ(driver.ErrorModeSet_Method(), EM_MP01_12);
    EXPECT_TRUE(driver.ErrorModeSet_OK());
    EXPECT_TRUE(driver.SetDefaultErrorMode());
}

} // namespace disc_reading_test
} // namespace pelvor

namespace pelvor {
namespace disc_reading_test {

TEST_F(DiscReadingTest, DeviceInterfaceGivesTheMediumStream) {
    auto drive = std::make_shared<platform::VirtualDrive>(
        platform::StandardWriterModel(platform::MediumFamily::Bd));
    drive->InsertMedium(MakeMedium(MediumProfile::DvdRom, MediumState::Closed, File("ours.iso")));
    // The device holds a plain pointer to this, so it is declared before the device and the stream
    // and outlives both.
    testing::FakeWait wait;
    auto device = std::make_shared<TAbstractDevice>(drive, &wait);
    ASSERT_TRUE(device->WaitForNewlyInsertedMediaReadiness(30));
    TDeviceWrapper wrapper(device);
    // The wrapper gets its stream from a maker registered for the whole program, so this has to
    // come before GetStream.
    RegisterMediumStreamMaker();
    std::shared_ptr<IStream> stream;
    EXPECT_EQ(wrapper.GetStream(&stream), S_OK);
    // Removes the maker so that it does not reach into other tests. It stands before the
    // assertion, which would leave the test and skip it; for the same reason GetStream is checked
    // with EXPECT.
    SetDeviceStreamMaker({});
    ASSERT_TRUE(stream);
    device.reset(); // the stream keeps the device
    EXPECT_EQ(stream->GetSize(), SectorsOf(File("ours.iso")) * kSector);
    stream->Seek(16 * kSector, TSeekOrigin::soBeginning);
    char descriptor[6] = {};
    ASSERT_EQ(stream->read(descriptor, 6), 6);
    EXPECT_EQ(std::string(descriptor + 1, 5), "CD001");
}

} // namespace disc_reading_test
} // namespace pelvor

namespace pelvor {
namespace disc_reading_test {

// A drive whose raw reads start `offset` bytes before the end of the sector asked for: the
// sync of the next sector stands at `offset` inside each delivered slot.
class OffsetRawReads : public platform::IScsiTransport {
public:
    OffsetRawReads(std::shared_ptr<platform::IScsiTransport> next, std::uint32_t offset)
        : next_(std::move(next)), offset_(offset) {}
    bool SendCommand(const platform::ScsiCommand& command) override {
        // READ(12), opcode 0xA8, has its sector count in bytes 6 to 9, so the length of the block
        // is checked before they are read.
        const std::uint32_t count = command.cdb.size() >= 10 ? LoadBE32(&command.cdb[6]) : 0;
        // Only reads of 2352 bytes a sector are shifted; other commands and sector sizes pass
        // through unchanged.
        if (command.cdb.empty() || command.cdb[0] != 0xA8 || count == 0 ||
            command.dataLength != count * 2352)
            return next_->SendCommand(command);
        std::vector<std::uint8_t> cdb(command.cdb.begin(), command.cdb.end());
        // The shifted data runs into the sector after the last one asked for, so one more is read.
        // The block is a copy and the caller's command stays as it was.
        StoreBE32(&cdb[6], count + 1);
        std::vector<std::uint8_t> both((count + 1) * 2352);
        platform::ScsiCommand wider = command;
        wider.cdb = cdb;
        wider.data = both.data();
        wider.dataLength = static_cast<std::uint32_t>(both.size());
        if (!next_->SendCommand(wider)) return false;
        // With offset 1000 and two sectors asked for, 7056 bytes are read and 4704 copied from
        // byte 1352 on: the last 1000 bytes of the first sector, then what follows. The offset
        // must not exceed 2352, or the unsigned subtraction wraps.
        std::copy_n(both.begin() + (2352 - offset_), count * 2352, command.data);
        return true;
    }

private:
    std::shared_ptr<platform::IScsiTransport> next_;
    std::uint32_t offset_;
};

TEST_F(DiscReadingTest, RawReadsOffsetInsideTheirSectorsAreRealigned) {
    LoadedDrive loaded(MakeMedium(MediumProfile::CdRom, MediumState::Closed, File("peer.iso")));
    TAbstractDevice device(std::make_shared<OffsetRawReads>(loaded.drive, 1000), &loaded.wait);
    TReadMethodDriver driver(&device);
    ASSERT_TRUE(driver.FindFastReadMethod(20));
    EXPECT_EQ(driver.Read_Method(), RM_SCSI_12_2352_82);
    // The sync found at byte 1000 belongs to the sector after the one asked for, which is why
    // DiffLba is 1.
    EXPECT_EQ(driver.SyncOfs(), 1000);
    EXPECT_EQ(driver.DiffLba(), 1);

    std::ifstream image(File("peer.iso"), std::ios::binary);
    // Two reads in a row: the second goes on from the sector carried over by the first.
    for (const std::int32_t first : {16, 36}) {
        std::vector<std::uint8_t> data(20 * 2352);
        // Each sector lies across two slots: its first 1352 bytes end the slot before its own, and
        // its last 1000 open its own slot. Sectors 16 to 35 are followed directly by 36 to 55, so
        // the second read can use the half already fetched.
        ASSERT_TRUE(driver.Read(data, first, 20));
        for (std::int32_t i = 0; i < 20; ++i) {
            SCOPED_TRACE(first + i);
            const std::uint8_t* sector = &data[static_cast<std::size_t>(i) * 2352];
            // Header bytes 12 to 14 hold minute, second and frame in BCD, counted from 150 frames
            // before sector 0. Sector 16 is frame 166, or 00:02:16.
            EXPECT_EQ(BcdMsfToFrame(sector[12], sector[13], sector[14]), first + i + 150);
            std::string user(2048, '\0');
            image.seekg((first + i) * kSector);
            image.read(user.data(), 2048);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(sector) + 16, 2048), user);
        }
    }
}

} // namespace disc_reading_test
} // namespace pelvor

namespace pelvor {
namespace disc_reading_test {

TEST(ReadMethodDriverTest, SpeedMethodsInTheirOrder) {
    struct Case {
        std::vector<std::uint8_t> refused; // opcodes the drive refuses
        bool found;
        TSPEEDSET_METHOD method;
    };
    // SS_MMC depends on command 0xBB and SS_NEWMMC on 0xB6, so refusing them one after the other
    // shows which method is tried next.
    const Case cases[] = {
        {{}, true, SS_MMC},
        {{0xBB}, true, SS_NEWMMC},
        // The vendor pages are refused by this drive: nothing is left.
        {{0xBB, 0xB6}, false, SS_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused.size());
        LoadedDrive loaded(MakeMedium(MediumProfile::CdRom, MediumState::Closed));
        // The count of 100 keeps the refusal from running out while the probe is still trying.
        for (const std::uint8_t opcode : c.refused)
            loaded.drive->InjectFault({5, 0x20, 0x00}, 100, opcode);
        TReadMethodDriver driver(&loaded.device);
        EXPECT_EQ(driver.FindSpeedSetMethod(2822), c.found);
        EXPECT_EQ(driver.SpeedSet_Method(), c.method);
        EXPECT_EQ(driver.SpeedSet_Ok(), c.found);
        EXPECT_EQ(driver.ReadRate(), 0xFFFF); // the maximum, set or not
    }
}

TEST(ReadMethodDriverTest, ErrorRecoveryWithoutThePage) {
    LoadedDrive loaded(MakeMedium(MediumProfile::CdRom, MediumState::Closed));
    // Refuses MODE SENSE(10), opcode 0x5A, so the driver cannot read the error recovery page that
    // its method starts from.
    loaded.drive->InjectFault({5, 0x24, 0x00}, 100, 0x5A);
    TReadMethodDriver driver(&loaded.device);
    EXPECT_FALSE(driver.FindErrorModeMethod(0x20));
    EXPECT_EQ(driver.ErrorModeSet_Method(), EM_UNSUPPORTED);
    // With no method found there is nothing to set the default through, so this reports failure
    // too.
    EXPECT_FALSE(driver.SetDefaultErrorMode());
    EXPECT_FALSE(driver.ErrorModeSet());
}

} // namespace disc_reading_test
} // namespace pelvor

namespace pelvor {
namespace disc_reading_test {

// Every folder and file of a tree read back: path, size and where the data lies.
void ListTree(const TDirEntry& dir, const std::string& path, std::vector<std::string>& out) {
    // Lists a folder's files before its subfolders and keeps the tree's order, so comparing two
    // lists also compares the order. The path must end in a slash, as in "/sub/odd.bin 4097 @" and
    // the start sector.
    for (std::int32_t i = 0; i < dir.FileCount(); ++i) {
        const TFileEntry& file = dir.GetFileList(i);
        out.push_back(path + Utf16ToUtf8(file.JolietName()) + " " + std::to_string(file.Size()) +
                      " @" + std::to_string(file.MediaStartLba()));
    }
    for (std::int32_t i = 0; i < dir.DirCount(); ++i) {
        const TDirEntry& sub = dir.GetDirList(i);
        const std::string name = path + Utf16ToUtf8(sub.JolietName()) + "/";
        out.push_back(name);
        ListTree(sub, name, out);
    }
}

// Each file's bytes through the drive, by its extent, against the image file.
void ExpectFilesAsInImage(TAbstractDevice& device, const TDirEntry& dir,
                          const std::filesystem::path& image) {
    std::ifstream in(image, std::ios::binary);
    for (std::int32_t i = 0; i < dir.FileCount(); ++i) {
        const TFileEntry& file = dir.GetFileList(i);
        SCOPED_TRACE(Utf16ToUtf8(file.JolietName()));
        std::string expected(static_cast<std::size_t>(file.Size()), '\0');
        // Start addresses are absolute on the disc, even for files of a later session, so the
        // image must hold each sector at its disc address, gap included.
        in.seekg(std::int64_t{file.MediaStartLba()} * kSector);
        in.read(expected.data(), static_cast<std::streamsize>(expected.size()));
        // The stream covers whole sectors, but only file.Size() bytes are asked for, so the
        // filling after the file's end is not compared.
        TSCSIDevice_Stream stream(&device, file);
        std::string got(expected.size(), '\0');
        EXPECT_EQ(stream.Read(got.data(), static_cast<std::int32_t>(got.size())),
                  static_cast<std::int32_t>(got.size()));
        EXPECT_EQ(got, expected);
    }
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        ExpectFilesAsInImage(device, dir.GetDirList(i), image);
}

TEST_F(DiscReadingTest, TreeReadThroughTheDriveEqualsTheTreeReadFromTheFile) {
    struct Case {
        const char* name;
        platform::VirtualMedium medium;
        std::filesystem::path image;
        // The sector where the session begins whose file system is read; 0 for a medium with one
        // session.
        std::uint32_t session;
    };
    const Case cases[] = {
        {"ours", MakeMedium(MediumProfile::DvdRom, MediumState::Closed, File("ours.iso")),
         File("ours.iso"), 0},
        {"genisoimage", MakeMedium(MediumProfile::CdRom, MediumState::Closed, File("peer.iso")),
         File("peer.iso"), 0},
        {"second session", Multisession(), File("multi.iso"),
         static_cast<std::uint32_t>(second_start_)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = TZelFileStream::Create_to_read(c.image.string());
        ASSERT_TRUE(file);
        TImageTree fromFile;
        // Reads the same image without a drive, so any difference in the lists below comes from
        // the way through the drive.
        ASSERT_TRUE(fromFile.ReadFileSystem(file.get(), c.session));

        LoadedDrive loaded(c.medium);
        TSCSIDevice_Stream medium(&loaded.device);
        TImageTree fromDrive;
        ASSERT_TRUE(fromDrive.ReadFileSystem(&medium, c.session));

        std::vector<std::string> expected, got;
        ListTree(fromFile.rootdir(), "/", expected);
        ListTree(fromDrive.rootdir(), "/", got);
        // Two empty lists would be equal, so this keeps a reader that finds nothing from passing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(got, expected);
        // The later session holds the files of both.
        const auto holds = [&](const std::string& name) {
            // True only if a line begins with the name. The space at the end of the names passed
            // in matches the one before the size, so a longer file name does not count.
            return std::any_of(got.begin(), got.end(),
                               [&](const std::string& line) { return line.rfind(name, 0) == 0; });
        };
        EXPECT_TRUE(holds("/big.bin "));
        // later.bin exists only in session 2, while big.bin comes from session 1 and is seen there
        // through the merged tree.
        EXPECT_EQ(holds("/later.bin "), c.session != 0);
        ExpectFilesAsInImage(loaded.device, fromDrive.rootdir(), c.image);
    }
}

} // namespace disc_reading_test
} // namespace pelvor
