/*
 * Checks TIfo, which holds a DVD information file as one block of bytes with table objects over
 * it. Images come from three places: zeroed sectors with an identifier and a few big-endian fields
 * poked in, AllocVMGFromMultiTables or AllocVTSFromMultiTables, and files in a folder, on the host
 * or inside a stream. Built images are copied out from TableBase() for TableSize() bytes and
 * loaded into a second TIfo, so writer and reader check each other. A load ends in one of three
 * states: good, dummy (the identifier is known but a pointer or table is unusable), or neither.
 * Table pointers count sectors of 2,048 bytes, so pointer 1 means byte 2048.
 */
#include "dvd/ifo/ifo.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

#include "dvd/ifo/information_file_reading.h"
#include "dvd_fixtures.h"
#include "foundation/byte_order.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace ifo_test {

namespace fs = std::filesystem;

// Copies exactly 12 identifier bytes without a terminator, so the header must have at least 12
// characters and the size must be at least 12. The zeros elsewhere leave each table pointer at 0,
// which means no such table.
std::vector<std::uint8_t> EmptyImage(const char* header, std::size_t size = 2048) {
    std::vector<std::uint8_t> image(size, 0);
    std::copy(header, header + 12, image.begin());
    return image;
}

std::size_t Load(TIfo& ifo, const std::vector<std::uint8_t>& image) {
    return ifo.LoadFromBuffer(image);
}

// The stream is a temporary, so it is flushed and closed when the statement ends and a test can
// load the file at once. An existing file is truncated.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(IfoTest, EmptyTitleSetIsGoodWithEveryTableEmpty) {
    auto image = EmptyImage("DVDVIDEO-VTS");
    image[0x200] = 0x10; // PAL titles
    TIfo ifo;
    EXPECT_EQ(Load(ifo, image), 2048u);
    EXPECT_TRUE(ifo.GoodIFO());
    EXPECT_TRUE(ifo.VTS());
    EXPECT_EQ(ifo.Fps(), 25);
    EXPECT_TRUE(ifo.VTS_PGCI_Table().Empty());
    EXPECT_TRUE(ifo.VTS_C_ADT_Table().Empty());
    // The attributes lie in the header sector itself, not behind a pointer, so they are there even
    // when each table is absent.
    EXPECT_FALSE(ifo.VTS_VOBS_Attributes().Empty());
}

TEST(IfoTest, WhatIsNotAnIfo) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
    };
    // Only byte 0x20 differs from an acceptable image, so a rejection can come from nothing else.
    // In the same way the short case lacks a single byte of a full sector.
    auto badByte = EmptyImage("DVDVIDEO-VMG");
    badByte[0x20] = 1;
    const Case cases[] = {
        {"short", EmptyImage("DVDVIDEO-VMG", 2047)},
        {"byte 0x20", badByte},
        {"identifier", EmptyImage("DVDVIDEO-XYZ")},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        TIfo ifo;
        Load(ifo, c.image);
        EXPECT_FALSE(ifo.GoodIFO()) << c.name;
        // What is not recognised at all must stay distinct from a recognised file with unusable
        // pointers: neither flag is set.
        EXPECT_FALSE(ifo.DummyIfo()) << c.name;
    }
}

TEST(IfoTest, UnusablePointersMakeADummy) {
    struct Case {
        const char* name;
        std::size_t field;
        std::uint32_t value;
    };
    // The field at 0xC4 holds a sector number, the one at 0x84 a byte offset. Sector 5 is byte
    // 10,240 and first play byte 9000 also lies beyond the 4,096-byte image. The wrapping case
    // needs a 64-bit product: cut to 32 bits, it would land on the valid byte 2048.
    const Case cases[] = {
        {"negative offset", 0xC4, 0x00100000}, // bit 20: negative as 32-bit bytes
        {"past the image", 0xC4, 5},           // sector 5 of a 2-sector file
        {"wrapping offset", 0xC4, 0x00200001}, // 32-bit product would be 2,048
        {"first play past the image", 0x84, 9000},
    };
    for (const Case& c : cases) {
        auto image = EmptyImage("DVDVIDEO-VMG", 4096);
        StoreBE32(&image[c.field], c.value);
        TIfo ifo;
        EXPECT_EQ(Load(ifo, image), 0u) << c.name;
        EXPECT_TRUE(ifo.DummyIfo()) << c.name;
        EXPECT_FALSE(ifo.GoodIFO()) << c.name;
    }
}

TEST(IfoTest, TablesThatReachPastTheImageMakeADummy) {
    struct Case {
        const char* name;
        std::size_t pointer; // header field of the table at sector 1
        std::vector<std::pair<std::size_t, std::uint32_t>> fields; // 32-bit words in the table
    };
    // The table has 2,048 bytes from its start to the image's end. 256 chains need 8 + 256 * 8 =
    // 2,056 bytes for their entries alone, 8 too many. The time map at 2046 starts inside the
    // image but has only 2 bytes left, less than its 4-byte head. The first three cases spoil the
    // table's own end byte with values that also test additions near the 32-bit limits.
    const Case cases[] = {
        {"cell addresses", 0xE0, {{4, 0x00100000}}},
        {"VOBU map", 0xE4, {{0, 0xFFFFFFF0}}},
        {"part search", 0xC8, {{4, 0x7FFFFFFF}}},
        {"title chain count", 0xCC, {{0, 0x01000000}}}, // 256 chains in one sector
        {"title chain offset", 0xCC, {{0, 0x00010000}, {12, 4000}}},
        {"time map offset", 0xD4, {{0, 0x00010000}, {8, 2046}}},
        {"menu unit offset", 0xD0, {{0, 0x00010000}, {12, 3000}}},
    };
    for (const Case& c : cases) {
        auto image = EmptyImage("DVDVIDEO-VTS", 4096);
        // Puts the table at byte 2048; the case's field offsets count from there, as do the
        // offsets stored inside the table.
        StoreBE32(&image[c.pointer], 1);
        for (const auto& [field, value] : c.fields)
            StoreBE32(&image[2048 + field], value);
        TIfo ifo;
        Load(ifo, image);
        EXPECT_TRUE(ifo.DummyIfo()) << c.name;
        EXPECT_FALSE(ifo.GoodIFO()) << c.name;
    }
}

// Tables whose parts each fit but overlap so as to promise more than the image holds
// would make every walk over them quadratic.
TEST(IfoTest, OverlappingPartsThatPromiseTooMuchMakeADummy) {
    // One map takes 4 + 500 * 4 = 2,004 bytes and, from offset 16, ends at 2,020, inside the
    // sector. Both together promise 4,008 bytes, so checking each map alone would let this
    // through; the sum has to be checked.
    auto maps = EmptyImage("DVDVIDEO-VTS", 4096);
    StoreBE32(&maps[0xD4], 1);
    StoreBE32(&maps[2048], 0x00020000); // two maps ...
    StoreBE32(&maps[2048 + 8], 16);     // ... both at 16
    StoreBE32(&maps[2048 + 12], 16);
    StoreBE32(&maps[2048 + 16], 0x010001F4); // of 500 entries each
    TIfo ifo;
    Load(ifo, maps);
    EXPECT_TRUE(ifo.DummyIfo());

    // The 200 entries end at 8 + 200 * 8 = 1,608, exactly where the shared unit starts. Its 40
    // menu entries need 8 + 40 * 8 = 328 bytes and fit, yet a walk over all units would visit 200
    // * 40 = 8,000 menus.
    auto units = EmptyImage("DVDVIDEO-VTS", 4096);
    StoreBE32(&units[0xD0], 1);
    StoreBE16(&units[2048], 200); // 200 language units ...
    for (int u = 0; u < 200; ++u)
        StoreBE32(&units[2048 + 12 + 8 * u], 1608); // ... sharing one
    StoreBE16(&units[2048 + 1608], 40);             // of 40 menus
    Load(ifo, units);
    EXPECT_TRUE(ifo.DummyIfo());
    // A dummy must not go on offering the 200 units, or a caller that loops over the count would
    // still make the long walk.
    EXPECT_LT(ifo.VTSM_PGCI_UT_Table().PGC_Tables_Count(), 100);
}

TEST(IfoTest, ReloadDetachesTablesOfThePreviousImage) {
    TIfo built;
    TCell_Address_Table cells;
    cells.AllocFor(2);
    built.AllocVTSFromMultiTables(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cells,
                                  nullptr);
    // The bytes belong to the TIfo that built them, so they are copied into a vector before
    // another object loads them.
    std::vector<std::uint8_t> vts(built.TableBase(), built.TableBase() + built.TableSize());
    TIfo ifo;
    Load(ifo, vts);
    ASSERT_FALSE(ifo.VTS_C_ADT_Table().Empty());
    // The new image is good but has no title set tables. A table left attached would still show
    // the cells of the image just replaced.
    Load(ifo, EmptyImage("DVDVIDEO-VMG"));
    EXPECT_TRUE(ifo.GoodIFO());
    EXPECT_TRUE(ifo.VTS_C_ADT_Table().Empty());
    EXPECT_TRUE(ifo.VTS_VOBS_Attributes().Empty());
    // A failed load must detach as well: the manager attributes of the preceding good image may
    // not outlive it.
    Load(ifo, EmptyImage("NOT AN IFO.."));
    EXPECT_TRUE(ifo.VMG_VOBS_Attributes().Empty());
}

TEST(IfoTest, BuildsAManagerImage) {
    TVMG_PTT_SRPT_Table titles;
    titles.Allocfor(1);
    // An 8-byte head and one 12-byte title entry. Padded to a full sector after the header sector,
    // this gives the 4,096 bytes expected below.
    ASSERT_EQ(titles.TableSize(), 20);
    TIfo ifo;
    ifo.AllocVMGFromMultiTables(1, &titles, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ifo.TableSize(), 4096);
    EXPECT_EQ(ifo.VMG_TT_SRPT_Sector(), 1u);
    EXPECT_EQ(ifo.LastIfoSector(), 1u);
    EXPECT_EQ(ifo.GetBytes(0x21), 0x11);
    EXPECT_FLOAT_EQ(ifo.VersionNumber(), 1.1f);
    EXPECT_EQ(ifo.VMGRegionMask(), 0x40);
    EXPECT_EQ(ifo.VMGProviderID(), "ZEL SOFTWARE");
    // The provider field runs from 0x40 to 0x5F. The name fills its first 12 bytes, and the rest
    // must be zero rather than leftover memory.
    for (std::size_t i = 0x40 + 12; i < 0x60; ++i)
        ASSERT_EQ(ifo.GetBytes(i), 0) << i;
    EXPECT_EQ(ifo.FP_PGC_Start(), 1024u);
    // The chain takes 252 bytes from 1024: a 236-byte chain header, an 8-byte command table header
    // and one 8-byte command. The last byte is therefore 1024 + 252 - 1 = 1275.
    EXPECT_EQ(ifo.VMGI_MAT_EndByte(), 1275u);
    EXPECT_EQ(ifo.VMG_PTT_SRPT().NumberOfTitles(), 1);
    EXPECT_EQ(ifo.FP_PGC_Table().GetCtPreCommands(0), 0x0000010000000230ull);

    std::vector<std::uint8_t> image(ifo.TableBase(), ifo.TableBase() + ifo.TableSize());
    TIfo read;
    EXPECT_EQ(Load(read, image), 4096u);
    EXPECT_TRUE(read.GoodIFO());
    EXPECT_EQ(read.VMG_PTT_SRPT().GetVideoTitleSetNumber(0), 1);
}

TEST(IfoTest, FirstPlayCommandsStayInTheFirstSector) {
    TVMG_PTT_SRPT_Table titles;
    titles.Allocfor(1);
    TIfo ifo;
    // From byte 1024, 244 bytes of headers leave 780, room for 97 commands of 8 bytes. 255
    // commands would run to byte 3307, across the title table in sector 1, which is why the title
    // count is checked too.
    ifo.AllocVMGFromMultiTables(255, &titles, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ifo.VMG_PTT_SRPT().NumberOfTitles(), 1);
    EXPECT_LE(ifo.VMGI_MAT_EndByte(), 2047u);
}

TEST(IfoTest, BuildsATitleSetImage) {
    TTitle_Program_Chain_Table chains;
    chains.AllocFor(20u);
    const std::size_t size = chains.TableSize();
    TIfo ifo;
    ifo.AllocVTSFromMultiTables(nullptr, &chains, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
    EXPECT_EQ(ifo.VTS_PGCI_Sector(), 1u);
    EXPECT_EQ(ifo.TableSize(), 8192);
    EXPECT_EQ(ifo.LastIfoSector(), 3u);
    EXPECT_EQ(ifo.VTS_MAT_EndByte(), 2047u);
    // The table ends inside its last sector; the padding up to the sector boundary must be zero.
    // Four sectors in all mean the table itself takes between 4,097 and 6,144 bytes.
    for (std::size_t i = 2048 + size; i < 8192; ++i)
        ASSERT_EQ(ifo.GetBytes(i), 0) << i;
    // The attributes object writes through to the image, so the standard must be set before the
    // copy below is taken.
    ifo.VTS_VOBS_Attributes().SetStandard(1);
    std::vector<std::uint8_t> image(ifo.TableBase(), ifo.TableBase() + ifo.TableSize());
    TIfo read;
    Load(read, image);
    ASSERT_TRUE(read.GoodIFO());
    EXPECT_EQ(read.Fps(), 25);
    EXPECT_EQ(read.VTS_PGCI_Table().PGC_Tables_Count(), 1);
}

// A title set whose title VOBUs start at the given sectors.
std::vector<std::uint8_t> TitleSetWithVobus(const std::vector<std::uint32_t>& starts, bool pal) {
    // The map takes 4 + 4 bytes for each VOBU, so the few starts used here fit one sector and the
    // image is 4,096 bytes. Without starts no map is passed and only the header sector remains.
    TVOBU_Address_Map map;
    map.AllocFor(static_cast<std::uint32_t>(starts.size()));
    for (std::size_t i = 0; i < starts.size(); ++i)
        map.SetVOBUStartingSectorWithinVob(static_cast<int>(i), starts[i]);
    TIfo ifo;
    ifo.AllocVTSFromMultiTables(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                starts.empty() ? nullptr : &map);
    ifo.VTS_VOBS_Attributes().SetStandard(pal ? 1 : 0);
    return {ifo.TableBase(), ifo.TableBase() + ifo.TableSize()};
}

TEST(IfoTest, VobuSectorAtTime) {
    TIfo ifo;
    Load(ifo, TitleSetWithVobus({0, 10, 20, 30}, true));
    // Times are fractions of a day. Each PAL VOBU counts as 0.48 seconds here, so 1 second falls
    // at 1 / 0.48 = 2.08, index 2, sector 20. A time beyond the end gives the last VOBU, and a
    // missing map gives 0.
    const double second = 1.0 / 86400;
    EXPECT_EQ(ifo.VobuSectorAtTime(false, 1.0 * second), 20u);
    EXPECT_EQ(ifo.VobuSectorAtTime(false, 100 * second), 30u);
    EXPECT_EQ(ifo.VobuSectorAtTime(true, 1.0 * second), 0u); // no menu map
    EXPECT_NEAR(ifo.RoughtDuration() / second, 4 * 0.48, 1e-9);
    Load(ifo, TitleSetWithVobus({}, false));
    EXPECT_EQ(ifo.VobuSectorAtTime(false, 1.0 * second), 0u);
}

TEST(IfoTest, SetFpsReachesEveryTable) {
    TIfo ifo;
    ifo.SetFps(25);
    EXPECT_EQ(ifo.VTS_C_ADT_Table().Fps(), 25);
    EXPECT_EQ(ifo.FP_PGC_Table().Fps(), 25);
    EXPECT_THROW(ifo.SetFps(24), EIfoError);
}

TEST(IfoTest, FolderFilesAndTheirSizes) {
    auto folder = std::make_shared<TMemoryVideoTsFolder>();
    folder->AddFile("VTS_01_0.IFO", TitleSetWithVobus({0}, true));
    folder->AddFile("VTS_01_0.VOB", std::vector<std::uint8_t>(1 << 20, 0x11));
    // Each title VOB holds 256 sectors, so a two-sector read at 255 takes the last of the first
    // file and the first of the second. The 0x44 byte proves that the second file is read from its
    // very start.
    std::vector<std::uint8_t> first(512 << 10, 0x22), second(512 << 10, 0x33);
    second[0] = 0x44;
    folder->AddFile("VTS_01_1.VOB", first);
    folder->AddFile("vts_01_2.vob", second);
    TIfo ifo;
    ifo.LoadFromFolder(folder, "vts_01_0.ifo");
    ASSERT_TRUE(ifo.GoodIFO());
    EXPECT_EQ(ifo.TsIndex(), 1);
    // 1 MiB menu, two 512-KiB title VOBs, a 4,096-byte image and its backup.
    EXPECT_EQ(ifo.TotalDomainSectorSize(*folder), 512u + 512u + 4u);

    // Reading crosses from the first title VOB into the second; the menu VOB is its own.
    std::vector<std::uint8_t> data(4096);
    EXPECT_EQ(ifo.ReadVOB(255, data), 4096u);
    EXPECT_EQ(data[0], 0x22);
    EXPECT_EQ(data[2048], 0x44);
    EXPECT_EQ(ifo.ReadMenuVOB(0, data), 4096u);
    EXPECT_EQ(data[0], 0x11);
    EXPECT_EQ(ifo.ReadVOB(512, data), 0u); // past the set
}

// An information file that is not good is read from its backup copy, whatever spoils it; the
// answer names the copy that was read, none when neither is good.
TEST(IfoTest, ADamagedOrMissingIfoIsReadFromItsBackup) {
    const std::vector<std::uint8_t> good = TitleSetWithVobus({0, 5}, true);
    const std::vector<std::uint8_t> zeroed(good.size(), 0);
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + 1000);
    // Both copies of the whole case hold the same bytes, so only the returned name shows which one
    // was read.
    const struct {
        const char* what;
        std::optional<std::vector<std::uint8_t>> ifo, backup;
        const char* read;
    } cases[] = {
        {"whole", good, good, "VTS_01_0.IFO"},
        {"IFO zeroed", zeroed, good, "VTS_01_0.BUP"},
        {"IFO cut short", cut, good, "VTS_01_0.BUP"},
        {"IFO missing", std::nullopt, good, "VTS_01_0.BUP"},
        {"both damaged", zeroed, cut, ""},
        {"both missing", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto folder = std::make_shared<TMemoryVideoTsFolder>();
        if (c.ifo) folder->AddFile("VTS_01_0.IFO", *c.ifo);
        if (c.backup) folder->AddFile("VTS_01_0.BUP", *c.backup);
        TIfo ifo;
        EXPECT_EQ(ReadInformationFileQuietly(ifo, folder, "VTS_01_0.IFO"), c.read);
        EXPECT_EQ(ifo.GoodIFO(), *c.read != 0);
        if (*c.read) {
            EXPECT_EQ(ifo.TsIndex(), 1);
        }
    }
}

TEST(IfoTest, HostFilesInAnyLetterCase) {
    test::ScratchFolder temp;
    // Only the backup exists, in lower case, while the load asks for upper case. FileName() must
    // give the spelling on disk, and the set number 7 comes from the file name.
    WriteFile(temp.path() / "vts_07_0.bup", TitleSetWithVobus({0, 5}, false));
    WriteFile(temp.path() / "vts_07_1.vob", std::vector<std::uint8_t>(4096, 0x5A));
    TIfo ifo;
    ifo.LoadFromFile(temp.path() / "VTS_07_0.BUP");
    ASSERT_TRUE(ifo.GoodIFO());
    EXPECT_EQ(ifo.TsIndex(), 7);
    EXPECT_EQ(fs::path(ifo.FileName()).filename(), "vts_07_0.bup");
    std::vector<std::uint8_t> data(10);
    // The sector number picks the start, but the length is free: 10 bytes are read from the second
    // sector.
    EXPECT_EQ(ifo.ReadVOB(1, data), 10u);
    EXPECT_EQ(data[9], 0x5A);

    TIfo missing;
    missing.LoadFromFile(temp.path() / "VIDEO_TS.IFO");
    EXPECT_FALSE(missing.GoodIFO());
    EXPECT_EQ(missing.FileName(), "");
}

TEST(IfoTest, SaveToFileReplacesTheFileWhole) {
    test::ScratchFolder temp;
    const fs::path target = temp.path() / "VTS_01_0.IFO";
    // The old file is longer than the new image, so a save that wrote over it without shortening
    // it would leave 10,000 bytes.
    WriteFile(target, std::vector<std::uint8_t>(10000, 0xFF));
    TIfo ifo;
    Load(ifo, TitleSetWithVobus({0}, true));
    ifo.SaveToFile(target);
    EXPECT_EQ(fs::file_size(target), 4096u);
    EXPECT_EQ(ifo.FileName(), target.string());
    // The saved file must be the only entry; a temporary file left beside it would make two.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
    EXPECT_THROW(ifo.SaveToFile(temp.path() / "missing" / "X.IFO"), std::runtime_error);
}

TEST(IfoTest, LoadsFromInsideADiscImageStream) {
    auto image = EmptyImage("DVDVIDEO-VTS", 4096);
    image[0x200] = 0x10;
    std::string disc(10000, 'x');
    // Byte 300 is no sector boundary: the load starts at the stream's current position, and
    // offsets inside the image count from there.
    disc.insert(300, reinterpret_cast<const char*>(image.data()), image.size());
    std::istringstream stream(disc);
    stream.seekg(300);
    TIfo ifo;
    EXPECT_EQ(ifo.LoadFromIsoImageStream(stream, image.size()), image.size());
    EXPECT_TRUE(ifo.GoodIFO());
    EXPECT_EQ(ifo.Fps(), 25);
    std::istringstream shortStream(std::string(100, 'x'));
    // The count tells how many bytes the stream could give. The same object was good before, so
    // this also shows that a short read clears that state.
    EXPECT_EQ(ifo.LoadFromIsoImageStream(shortStream, 4096), 100u);
    EXPECT_FALSE(ifo.GoodIFO());
}

TEST(IfoTest, ReallocatesAgainstTheFolderItWasLoadedFrom) {
    test::ScratchFolder temp;
    WriteFile(temp.path() / "VIDEO_TS.IFO", EmptyImage("DVDVIDEO-VMG", 4096));
    WriteFile(temp.path() / "VTS_01_0.IFO", TitleSetWithVobus({0}, true));
    WriteFile(temp.path() / "VTS_01_1.VOB", std::vector<std::uint8_t>(10 * 2048, 0));
    TIfo ifo;
    ifo.LoadFromFile(temp.path() / "VTS_01_0.IFO");
    // A wrong start gives ReallocateVTS() something to correct. The information file takes 2
    // sectors and there is no menu VOB, so the titles start at 2. File, 10 VOB sectors and backup
    // make 14, so the last sector is 13. A second call finds nothing to change and returns false.
    ifo.SetStartSectorOfTitleVob(99);
    EXPECT_TRUE(ifo.ReallocateVTS());
    EXPECT_EQ(ifo.StartSectorOfTitleVob(), 2u);
    EXPECT_EQ(ifo.LastSector(), 2u * 2 + 10 - 1);
    EXPECT_FALSE(ifo.ReallocateVTS());
}

} // namespace ifo_test
} // namespace pelvor
