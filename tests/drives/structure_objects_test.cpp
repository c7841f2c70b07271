/*
 * Checks how the drive page objects decode answers into fields and build the data they send.
 * Reading tests construct a page on a TAbstractDevice, call ReadPage() and compare the getters,
 * which work on what the last read left in the page. Behind the device stands either a
 * LoadedDrive, a virtual drive with a chosen medium, or a CannedDevice, whose transport replies
 * with bytes the test wrote and keeps the command blocks it got. Canned answers serve for odd
 * texts, overlong answers and errors. The sender tests go the other way: fields are set first,
 * then the recorded command and data are compared.
 */
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

#include "drives/pages/disc_information.h"
#include "drives/pages/disc_structures.h"
#include "drives/pages/dvd_structure_senders.h"
#include "drives/pages/get_performance.h"
#include "drives/pages/mode_page_2a.h"
#include "drives/pages/profile_list.h"
#include "drives/pages/read_format_capacities.h"
#include "drives/pages/session_info.h"
#include "drives/pages/set_streaming.h"
#include "drives/pages/track_information.h"
#include "foundation/byte_order.h"
#include "loaded_drive.h"

namespace pelvor {
namespace structure_objects_test {

using platform::MakeMedium;
using platform::MediumProfile;
using platform::MediumState;
using testing::CannedDevice;
using testing::LoadedDrive;

// Gives a zeroed disc structure answer whose first two bytes hold the big-endian count of the
// bytes after them, so a length of 40 starts with 00 26. The length must be at least 2, or the
// subtraction wraps and the header has no room.
std::vector<std::uint8_t> StructureAnswer(std::size_t length) {
    std::vector<std::uint8_t> answer(length, 0);
    StoreBE16(&answer[0], static_cast<std::uint16_t>(length - 2));
    return answer;
}

TEST(DvdStructureTest, PhysicalFormatOfVirtualMedia) {
    struct Case {
        MediumProfile profile;
        bool bd;
        // In the BD rows this text and the layer count are placeholders: the loop skips both
        // comparisons when bd is true.
        std::string book;
        std::uint8_t layers;
        // Maker, media type and revision joined by dashes, so "--00" means two empty texts and a
        // revision byte of 0 printed as "00".
        std::string id;
    };
    const Case cases[] = {
        {MediumProfile::DvdPlusR, false, "DVD+R", 0, "RICOHJPN-R03-02"},
        {MediumProfile::DvdPlusRw, false, "DVD+RW", 0, "RICOHJPN-W11-01"},
        {MediumProfile::DvdPlusRDualLayer, false, "DVD+R DL", 1, "MKM-003-00"},
        {MediumProfile::DvdMinusR, false, "DVD-R", 0, "--00"},
        {MediumProfile::DvdRom, false, "DVD-ROM", 0, "--00"},
        {MediumProfile::BdR, true, "DVD-ROM", 0, "VERBAT-IMe-00"},
        {MediumProfile::BdRe, true, "DVD-ROM", 0, "MEI-T02-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(platform::ProfileName(c.profile)));
        LoadedDrive loaded(MakeMedium(c.profile, MediumState::Blank));
        TDvdStructure00h structure(&loaded.device);
        structure.SetBDROM(c.bd);
        ASSERT_TRUE(structure.ReadPage());
        if (!c.bd) {
            EXPECT_EQ(structure.BookType(), c.book);
            EXPECT_EQ(structure.NumberOfLayers(), c.layers);
            // 0x030000 is the physical sector where the data area of a DVD starts, the place of
            // LBA 0. The end sector must lie above it if the medium has any capacity.
            EXPECT_EQ(structure.StartingSectorOfMainData(), 0x030000u);
            EXPECT_GT(structure.EndSectorOfMainData(), 0x030000u);
        }
        EXPECT_EQ(structure.ManufacturerId() + "-" + structure.MediaTypeId() + "-" +
                      structure.ProductRevision(),
                  c.id);
    }

    LoadedDrive dl(MakeMedium(MediumProfile::DvdPlusRDualLayer, MediumState::Blank));
    TDvdStructure00h second(&dl.device);
    // Layers count from zero, so 1 is the last valid number on this two-layer disc and 2 makes the
    // read fail.
    second.SetLayerNumber(1);
    EXPECT_TRUE(second.ReadPage());
    second.SetLayerNumber(2);
    EXPECT_FALSE(second.ReadPage());
    EXPECT_EQ(second.BookType(), "DVD-ROM"); // a failed read leaves zeros
    EXPECT_EQ(second.ProductRevision(), "00");
    EXPECT_EQ(second.ManufacturerId(), "");

    LoadedDrive cd(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    TDvdStructure00h onCd(&cd.device);
    EXPECT_FALSE(onCd.ReadPage());
    // Key, ASC and ASCQ are packed into one number: 05 30 02 is an illegal request caused by a
    // medium of an incompatible format.
    EXPECT_EQ(cd.device.GetDwSense(), 0x053002u);
}

TEST(DvdStructureTest, BookTypesAndMakerTexts) {
    // The high four bits of the byte pick the name: 0x21 gives 2 for DVD-R, 0xA1 gives 0xA for
    // DVD+R. The low four bits are the part version and take no part in the choice.
    const std::pair<std::uint8_t, std::string> books[] = {
        {0x00, "DVD-ROM"},   {0x21, "DVD-R"},    {0x50, "Unknown"}, {0xA1, "DVD+R"},
        {0xD0, "DVD+RW DL"}, {0xE2, "DVD+R DL"}, {0xF0, "Unknown"}, {0x91, "DVD+RW"}};
    for (const auto& [byte, name] : books) {
        CannedDevice canned;
        canned.transport->answer = StructureAnswer(40);
        // Byte 4 is the first one after the four-byte header.
        canned.transport->answer[4] = byte;
        TDvdStructure00h structure(&canned.device);
        ASSERT_TRUE(structure.ReadPage());
        EXPECT_EQ(structure.BookType(), name) << int(byte);
    }

    struct Text {
        std::string bytes;
        std::string expected;
    };
    // Each input fills an eight-byte field. Control bytes and zeros are dropped even inside the
    // text, outer spaces are trimmed, inner ones stay, and the Latin-1 byte C9 becomes the UTF-8
    // pair C3 89. The first literal is split after \x01 because the hex escape would otherwise
    // swallow the C. In the last row the eighth byte is the literal's own terminating zero.
    const Text texts[] = {
        {std::string("AB\x01"
                     "C\0D  ",
                     8),
         "ABCD"},
        {std::string(8, '\0'), ""},
        {std::string(" CMC MAG", 8), "CMC MAG"},
        {std::string("\xC9TAT   ", 8), "\xC3\x89TAT"},
    };
    for (const Text& t : texts) {
        CannedDevice canned;
        auto answer = StructureAnswer(40);
        // The maker text starts at offset 23, header included. Its eight bytes end at 30, clear of
        // the revision byte at 34.
        std::copy(t.bytes.begin(), t.bytes.end(), answer.begin() + 23);
        answer[34] = 0xAB;
        canned.transport->answer = answer;
        TDvdStructure00h structure(&canned.device);
        ASSERT_TRUE(structure.ReadPage());
        EXPECT_EQ(structure.ManufacturerId(), t.expected);
        EXPECT_EQ(structure.ProductRevision(), "AB");
        // Format 11h has its maker text at the same offset, so one answer serves both classes.
        TDvdStructure11h adip(&canned.device);
        ASSERT_TRUE(adip.ReadPage());
        EXPECT_EQ(adip.ManufacturerID(), t.expected);
    }
}

TEST(DvdStructureTest, ManufacturingInformationTexts) {
    CannedDevice canned;
    // Four header bytes and 2048 bytes of payload. The three texts start at 4, 132 and 260, which
    // is 128 bytes apart.
    auto answer = StructureAnswer(2052);
    std::fill(answer.begin() + 4, answer.begin() + 132, 'M'); // no zero: all 128 bytes
    const std::string factory = "  Tokyo  ";
    std::copy(factory.begin(), factory.end(), answer.begin() + 132);
    const std::string type = "HD-R\0junk";
    std::copy(type.begin(), type.begin() + 9, answer.begin() + 260);
    canned.transport->answer = answer;
    TDvdStructure04h structure(&canned.device);
    ASSERT_TRUE(structure.ReadPage());
    EXPECT_EQ(structure.ManufacturerID(), std::string(128, 'M'));
    // Both the outer spaces and the zero bytes that fill the rest of the field are gone.
    EXPECT_EQ(structure.FactoryLocation(), "Tokyo");
    EXPECT_EQ(structure.MediaTypeId(), "HD-R");
    // Byte 7 of the READ DISC STRUCTURE command carries the format code.
    EXPECT_EQ(canned.transport->cdbs.back()[7], 0x04);

    // Fixed-format sense data: key 5 in byte 2, additional length 10 in byte 7 and ASC 0x24 in
    // byte 12, an invalid field in the command. With it set the next command fails, although the
    // good answer is still in place.
    canned.transport->sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
    EXPECT_FALSE(structure.ReadPage());
    // The failed read has to discard the page read before it. Otherwise the getter would still
    // return the 128 letters from the first read.
    EXPECT_EQ(structure.ManufacturerID(), "");
    EXPECT_EQ(structure.Size(), 0);
}

TEST(DvdStructureTest, PreRecordedInformation) {
    LoadedDrive loaded(MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank));
    TDvdStructure0Eh info(&loaded.device);
    ASSERT_TRUE(info.ReadPage());
    EXPECT_EQ(info.ManufacturerId(), "MCC 03RG20");
    EXPECT_EQ(info.WriteStrategyCode(), "WS01");
    EXPECT_EQ(info.PartVersion(), 0);
    // This is a physical address: the data area starts at 0x030000 and holds 2295104 blocks, so
    // the last one is 2491711.
    EXPECT_EQ(info.LastAddressOfDataRecordableArea(), 0x030000u + 2295104 - 1);

    // From part version 1 on, field 5 continues the write strategy, not the maker.
    CannedDevice canned;
    auto answer = StructureAnswer(60);
    // The part version is the high four bits of this byte, so 0x10 means version 1.
    answer[10] = 0x10;
    const std::string strategy = "WS01", first = "TYG", second = "02", rest = "MORE";
    std::copy(strategy.begin(), strategy.end(), answer.begin() + 15);
    // The maker text is spread over fields at 21 and 29. The zeros left after "TYG" drop out, so
    // the pieces join as "TYG02"; the fields at 15 and 37 join to "WS01MORE" in the same way.
    std::copy(first.begin(), first.end(), answer.begin() + 21);
    std::copy(second.begin(), second.end(), answer.begin() + 29);
    std::copy(rest.begin(), rest.end(), answer.begin() + 37);
    canned.transport->answer = answer;
    TDvdStructure0Eh later(&canned.device);
    ASSERT_TRUE(later.ReadPage());
    EXPECT_EQ(later.PartVersion(), 1);
    EXPECT_EQ(later.WriteStrategyCode(), "WS01MORE");
    EXPECT_EQ(later.ManufacturerId(), "TYG02");

    // Format 0Eh describes DVD-R discs, so the read fails for a DVD+R.
    LoadedDrive plus(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    TDvdStructure0Eh notMinus(&plus.device);
    EXPECT_FALSE(notMinus.ReadPage());
}

TEST(BdStructureTest, DiscInformationOfVirtualMedia) {
    LoadedDrive loaded(MakeMedium(MediumProfile::BdR, MediumState::Blank));
    TBdStructure00h di(&loaded.device);
    ASSERT_TRUE(di.ReadPage());
    EXPECT_EQ(di.Disc_Information_Identifier(), 0x4449); // "DI"
    EXPECT_EQ(di.Disc_Type_ID(), "BDR");
    EXPECT_EQ(di.DIU_BD_Structure(), 0x12);
    EXPECT_EQ(di.Disc_Manufacturer_ID(), "VERBAT");
    EXPECT_EQ(di.Media_type_ID(), "IMe");
    EXPECT_EQ(di.N_DI_Units_per_DI_block(), 1);

    // A DVD carries no BD disc information. After the failed read the text getters give empty
    // strings.
    LoadedDrive dvd(MakeMedium(MediumProfile::DvdRom, MediumState::Closed));
    TBdStructure00h none(&dvd.device);
    EXPECT_FALSE(none.ReadPage());
    EXPECT_EQ(none.Disc_Manufacturer_ID(), "");
    EXPECT_EQ(none.Disc_Type_ID(), "");
}

TEST(ReadFormatCapacitiesTest, MediaTable) {
    struct Case {
        MediumProfile profile;
        MediumState state;
        // The rows expect 1 for blank media and 2 for closed ones. The canned answer after the
        // loop uses 3, which MMC defines as no medium or unknown capacity.
        std::uint8_t descriptorType;
        std::uint32_t blocks;
        std::vector<std::uint8_t> formats;
    };
    const Case cases[] = {
        {MediumProfile::CdR, MediumState::Blank, 1, 359847, {}},
        {MediumProfile::CdRw, MediumState::Closed, 2, 359847, {0x00}},
        {MediumProfile::DvdPlusRw, MediumState::Blank, 1, 2295104, {0x26}},
        {MediumProfile::DvdMinusRwSequential, MediumState::Blank, 1, 2295104, {0x00, 0x10}},
        {MediumProfile::DvdRom, MediumState::Closed, 2, 0, {}},
        {MediumProfile::BdRe, MediumState::Blank, 1, 12219392, {0x00, 0x30, 0x31}},
        {MediumProfile::BdR, MediumState::Blank, 1, 12219392, {0x00, 0x32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(platform::ProfileName(c.profile)));
        LoadedDrive loaded(MakeMedium(c.profile, c.state));
        TReadFormatCapacities capacities(&loaded.device);
        ASSERT_TRUE(capacities.ReadPage());
        EXPECT_EQ(capacities.CurrentDescriptorType(), c.descriptorType);
        EXPECT_EQ(capacities.CurrentNumberOfBlocks(), c.blocks);
        EXPECT_EQ(capacities.CurrentBlockLength(), 2048u);
        // Entry 0 is the current capacity, so the list is one longer than the formats and format i
        // sits at index i + 1. The three types of the blank BD-RE make a list of four.
        ASSERT_EQ(capacities.CapacityListLength(), 1 + c.formats.size());
        for (std::size_t i = 0; i < c.formats.size(); ++i)
            EXPECT_EQ(capacities.GetFormatType(i + 1), c.formats[i]);
    }
    CannedDevice canned;
    // Four header bytes with a list length of 8, then one descriptor: 256 blocks, type 3, block
    // length 0x000800. A second descriptor would start at byte 12, where the answer ends.
    canned.transport->answer = {0, 0, 0, 8, 0, 0, 1, 0, 0x03, 0, 0x08, 0};
    TReadFormatCapacities none(&canned.device);
    ASSERT_TRUE(none.ReadPage());
    EXPECT_EQ(none.Size(), 12);
    EXPECT_EQ(none.CurrentDescriptorType(), 3);
    EXPECT_EQ(none.GetNumberOfBlocks(1), 0u); // past the answer
}

// Builds a write speed answer of 8 header bytes and 16 per descriptor. The length field leaves out
// its own four bytes: 60 descriptors take 968 bytes and the field says 964.
std::vector<std::uint8_t> PerformanceAnswer(std::size_t descriptors) {
    std::vector<std::uint8_t> answer(8 + 16 * descriptors, 0);
    StoreBE32(&answer[0], static_cast<std::uint32_t>(answer.size() - 4));
    for (std::size_t i = 0; i < descriptors; ++i) {
        answer[8 + 16 * i] = 0x0B; // MRW, Exact, WRC 1
        // The write speed fills the last four bytes of the descriptor and differs per index, so a
        // getter using a wrong stride or index gives a wrong number.
        StoreBE32(&answer[8 + 16 * i + 12], static_cast<std::uint32_t>(1000 + i));
    }
    return answer;
}

TEST(PerformanceTest, WriteSpeedsOfVirtualMedia) {
    LoadedDrive loaded(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    TWriteSpeedPerformance speeds(&loaded.device);
    // The default buffer has room for 50 descriptors: 8 + 50 x 16 = 808.
    EXPECT_EQ(speeds.MemSize(), 808);
    ASSERT_TRUE(speeds.ReadPage());
    ASSERT_EQ(speeds.DescriptorCount(), 4);
    EXPECT_EQ(speeds.AvailableDescriptorCount(), 4);
    // Speeds are in kB/s and 1x for DVD is 1385, so 33240 is 24x, 5540 is 4x and 22160 is 16x.
    EXPECT_EQ(speeds.GetWriteSpeed(0), 33240);
    EXPECT_EQ(speeds.GetWriteSpeed(3), 5540);
    EXPECT_EQ(speeds.GetReadSpeed(0), 22160);
    EXPECT_EQ(speeds.GetEndLba(0), 2295104 - 1);

    TGetPerformance read(&loaded.device);
    read.SetDataType(0x10);
    ASSERT_TRUE(read.ReadPage());
    EXPECT_EQ(read.DescriptorCount(), 1);
    EXPECT_EQ(read.GetEndPerformance(0), 22160);
    EXPECT_EQ(read.GetEndLba(0), 2295104 - 1);
    read.SetPerfType(0x83); // vendor type: refused
    EXPECT_FALSE(read.ReadPage());
    // The refused read also drops the descriptor the earlier one had fetched.
    EXPECT_EQ(read.DescriptorCount(), 0);
}

TEST(PerformanceTest, MoreDescriptorsThanAskedFor) {
    CannedDevice canned;
    canned.transport->answer = PerformanceAnswer(60);
    TWriteSpeedPerformance speeds(&canned.device);
    ASSERT_TRUE(speeds.ReadPage());
    // The two counts differ on purpose: the drive reports 60 descriptors, but 50 fit the buffer. A
    // loop that reads descriptors has to stop at the second count.
    EXPECT_EQ(speeds.DescriptorCount(), 60);
    EXPECT_EQ(speeds.AvailableDescriptorCount(), 50);
    EXPECT_EQ(speeds.GetWriteSpeed(49), 1049);
    EXPECT_EQ(speeds.GetWriteSpeed(50), 0); // beyond the buffer
    EXPECT_TRUE(speeds.GetMRW(0));
    EXPECT_TRUE(speeds.GetExact(0));
    EXPECT_EQ(speeds.GetWRC(0), 1);
    // Bytes 8 and 9 of the command hold the maximum number of descriptors, which matches the room
    // in the buffer.
    EXPECT_EQ(LoadBE16(&canned.transport->cdbs.back()[8]), 50);

    // A new maximum resizes the buffer to 8 + 2 x 16 = 40 bytes and invalidates the page, so
    // another read must come before the descriptors are used.
    speeds.SetMaxNumberOfDescriptors(2);
    EXPECT_FALSE(speeds.ReadOk());
    EXPECT_EQ(speeds.MemSize(), 40);
    ASSERT_TRUE(speeds.ReadPage());
    EXPECT_EQ(speeds.AvailableDescriptorCount(), 2);

    TGetPerformance performance(&canned.device);
    ASSERT_TRUE(performance.ReadPage());
    EXPECT_EQ(performance.DescriptorCount(), 50); // what the buffer holds, not the 60 reported
    EXPECT_EQ(LoadBE16(&canned.transport->cdbs.back()[8]), 50);
}

TEST(SetStreamingTest, DescriptorFieldsAndSending) {
    LoadedDrive loaded(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    TSetStreaming streaming(&loaded.device);
    // The streaming descriptor can be sent but not read back through this object.
    EXPECT_FALSE(streaming.ReadPage());
    // ClearPage() fills in the defaults, among them 1000 ms for both times. A size set later is
    // therefore an amount per second.
    streaming.ClearPage();
    EXPECT_EQ(streaming.ReadTime(), 1000);
    EXPECT_EQ(streaming.WriteTime(), 1000);
    // The field has room for two bits, so 3 is the largest value that can come back.
    streaming.SetWRC(7);
    EXPECT_EQ(streaming.WRC(), 3);
    EXPECT_FALSE(streaming.WritePage()); // this drive has no other rotation control
    // The value must return to 0, because with 3 the drive refuses the whole descriptor.
    streaming.SetWRC(0);
    streaming.SetEndLba(2295103);
    // 11080 is 8 x 1385 kB, or 8x for DVD.
    streaming.SetReadSize(11080);
    streaming.SetWriteSize(11080);
    streaming.SetHie(true);
    EXPECT_TRUE(streaming.Hie());
    ASSERT_TRUE(streaming.WritePage());
    EXPECT_TRUE(streaming.WriteOk());
    // Mode page 2Ah is read to show that the drive took over the new speed and did not merely
    // accept the data.
    TModePage2A page(&loaded.device);
    ASSERT_TRUE(page.ReadPage());
    EXPECT_EQ(page.Current_Write_speed(), 11080); // 8x
}

TEST(DvdSendersTest, LayerSizeAndTimeStamp) {
    auto drive = std::make_shared<platform::VirtualDrive>(
        platform::StandardWriterModel(platform::MediumFamily::Dvd));
    auto recorder = std::make_shared<testing::RecordingTransport>(drive);
    testing::FakeWait wait;
    TAbstractDevice device(recorder, &wait);

    TDvdSetL0Size size(&device);
    EXPECT_EQ(size.OptimalL0Size(), 2086912u);
    // Small values are raised to 512000. The 1000007 set next comes back as 1000000, a multiple of
    // the 16 sectors in a DVD ECC block.
    size.SetOptimalL0Size(100000);
    EXPECT_EQ(size.OptimalL0Size(), 512000u);
    size.SetOptimalL0Size(1000000 + 7);
    EXPECT_EQ(size.OptimalL0Size(), 1000000u);
    size.SendOptimalL0Size();
    ASSERT_EQ(recorder->sent.size(), 1u);
    EXPECT_EQ(recorder->sent[0].cdb[0], 0xBF);
    EXPECT_EQ(recorder->sent[0].cdb[7], 0x20);
    // The command announces 12 bytes, while the data's own length field says 10 because it does
    // not count itself. The last four data bytes, 00 0F 42 40, are 1000000.
    EXPECT_EQ(LoadBE16(&recorder->sent[0].cdb[8]), 12);
    EXPECT_EQ(recorder->sent[0].data,
              (std::vector<std::uint8_t>{0, 10, 0, 0, 0, 0, 0, 0, 0x00, 0x0F, 0x42, 0x40}));

    using namespace std::chrono;
    // A time stamp is a day number counted from 1899-12-30 with the time of day as its fraction:
    // 14:03:09 is second 50589 of 86400.
    const auto days = (sys_days{2012y / July / 5} - sys_days{1899y / December / 30}).count();
    TDvdSetTimeStamp stamp(&device);
    stamp.SetTimeStamp(days + (14 * 3600 + 3 * 60 + 9) / 86400.0);
    stamp.SendTimeStamp();
    ASSERT_EQ(recorder->sent.size(), 2u);
    EXPECT_EQ(recorder->sent[1].cdb[7], 0x0F);
    // The date and time are big-endian pairs: 07 DC is 2012, then month 7, day 5 and 14:03:09. The
    // day fraction is not exact in a double, so a conversion that cuts off instead of rounding
    // risks giving 8 seconds.
    EXPECT_EQ(recorder->sent[1].data,
              (std::vector<std::uint8_t>{0x00, 0x12, 0,    0,    0,    0,    0,    0,
                                         0x00, 0x00, 0x07, 0xDC, 0x00, 0x07, 0x00, 0x05,
                                         0x00, 0x0E, 0x00, 0x03, 0x00, 0x09}));
}

TEST(MediaProtectionTest, DvdAndBdProtection) {
    struct Case {
        const char* name;
        platform::VirtualMedium medium;
        // The expected return value. The plain BD gives false and still sets both outputs to 0,
        // while the CD gives true with zeros.
        bool answered;
        std::uint8_t protection, region;
    };
    auto css = MakeMedium(MediumProfile::DvdRom, MediumState::Closed);
    css.copyProtection = 1;
    css.regionMask = 0xFD;
    // The value 7 stands for a protection system the device code does not know. It has to be
    // reported as 0xFF, with the region mask passed on unchanged.
    auto odd = css;
    odd.copyProtection = 7;
    auto aacs = MakeMedium(MediumProfile::BdRom, MediumState::Closed);
    aacs.aacs = true;
    const Case cases[] = {
        {"CSS DVD", css, true, 1, 0xFD},
        {"unknown system", odd, true, 0xFF, 0xFD},
        {"protected BD", aacs, true, 0x10, 0},
        {"plain BD", MakeMedium(MediumProfile::BdR, MediumState::Blank), false, 0, 0},
        {"CD", MakeMedium(MediumProfile::CdR, MediumState::Blank), true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedDrive loaded(c.medium);
        // No row expects 9, so the comparisons also prove that both outputs are written when the
        // call returns false.
        std::uint8_t protection = 9, region = 9;
        EXPECT_EQ(loaded.device.MediaProtectionStatus(protection, region), c.answered);
        EXPECT_EQ(protection, c.protection);
        EXPECT_EQ(region, c.region);
    }
    LoadedDrive empty(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    empty.drive->RemoveMedium();
    std::uint8_t protection = 0, region = 0;
    EXPECT_FALSE(empty.device.MediaProtectionStatus(protection, region));
}

// Every page object, fed an answer whose length fields claim far more than its buffer,
// reads only inside the buffer.
TEST(PageObjectsTest, AnswersLongerThanTheBuffer) {
    struct Case {
        const char* name;
        // A page needs the device of its own case, which does not exist yet when the table is
        // built, so the table holds factories.
        std::function<std::unique_ptr<TAbstractModePage>(TAbstractDevice*)> make;
        std::function<void(const TAbstractModePage&)> touch; // reads the farthest fields
    };
    const Case cases[] = {
        {"disc information",
         [](TAbstractDevice* d) { return std::make_unique<TDiscInformation>(d); },
         [](const TAbstractModePage& p) {
             EXPECT_EQ(static_cast<const TDiscInformation&>(p).NumberOfOPCTableEntries(), 0xFF);
         }},
        {"track information",
         [](TAbstractDevice* d) { return std::make_unique<TTrackInformation>(d); },
         [](const TAbstractModePage& p) {
             EXPECT_EQ(static_cast<const TTrackInformation&>(p).SessionNumber(), 0xFFFF);
         }},
        {"session info", [](TAbstractDevice* d) { return std::make_unique<TSessionInfo>(d); },
         [](const TAbstractModePage& p) {
             EXPECT_EQ(static_cast<const TSessionInfo&>(p).LbaOfFirstTrackInLastSession(), -1);
         }},
        {"profile list", [](TAbstractDevice* d) { return std::make_unique<TProfileList>(d); },
         [](const TAbstractModePage& p) {
             const auto& list = static_cast<const TProfileList&>(p);
             // The FF bytes still parse as features, but their code is FFFFh and not 0, the code
             // of the profile list.
             EXPECT_GT(list.FeatureCount(), 0u);
             EXPECT_EQ(list.ProfileListCount(), 0u);
         }},
        {"DVD 00h", [](TAbstractDevice* d) { return std::make_unique<TDvdStructure00h>(d); },
         [](const TAbstractModePage& p) {
             EXPECT_EQ(static_cast<const TDvdStructure00h&>(p).ProductRevision(), "FF");
         }},
        {"DVD 04h", [](TAbstractDevice* d) { return std::make_unique<TDvdStructure04h>(d); },
         [](const TAbstractModePage& p) {
             EXPECT_EQ(static_cast<const TDvdStructure04h&>(p).MediaTypeId().size(), 128u);
         }},
        {"DVD 0Eh", [](TAbstractDevice* d) { return std::make_unique<TDvdStructure0Eh>(d); },
         [](const TAbstractModePage& p) {
             // The version bits are F, so the maker text takes two fields. Their 12 FF bytes turn
             // into the UTF-8 pair C3 BF each, which makes 24.
             EXPECT_EQ(static_cast<const TDvdStructure0Eh&>(p).ManufacturerId().size(), 24u);
         }},
        {"DVD 11h", [](TAbstractDevice* d) { return std::make_unique<TDvdStructure11h>(d); },
         [](const TAbstractModePage& p) {
             // Three FF bytes, doubled by the same conversion to UTF-8.
             EXPECT_EQ(static_cast<const TDvdStructure11h&>(p).MediaTypeId().size(), 6u);
         }},
        {"BD 00h", [](TAbstractDevice* d) { return std::make_unique<TBdStructure00h>(d); },
         [](const TAbstractModePage& p) {
             EXPECT_EQ(static_cast<const TBdStructure00h&>(p).Product_Revision_Number(), 0xFF);
         }},
        {"format capacities",
         [](TAbstractDevice* d) { return std::make_unique<TReadFormatCapacities>(d); },
         [](const TAbstractModePage& p) {
             const auto& capacities = static_cast<const TReadFormatCapacities&>(p);
             // A length byte of FF gives 255 / 8 = 31 whole descriptors; the 7 bytes left over do
             // not count.
             EXPECT_EQ(capacities.CapacityListLength(), 31u);
             EXPECT_EQ(capacities.GetNumberOfBlocks(1000), 0u);
         }},
        {"performance", [](TAbstractDevice* d) { return std::make_unique<TGetPerformance>(d); },
         [](const TAbstractModePage& p) {
             const auto& performance = static_cast<const TGetPerformance&>(p);
             EXPECT_EQ(performance.DescriptorCount(), 50);
             // Entry 49 is the last one in the buffer and reads as four FF bytes, -1. Entry 50
             // lies outside and gives 0, so the two results tell stored data from an index out of
             // range.
             EXPECT_EQ(performance.GetEndPerformance(49), -1);
             EXPECT_EQ(performance.GetEndPerformance(50), 0);
         }},
        {"write speeds",
         [](TAbstractDevice* d) { return std::make_unique<TWriteSpeedPerformance>(d); },
         [](const TAbstractModePage& p) {
             const auto& speeds = static_cast<const TWriteSpeedPerformance&>(p);
             EXPECT_EQ(speeds.AvailableDescriptorCount(), 50);
             EXPECT_EQ(speeds.GetWriteSpeed(50), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedDevice canned;
        // A 16-bit allocation length cannot ask for 70000 bytes, so the answer is longer than the
        // page buffers, and FF in the length fields claims as much as they can express.
        canned.transport->answer.assign(70000, 0xFF);
        auto page = c.make(&canned.device);
        ASSERT_TRUE(page->ReadPage());
        EXPECT_GT(page->Size(), 0);
        EXPECT_LE(page->MemSize(), 0xFFFC);
        c.touch(*page);
    }
}

} // namespace structure_objects_test
} // namespace pelvor
