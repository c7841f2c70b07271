/*
 * Checks the program chain classes by building small byte images by hand, or by letting the
 * classes allocate their own, and comparing the parsed values and written bytes with worked
 * figures. The chain tests poke big-endian offsets and counts into a zeroed image, attach a chain
 * to it, then read through the getters or look for the setters' effect in the same bytes. The
 * table tests go the other way round: an allocating call lays out a title or menu table, its bytes
 * are copied into a 2048-byte image, and a second object attached to that image must find the same
 * chains. Damaged images must be reported as not fitting instead of being read past their end.
 */
#include "dvd/ifo/pgc_table.h"

#include <gtest/gtest.h>

#include "dvd/ifo/pgc_info_tables.h"

namespace pelvor {
namespace pgc_table_test {

// The chain works directly on `bytes`, so a test may change a byte after Attach and see it through
// the chain, or the reverse. Resizing `bytes` after Attach would leave the chain with a dangling
// pointer.
struct ChainImage {
    explicit ChainImage(std::size_t size = 1024) : bytes(size, 0) {}
    void Attach() { chain.SetTableBase(bytes.data(), bytes.size()); }
    std::vector<std::uint8_t> bytes;
    TPGC_Table chain;
};

TEST(PgcTableTest, SizeFromCountsAndOffsets) {
    ChainImage c;
    c.bytes[2] = 2;      // programs
    c.bytes[3] = 3;      // cells
    c.bytes[0xE7] = 236; // program map
    c.bytes[0xE9] = 238; // cell playback
    c.bytes[0xEB] = 255; // cell position
    c.Attach();
    // 236 bytes of header, 2 of program map, 3 * 24 of cell playback and 3 * 4 of cell position
    // make 322. The furthest end by the offsets alone would be 238 + 72 = 310, so the counts
    // decide here.
    EXPECT_EQ(c.chain.TableSize(), 322);
    EXPECT_TRUE(c.chain.Fits());
    EXPECT_EQ(PgcByteSize(2, 3, 0), 322u);
    // The program map is padded to an even length and two commands add an 8-byte header: 236 + (8
    // + 2 * 8) + 4 + 24 + 4 = 292.
    EXPECT_EQ(PgcByteSize(3, 1, 2), 292u);
    // 255 programs need 256 bytes of program map, not none.
    EXPECT_EQ(PgcByteSize(255, 0, 0), 236u + 256u);
}

TEST(PgcTableTest, SubTablesOutsideTheImageDoNotFit) {
    ChainImage c(300);
    // The playback table would take 200 * 24 = 4800 bytes from 236 on, in an image of 300. Cell
    // 199 would start at byte 5012.
    c.bytes[3] = 200; // 200 cells
    c.bytes[0xE9] = 236;
    c.Attach();
    EXPECT_FALSE(c.chain.Fits());
    EXPECT_EQ(c.chain.GetCpiLastVOBUEndSector(199), 0u); // read outside gives 0
    // Shorter than the 236-byte chain header itself, so even the counts and offsets cannot all be
    // there.
    ChainImage tooShort(100);
    tooShort.Attach();
    EXPECT_FALSE(tooShort.chain.Fits());
}

TEST(PgcTableTest, StreamControl) {
    ChainImage c;
    c.bytes[0x0C] = 0x82;
    c.bytes[0x1C] = 0x80;
    c.bytes[0x1D] = 0x01;
    c.bytes[0x1E] = 0x02;
    c.bytes[0x1F] = 0x03;
    c.Attach();
    EXPECT_TRUE(c.chain.GetAscStreamAvailable(0));
    EXPECT_EQ(c.chain.GetAscSubStreamNumber(0), 2u);
    EXPECT_TRUE(c.chain.GetSscStreamAvailable(0));
    EXPECT_EQ(c.chain.GetSscStreamNumberFor43(0), 0u);
    EXPECT_EQ(c.chain.GetSscStreamNumberForWide(0), 1u);
    EXPECT_EQ(c.chain.GetSscStreamNumberForLetterbox(0), 2u);
    EXPECT_EQ(c.chain.GetSscStreamNumberForPanScan(0), 3u);
    // Of 0xC5 only 0x05 remains: switching the stream off clears bit 6 along with the top bit and
    // keeps the stream number.
    c.bytes[0x1C] = 0xC5;
    c.chain.SetSscStreamAvailable(0, false);
    EXPECT_EQ(c.bytes[0x1C], 0x05);
}

TEST(PgcTableTest, CellTimesAndSectors) {
    ChainImage c;
    c.bytes[3] = 3;
    c.bytes[0xE9] = 236;
    c.Attach();
    // Hours, minutes, seconds and frames in BCD, written at byte 4 of each 24-byte playback entry.
    // The cells last 10 s, 20 s and 1 h 30 min.
    const std::uint8_t times[3][4] = {
        {0, 0, 0x10, 0xC0}, {0, 0, 0x20, 0xC0}, {0x01, 0x30, 0, 0xC0}};
    for (int i = 0; i < 3; ++i) {
        std::copy(times[i], times[i] + 4, c.bytes.begin() + 236 + 24 * i + 4);
        c.chain.SetCpiFirstVOBUStartSector(i, 100 * i);
        c.chain.SetCpiLastVOBUEndSector(i, 100 * i + 99);
    }
    // Times are in microseconds: 1 h 30 min is 5400 s, and cell 2 starts after 10 + 20 = 30 s.
    EXPECT_EQ(c.chain.CellPlaybackTimeAsAVTimeStamp(2), 5400000000LL);
    EXPECT_EQ(c.chain.CellStartTimeAsAvTimeStamp(2), 30000000LL);
    EXPECT_EQ(c.chain.CellStartTimeAsAvTimeStamp(0), 0);
    // A cell's last sector still belongs to it, so 99 is in cell 0 and 100 in cell 1. Cell 2 ends
    // at 299, which leaves 300 in none.
    EXPECT_EQ(c.chain.CellIndexOfSector(99), 0);
    EXPECT_EQ(c.chain.CellIndexOfSector(100), 1);
    EXPECT_EQ(c.chain.CellIndexOfSector(300), -1);
}

// A cell index past the chain's count would land in the cell position table that follows;
// such cells read as nothing and a write to one changes no byte.
TEST(PgcTableTest, CellsPastTheCountReadNothingAndTakeNoWrite) {
    ChainImage c;
    c.bytes[3] = 2;
    c.bytes[0xE9] = 236;             // two playback entries, then the position table
    c.bytes[0xEA] = (236 + 48) >> 8; // the position table's offset, big-endian
    c.bytes[0xEB] = (236 + 48) & 0xFF;
    c.Attach();
    // Playback entry 2 would start at 236 + 2 * 24 = 284, exactly on this byte, so an unchecked
    // index would meet data here and not zeros.
    c.bytes[236 + 48] = 0x12; // first position entry
    const std::vector<std::uint8_t> before = c.bytes;
    for (const int cell : {-1, 2, 3, 255}) {
        SCOPED_TRACE(cell);
        c.chain.SetCpiCellType(cell, 0x08);
        c.chain.SetCpiCellPlaybackTime(cell, 250);
        c.chain.SetCpiLastVOBUEndSector(cell, 99);
        c.chain.SetCpoCellID(cell, 7);
        EXPECT_EQ(c.bytes, before);
        EXPECT_EQ(c.chain.GetCpiCellType(cell), 0);
        EXPECT_EQ(c.chain.GetCpoCellID(cell), 0);
        EXPECT_EQ(c.chain.CellPlaybackTimeAsAVTimeStamp(cell), 0);
    }
    // The last valid cell still takes the write, which shows that the bound is not one too low.
    c.chain.SetCpiCellType(1, 0x08);
    EXPECT_EQ(c.bytes[236 + 24], 0x08);
}

TEST(PgcTableTest, NewFirstPlayChain) {
    TPGC_Table chain;
    chain.BuildNewFirstPlayPGC();
    ASSERT_EQ(chain.TableSize(), 2048);
    const std::uint8_t* b = chain.TableBase();
    // The command table follows the header at 0xEC = 236. It counts one pre command, and its end
    // address 0x0F is the last byte of 8 header bytes plus 8 command bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(b + 0xE4, b + 0xE6), (std::vector<std::uint8_t>{0, 0xEC}));
    EXPECT_EQ(std::vector<std::uint8_t>(b + 0xEC, b + 0xF4),
              (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0, 0, 0x0F}));
    EXPECT_EQ(std::vector<std::uint8_t>(b + 0xF4, b + 0xFC),
              (std::vector<std::uint8_t>{0x30, 0x02, 0, 0, 0, 1, 0, 0}));
    // The getter takes the first byte as the lowest: 30 02 00 00 00 01 00 00 reads as
    // 0x0000010000000230.
    EXPECT_EQ(chain.GetCtPreCommands(0), 0x0000010000000230ull);
}

TEST(PgcTableTest, Palette) {
    TPGC_Table chain;
    chain.BuildNewFirstPlayPGC();
    chain.SetDefaultClut();
    EXPECT_EQ(chain.GetColorLookupTable(10), 0x00919835u);
    EXPECT_EQ(chain.GetCLUTAsRGB(3), 0u);
    chain.SetCLUTAsRGB(0, 0);
    // Entries hold luma, then the two chroma bytes, in video range: black has luma 0x10, white
    // 0xEB, and both have neutral chroma 0x80.
    EXPECT_EQ(chain.GetColorLookupTable(0), 0x00108080u);
    chain.SetCLUTAsRGB(1, 0xFFFFFF);
    EXPECT_EQ(chain.GetColorLookupTable(1), 0x00EB8080u);
}

TEST(PgcInfoTablesTest, TitleTableWriters) {
    TTitle_Program_Chain_Table one;
    one.AllocFor(1);
    EXPECT_EQ(one.TableSize(), 286);
    EXPECT_EQ(one.EndAddress(), 285u);
    ASSERT_NE(one.GetVTS_PGC(0), nullptr);
    EXPECT_EQ(one.GetVTS_PGC(0)->TableBase(), one.TableBase() + 16);
    EXPECT_TRUE(one.Fits());
    // No program asked for still gives room for the one chain it lays out.
    TTitle_Program_Chain_Table none;
    none.AllocFor(0u);
    EXPECT_TRUE(none.Fits());
    EXPECT_EQ(none.GetVTS_PGC(0)->GetCpoCellID(0), 1);

    TTitle_Program_Chain_Table two;
    const std::uint8_t programs[] = {1, 1}, cells[] = {1, 2}, commands[] = {0, 1};
    two.AllocFor(programs, cells, commands);
    // The first chain starts after 8 header bytes and two 8-byte entries, at 24, and takes 236 + 2
    // + 24 + 4 = 266 bytes. The second starts at 290 and takes 236 + 16 + 2 + 48 + 8 = 310, ending
    // at 600.
    EXPECT_EQ(two.TableSize(), 600);
    EXPECT_EQ(two.GetOffsetToVTS_PGC(0), 24u);
    EXPECT_EQ(two.GetOffsetToVTS_PGC(1), 290u);
    EXPECT_EQ(two.GetPGCCategory(0), 0x81000000u);
    EXPECT_EQ(two.GetPGCCategory(1), 0x02000000u);
    const TPGC_Table& c0 = *two.GetVTS_PGC(0);
    EXPECT_EQ(c0.OffsetToProgramMap(), 236);
    EXPECT_EQ(c0.OffsetToCellPlaybackInfoTable(), 238);
    EXPECT_EQ(c0.OffsetToCellPositionInfoTable(), 262);
    const TPGC_Table& c1 = *two.GetVTS_PGC(1);
    EXPECT_EQ(c1.OffsetToCommand(), 236);
    EXPECT_EQ(c1.OffsetToProgramMap(), 252);
    EXPECT_EQ(c1.OffsetToCellPlaybackInfoTable(), 254);
    EXPECT_EQ(c1.OffsetToCellPositionInfoTable(), 302);

    // Re-attached as read from a file, the same bytes parse into the same chains.
    std::vector<std::uint8_t> image(two.TableBase(), two.TableBase() + two.TableSize());
    image.resize(2048);
    TTitle_Program_Chain_Table read;
    read.SetTableBase(image.data(), image.size());
    EXPECT_EQ(read.PGC_Tables_Count(), 2);
    // An attached table reports the size of the image it was given, not the 600 bytes its chains
    // take.
    EXPECT_EQ(read.TableSize(), 2048);
    EXPECT_TRUE(read.Fits());
    read.Detach();
    EXPECT_EQ(read.PGC_Tables_Count(), 0);
}

TEST(PgcInfoTablesTest, EndAddressBeyondTheChainsIsLowered) {
    TTitle_Program_Chain_Table t;
    t.AllocFor(1);
    std::vector<std::uint8_t> image(t.TableBase(), t.TableBase() + t.TableSize());
    image.resize(2048);
    image[6] = 0x07; // end address 0x7FF
    image[7] = 0xFF;
    TTitle_Program_Chain_Table read;
    read.SetTableBase(image.data(), image.size());
    // The false end 0x7FF lies in the zero padding. The table must end with its last chain: 16 +
    // 266 - 1 = 281.
    EXPECT_EQ(read.EndAddress(), 16u + 236 + 2 + 24 + 4 - 1);
}

TEST(PgcInfoTablesTest, ChainsOutsideTheImageDoNotFit) {
    std::vector<std::uint8_t> image(64, 0);
    image[1] = 2;     // two chains
    image[15] = 0x30; // first at 0x30: header reaches past the image
    image[22] = 0x10; // second far outside
    TTitle_Program_Chain_Table t;
    t.SetTableBase(image.data(), image.size());
    EXPECT_FALSE(t.Fits());
    std::vector<std::uint8_t> huge(64, 0);
    huge[0] = 0xFF; // 65,280 chains promised in 64 bytes
    t.SetTableBase(huge.data(), huge.size());
    EXPECT_FALSE(t.Fits());
    EXPECT_EQ(t.PGC_Tables_Count(), 0);
}

TEST(PgcInfoTablesTest, MenuTableWritersAndSharedChains) {
    TMenu_Program_Chain_Table m;
    const std::uint8_t perUnit[] = {2}, programs[] = {1, 1}, cells[] = {1, 1}, commands[] = {0, 0};
    m.AllocFor(perUnit, programs, cells, commands);
    EXPECT_EQ(m.GetOffsetToVTSM_LU(0), 16u);
    EXPECT_EQ(m.GetLanguageCode(0), "en");
    EXPECT_EQ(m.GetMenuExistence(0), 0x80);
    EXPECT_EQ(m.GetVTSM_PGC_Category_menu_mask(0, 0), 0x83);
    EXPECT_EQ(m.GetVTSM_PGC_Category_menu_mask(0, 1), 0);
    EXPECT_EQ(m.GetVTSM_PGCI_Start_Byte(0, 0), 24u);
    EXPECT_EQ(m.PGC_Tables_Count(), 2);

    // Point the second menu at the first chain: two objects, one size.
    std::vector<std::uint8_t> image(m.TableBase(), m.TableBase() + m.TableSize());
    image.resize(2048);
    TMenu_Program_Chain_Table shared;
    shared.SetTableBase(image.data(), image.size());
    const std::uint32_t separate = shared.EndAddress();
    // The field lies 8 + 8 + 4 bytes into the unit at 16. The second chain starts at 24 + 266 =
    // 290 or later, so its offset needs both low bytes and both must be replaced.
    image[16 + 8 + 8 + 4 + 2] = 0; // second entry's start byte := 24
    image[16 + 8 + 8 + 4 + 3] = 24;
    shared.SetTableBase(image.data(), image.size());
    EXPECT_EQ(shared.PGC_Tables_Count(), 2);
    EXPECT_EQ(shared.GetPGC_Tables(0)->TableBase(), shared.GetPGC_Tables(1)->TableBase());
    EXPECT_LT(shared.EndAddress(), separate);
}

} // namespace pgc_table_test
} // namespace pelvor
