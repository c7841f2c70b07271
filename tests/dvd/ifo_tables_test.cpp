/*
 * Checks the IFO lookup tables: title and part search, cell and VOBU addresses, time maps, title
 * set attributes and parental masks. The tests either build a big-endian image by hand and attach
 * a table to it, or let a table allocate its own layout and then check offsets and contents. End
 * addresses name the last byte of a table, not the one after it, so sizes and entry counts are
 * worked out from the end address plus one. Fits is the common check that what a table promises
 * lies inside its image.
 */
#include <gtest/gtest.h>

#include "dvd/ifo/cell_address_table.h"
#include "dvd/ifo/time_map.h"
#include "dvd/ifo/title_search_tables.h"
#include "dvd/ifo/vmg_tables.h"
#include "dvd/ifo/vobu_address_map.h"
#include "foundation/byte_order.h"

namespace pelvor {
namespace ifo_tables_test {

std::vector<std::uint8_t> Sector() {
    return std::vector<std::uint8_t>(2048, 0);
}

TEST(TitleSearchTablesTest, TitleSearchEndAddressIsLoweredToItsEntries) {
    auto image = Sector();
    StoreBE16(&image[0], 3);
    // Three titles need 8 + 3 * 12 = 44 bytes, so the last byte is 43. Attaching corrects the 100
    // in the caller's own buffer, while the table size remains that of the attached window.
    StoreBE32(&image[4], 100);
    TVMG_PTT_SRPT_Table t;
    t.SetTableBase(image.data(), image.size());
    EXPECT_EQ(LoadBE32(&image[4]), 43u);
    EXPECT_EQ(t.TableSize(), 2048);
    EXPECT_TRUE(t.Fits());

    TVMG_PTT_SRPT_Table written;
    written.Allocfor(2);
    EXPECT_EQ(written.TableSize(), 32);
    EXPECT_EQ(written.GetVideoTitleSetNumber(1), 2);
    EXPECT_EQ(written.GetNumberOfAngles(0), 1);
}

TEST(TitleSearchTablesTest, PartSearchWriterServesEveryTitle) {
    TVTS_PTT_SRPT_Table t;
    const std::uint16_t parts[] = {2, 3};
    t.AllocFor(parts);
    // An 8-byte header, a 4-byte offset for either title and 4 bytes for each of the five parts
    // make 36. Title 1 starts at 24, after the two parts of title 0 at 16.
    EXPECT_EQ(t.TableSize(), 8 + 8 + 20);
    EXPECT_EQ(t.EndAddress(), 35u);
    EXPECT_EQ(t.GetOffsetToPTTForTitle(0), 16u);
    EXPECT_EQ(t.GetOffsetToPTTForTitle(1), 24u);
    EXPECT_EQ(t.NumberOfParts(), 5u);
    // Parts are indexed in one run across the titles: k = 2 is the first part of the second title,
    // where the program number starts again at 1.
    const std::uint16_t pgcn[] = {1, 1, 2, 2, 2}, pgn[] = {1, 2, 1, 2, 3};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(t.GetPGCN(k), pgcn[k]) << k;
        EXPECT_EQ(t.GetPGN(k), pgn[k]) << k;
    }
    EXPECT_TRUE(t.Fits());
}

TEST(TitleSearchTablesTest, DamagedPartSearchDoesNotFit) {
    auto image = Sector();
    StoreBE16(&image[0], 1);
    StoreBE32(&image[4], 5000); // past the sector
    TVTS_PTT_SRPT_Table t;
    t.SetTableBase(image.data(), image.size());
    EXPECT_FALSE(t.Fits());
}

TEST(AddressTablesTest, CountsFromEndAddresses) {
    auto image = Sector();
    // (43 + 1 - 8) / 12 gives three cells. The end address 2 used further down lies inside the
    // header, which must give zero entries rather than a negative count turned huge.
    StoreBE32(&image[4], 43);
    TCell_Address_Table c;
    c.SetTableBase(image.data(), image.size());
    EXPECT_EQ(c.NumberOfCells(), 3u);
    EXPECT_TRUE(c.Fits());
    StoreBE32(&image[4], 2); // holds no entry
    c.SetTableBase(image.data(), image.size());
    EXPECT_EQ(c.NumberOfCells(), 0u);
    EXPECT_FALSE(c.Fits());

    auto map = Sector();
    // The header is only 4 bytes here and so are the entries: (11 + 1 - 4) / 4 = 2.
    StoreBE32(&map[0], 11);
    TVOBU_Address_Map v;
    v.SetTableBase(map.data(), map.size());
    EXPECT_EQ(v.Count(), 2u);
    StoreBE32(&map[0], 1);
    v.SetTableBase(map.data(), map.size());
    EXPECT_EQ(v.Count(), 0u);
    // Adding one to this end address wraps to 0 in 32 bits, which must not pass as a table that
    // fits.
    StoreBE32(&map[0], 0xFFFFFFFF);
    v.SetTableBase(map.data(), map.size());
    EXPECT_FALSE(v.Fits());
    TVOBU_Address_Map empty;
    EXPECT_EQ(empty.Count(), 0u);
}

TEST(AddressTablesTest, IndexOfFindsTheHighestMatch) {
    TVOBU_Address_Map v;
    v.AllocFor(6);
    // 30 stands at indexes 3 and 5 and the list is not sorted, so a binary search would not do.
    // Only exact matches count: 35 gives -1.
    const std::uint32_t starts[] = {0, 10, 20, 30, 40, 30};
    for (int i = 0; i < 6; ++i)
        v.SetVOBUStartingSectorWithinVob(i, starts[i]);
    EXPECT_EQ(v.Count(), 6u);
    EXPECT_EQ(v.IndexOf(30), 5);
    EXPECT_EQ(v.IndexOf(0), 0);
    EXPECT_EQ(v.IndexOf(35), -1);
}

TEST(TimeMapTest, TimeAtSectorInterpolatesFromTimeZero) {
    TTime_Map m;
    const std::uint32_t entries[] = {3};
    m.AllocFor(entries);
    m.SetTimeUnit(0, 1);
    for (int e = 0; e < 3; ++e)
        m.SetSectorOffsetOfNearestVOBU(0, e, 100 * (e + 1));
    EXPECT_TRUE(m.Fits());
    // Entry e is the VOBU at (e + 1) units: sector 100 plays at 1 s.
    struct Case {
        std::uint32_t sector;
        double seconds;
    };
    // Sector 50 lies halfway between the start and entry 0, hence 0.5 s; 250 lies between 2 s and
    // 3 s. Sector 300 is the last entry, with nothing after it to interpolate towards, and gives
    // 0.
    for (const Case c : {Case{0, 0}, Case{50, 0.5}, Case{100, 1.0}, Case{150, 1.5}, Case{250, 2.5},
                         Case{300, 0}}) {
        // TimeAtSector returns a fraction of a day, so 86400 turns it into seconds.
        EXPECT_DOUBLE_EQ(m.TimeAtSector(c.sector) * 86400.0, c.seconds) << c.sector;
    }
}

TEST(TimeMapTest, DiscontinuityEntriesNeverPassTheSector) {
    TTime_Map m;
    const std::uint32_t entries[] = {3};
    m.AllocFor(entries);
    m.SetTimeUnit(0, 2);
    m.SetSectorOffsetOfNearestVOBU(0, 0, 100);
    m.SetSectorOffsetOfNearestVOBU(0, 1, 200);
    m.SetDiscontinuity(0, 1, true);
    m.SetSectorOffsetOfNearestVOBU(0, 2, 300);
    EXPECT_TRUE(m.GetDiscontinuity(0, 1));
    // Asks only for a time above zero; the exact interpolated value is not pinned down here.
    EXPECT_GT(m.TimeAtSector(250), 0);
}

TEST(TimeMapTest, ReadSizeAndDamage) {
    TTime_Map m;
    const std::uint32_t entries[] = {2, 1};
    m.AllocFor(entries);
    // The header and two offsets take 16 bytes, then a map takes 4 bytes plus 4 per entry: 12 for
    // the first, which puts the second at 28, and 8 for the second.
    EXPECT_EQ(m.TableSize(), 8 + 8 + 12 + 8);
    EXPECT_EQ(m.GetOffsetToVTS_TMAP(1), 28u);
    std::vector<std::uint8_t> image(m.TableBase(), m.TableBase() + m.TableSize());
    TTime_Map read;
    read.SetTableBase(image.data(), image.size());
    EXPECT_TRUE(read.Fits());
    StoreBE16(&image[28 + 2], 500); // second map promises 500 entries
    read.SetTableBase(image.data(), image.size());
    EXPECT_FALSE(read.Fits());
}

TEST(VmgTablesTest, TitleSetAttributeWriter) {
    std::vector<std::uint8_t> a(2048, 0), b(2048, 0);
    // The category at 0x22 and the 768 bytes from 0x100 to 0x3FF are what the writer copies;
    // marking the first and last of those bytes catches a copy that is shifted or short.
    StoreBE32(&a[0x22], 0x11223344);
    b[0x100] = 0x4C;
    b[0x3FF] = 0x77;
    TIfoPart ia, ib;
    ia.SetTableBase(a.data(), a.size());
    ib.SetTableBase(b.data(), b.size());
    const TIfoPart* ifos[] = {&ia, &ib};
    TVMG_VTS_ATRT_Table t;
    t.AllocFor(ifos);
    // Two entries of 4 + 4 + 768 = 776 bytes follow 16 bytes of header and offsets: 16 + 2 * 776 =
    // 1568.
    EXPECT_EQ(t.TableSize(), 1568);
    EXPECT_EQ(t.NumberOfTitleSets(), 2);
    EXPECT_EQ(t.GetOffsetToVTS_ATRT(0), 16u);
    EXPECT_EQ(t.GetOffsetToVTS_ATRT(1), 792u);
    EXPECT_EQ(t.GetVTS_ATRT_EndAdress(1), 775u);
    EXPECT_EQ(t.GetVTS_CAT(0), 0x11223344u);
    EXPECT_EQ(t.GetCopyOfVTSAttributes(1)[0], 0x4C);
    EXPECT_EQ(t.GetCopyOfVTSAttributes(1)[767], 0x77);
    EXPECT_TRUE(t.Fits());
}

TEST(VmgTablesTest, ParentalMasksByLevel) {
    auto image = Sector();
    StoreBE16(&image[0], 1); // one country
    StoreBE16(&image[2], 2); // two title sets
    StoreBE16(&image[12], 16);
    TVMG_PTL_MAIT_Table t;
    t.SetTableBase(image.data(), image.size());
    t.SetCountryCode(0, "US");
    t.SetParentalMask(0, 2, 8, 0xAAAA);
    t.SetParentalMask(0, 0, 1, 0x5555);
    // Masks are stored from level 8 down to level 1, in rows of three words for indexes 0 to 2.
    // Level 8 is therefore the first row, with index 2 at byte 4, and level 1 starts seven rows of
    // 6 bytes later.
    EXPECT_EQ(LoadBE16(&image[16 + 4]), 0xAAAA);
    EXPECT_EQ(LoadBE16(&image[16 + 7 * 6]), 0x5555);
    EXPECT_EQ(t.GetCountryCode(0), "us");
    EXPECT_TRUE(t.Fits());
    // The eight rows take 48 bytes, so a start at 2040 runs past the 2048-byte image.
    StoreBE16(&image[12], 2040);
    EXPECT_FALSE(t.Fits());
}

} // namespace ifo_tables_test
} // namespace pelvor
