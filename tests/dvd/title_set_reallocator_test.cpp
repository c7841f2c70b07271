/*
 * Checks the sector layout worked out for a DVD folder, the choice of a layer break in it and the
 * rewriting of IFO and BUP files to match it. The layout tests and the small layer-break tests use
 * folders held in memory, one layer-break test uses sparse files on disk, and the rewriting tests
 * change a scratch copy of an authored disc. Each test prepares its files before it builds the
 * layout over them. Results are compared with sectors worked out by hand, with a second
 * computation from the fixture's own tables, or with what libdvdread reads afterwards.
 */
#include "dvd/ifo/title_set_reallocator.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "dvd_fixtures.h"
#include "libdvdread_peer.h"
#include "sparse_dvd_folder.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace title_set_reallocator_test {

namespace fs = std::filesystem;
using testing::AuthoredDvd;
using testing::Bytes;
using testing::MakeDualLayerVideoTs;
using testing::SparseDvdFolder;
using testing::TitleSet;

TEST(TitleSetReAllocatorTest, LayoutOfAFolder) {
    auto folder = std::make_shared<TMemoryVideoTsFolder>();
    // At 2048 bytes a sector the manager takes 5 + 20 + 5 = 30 sectors, 0 to 29.
    folder->AddFile("VIDEO_TS.IFO", Bytes(10240));
    folder->AddFile("VIDEO_TS.VOB", Bytes(40960));
    folder->AddFile("VIDEO_TS.BUP", Bytes(10240));
    folder->AddFile("VTS_01_0.IFO", Bytes(4096));
    folder->AddFile("VTS_01_1.VOB", Bytes(2048000));
    TTitleSetReAllocator layout(folder);
    EXPECT_EQ(layout.GetFirstSectorOfVTS(0), 0);
    EXPECT_EQ(layout.GetLastSectorOfVTS(0), 29);
    // The last IFO sector counts from the title set's own start: 4 here, and 1 for title set 1
    // below although that set begins at sector 30.
    EXPECT_EQ(layout.GetLastSectorOfVTSI(0), 4);
    EXPECT_EQ(layout.GetVTSM_VOBS_Size(0), 20);
    EXPECT_EQ(layout.GetFirstSectorOfVTS(1), 30);
    EXPECT_EQ(layout.GetLastSectorOfVTSI(1), 1);
    // Title set 1 has no BUP file, yet room for one as long as its IFO is counted: 2 + 1000 + 2 =
    // 1004 sectors from 30 on end at 1033. The file list below still names only the files that
    // exist.
    EXPECT_EQ(layout.GetLastSectorOfVTS(1), 1033);
    EXPECT_EQ(layout.TsCount(), 2);
    EXPECT_EQ(layout.Total_size_Sector(), 1034u);
    std::vector<std::string> files;
    layout.BuildDvdfileList(files);
    EXPECT_EQ(files, (std::vector<std::string>{"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP",
                                               "VTS_01_0.IFO", "VTS_01_1.VOB"}));
    // The valid numbers here are 0, the manager, and 1; a number beyond either end throws instead
    // of giving a sector.
    EXPECT_THROW(layout.GetFirstSectorOfVTS(3), std::out_of_range);
    EXPECT_THROW(layout.GetVTSM_VOBS_Size(-1), std::out_of_range);
}

TEST(TitleSetReAllocatorTest, PartialSectorsAndGaps) {
    auto folder = std::make_shared<TMemoryVideoTsFolder>();
    folder->AddFile("VIDEO_TS.IFO", Bytes(1000)); // no whole sector: not listed
    folder->AddFile("VTS_01_0.IFO", Bytes(2048));
    folder->AddFile("VTS_03_0.IFO", Bytes(2048));
    folder->AddFile("VTS_03_1.VOB", Bytes(20480));
    TTitleSetReAllocator layout(folder);
    std::vector<std::string> files;
    layout.BuildDvdfileList(files);
    EXPECT_EQ(files.front(), "VTS_01_0.IFO");
    // The missing title set 2 takes no room; title set 3 follows title set 1.
    EXPECT_EQ(layout.TsCount(), 4);
    EXPECT_EQ(layout.GetFirstSectorOfVTS(1), 0);
    // Title set 1 takes 2 sectors, its IFO and the room for a backup, so the next set present
    // starts at 2. The count of 4 above includes the manager and the gap, as it is the highest
    // number plus one.
    EXPECT_EQ(layout.GetFirstSectorOfVTS(3), 2);
    // The terms are the first sector, the IFO with its backup room, and the VOB: sectors 2 to 13.
    EXPECT_EQ(layout.GetLastSectorOfVTS(3), 2 + 2 + 10 - 1);
}

// The example of a title set whose VOBUs are 50 sectors long except one of 20 at 500.
class LayerBreakTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::uint32_t> vobus;
        for (std::uint32_t s = 0; s <= 450; s += 50)
            vobus.push_back(s);
        // The step is 20 once and then 50 again: 500, 520, 570 and so on up to 970. The VOB's 1020
        // sectors leave the last VOBU 50 long as well.
        for (std::uint32_t s = 500; s <= 970; s += (s == 500 ? 20 : 50))
            vobus.push_back(s);
        folder_->AddFile("VIDEO_TS.IFO", Bytes(2048));
        // The cells at 0, 500 and 920 each start a VOBU; the fourth, at 510, lies inside the VOBU
        // that runs from 500 to 519.
        folder_->AddFile("VTS_01_0.IFO", TitleSet({0, 500, 920, 510}, vobus));
        folder_->AddFile("VTS_01_1.VOB", Bytes(1020 * 2048));
        layout_ = std::make_unique<TTitleSetReAllocator>(folder_);
        // There is no menu VOB, so the title VOB follows the IFO directly. Adding base_ turns the
        // cell and VOBU offsets into sectors of the whole layout.
        base_ = layout_->GetFirstSectorOfVTS(1) + layout_->GetLastSectorOfVTSI(1) + 1;
    }
    // The bounds are offsets within the title VOB, the upper one excluded, while lba comes back as
    // a sector of the whole layout.
    bool Candidate(std::int32_t from, std::int32_t to, std::int32_t& lba) {
        return layout_->GetLayerBreakCandidate(base_ + from, base_ + to, lba);
    }

    std::shared_ptr<TMemoryVideoTsFolder> folder_ = std::make_shared<TMemoryVideoTsFolder>();
    std::unique_ptr<TTitleSetReAllocator> layout_;
    std::int32_t base_ = 0;
};

TEST_F(LayerBreakTest, PrefersTheCellBetweenTheSmallestVobus) {
    std::int32_t lba = -1;
    // The cells at 500 and 920 compete. The VOBUs on either side of 500 are 50 + 20 = 70 sectors,
    // those around 920 are 50 + 50 = 100, so 500 wins.
    ASSERT_TRUE(Candidate(1, 921, lba));
    EXPECT_EQ(lba, base_ + 500);
    // Cells are numbered from 1, which leaves 0 to mean that the break lies on no cell start.
    EXPECT_EQ(layout_->LayerBreakCell(), 2);
    // The time is a fraction of a day, hence the factor of 86400. The time map has one second per
    // 100 sectors, so sector 500 is at 5 s.
    EXPECT_DOUBLE_EQ(layout_->LayerBreakTime() * 86400, 5.0);
}

TEST_F(LayerBreakTest, FallsBackToVobuStartsWhenNoCellStartsInTheRange) {
    std::int32_t lba = -1;
    // The upper bound is outside: the cell at 500 is not a candidate.
    ASSERT_TRUE(Candidate(1, 500, lba));
    // The VOBU starts from 50 to 450 all have 50 + 50 sectors around them; of equals the first is
    // taken.
    EXPECT_EQ(lba, base_ + 50);
    EXPECT_EQ(layout_->LayerBreakCell(), 0);
}

TEST_F(LayerBreakTest, CellThatStartsNoVobuIsNoCandidate) {
    std::int32_t lba = -1;
    // The cell at 510 is in the range, but no VOBU starts between 505 and 514, so the fallback
    // finds nothing either and lba keeps its value.
    EXPECT_FALSE(Candidate(505, 515, lba));
    EXPECT_EQ(lba, -1);
}

TEST_F(LayerBreakTest, BlockBoundaryRestrictsTheCandidates) {
    layout_->SetCheckBlockBoundary(true);
    std::int32_t lba = -1;
    const std::int32_t at = base_ + 500;
    // The range holds the one sector `at`, so the answer depends only on whether that sector,
    // counted from the start of the layout, is a multiple of 16.
    EXPECT_EQ(layout_->GetLayerBreakCandidate(at, at + 1, lba), at % 16 == 0);
    // Some VOBU start of a long range lies on a multiple of 16 sectors.
    ASSERT_TRUE(Candidate(0, 1000, lba));
    // All VOBU offsets are even, so this needs an even base_: the steps of 50 then run through
    // every even remainder of 16. A change of the fixture's file sizes that makes base_ odd leaves
    // no candidate.
    EXPECT_EQ(lba % 16, 0);
}

TEST_F(LayerBreakTest, OnlyTitleSetsHoldingABoundAreExamined) {
    std::int32_t lba = -1;
    // Sectors 0 and 1 belong to the manager, ahead of title set 1, so neither bound falls in a
    // title set with cells to offer.
    EXPECT_FALSE(layout_->GetLayerBreakCandidate(0, 1, lba));
}

// A folder that spans more than one layer of a dual-layer disc, its VOBs sparse.
TEST(LayerBreakOnADualLayerFolderTest, BreakFallsOnTheBestCellStartInTheRange) {
    test::ScratchFolder temp;
    const SparseDvdFolder folder = MakeDualLayerVideoTs(temp.path());
    const std::vector<std::uint32_t>& cells = folder.cells;
    const std::vector<std::uint32_t>& vobus = folder.vobus;
    constexpr std::uint32_t layerSectors = 2086912;
    TTitleSetReAllocator layout(temp.path());
    ASSERT_GT(layout.Total_size_Sector(), layerSectors);
    // The range an image writer would ask for around the middle of the data.
    const std::int32_t lo = static_cast<std::int32_t>((layout.Total_size_Sector() / 2) & ~15u);
    const std::int32_t hi = static_cast<std::int32_t>(layerSectors - 256);
    std::int32_t lba = 0;
    ASSERT_TRUE(layout.GetLayerBreakCandidate(lo, hi, lba));

    // The best cell start in the range, from the IFO's own tables.
    const std::int32_t base = layout.GetFirstSectorOfVTS(1) + layout.GetLastSectorOfVTSI(1) + 1;
    std::int64_t best = -1, bestSum = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const std::int64_t c = base + std::int64_t{cells[k]};
        if (c < lo || c >= hi) continue;
        // The lookup relies on every cell start also being in vobus; the fixture has to keep it
        // so.
        const auto x = std::find(vobus.begin(), vobus.end(), cells[k]) - vobus.begin();
        // The sum is the length of the VOBU before the cell plus that of the VOBU it starts. At
        // index 0 the start sector itself stands in for the former, and after the last VOBU the
        // latter counts as 0.
        const std::int64_t sum = (x > 0 ? vobus[x] - vobus[x - 1] : vobus[x]) +
                                 (std::size_t(x) + 1 < vobus.size() ? vobus[x + 1] - vobus[x] : 0);
        // The strict comparison keeps the earliest of equal candidates, which has to match the
        // choice made by the layout.
        if (best < 0 || sum < bestSum) {
            best = c;
            bestSum = sum;
        }
    }
    ASSERT_GE(best, 0);
    EXPECT_EQ(lba, best);
    EXPECT_GE(layout.LayerBreakCell(), 1);
    // The cell number counts from 1 and the vector from 0.
    EXPECT_EQ(cells[layout.LayerBreakCell() - 1] + base, std::uint32_t(lba));
}

// A copy of an authored folder that the test may change.
class ReallocateTest : public ::testing::Test {
protected:
    // The target must not hold the same files yet: without an overwrite option fs::copy fails on
    // an existing file.
    void CopyFrom(const std::string& fixture) {
        fs::copy(AuthoredDvd(fixture).folder, folder_, fs::copy_options::recursive);
    }
    std::vector<std::uint8_t> Read(const std::string& name) {
        std::ifstream in(folder_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // It is declared before folder_, whose initializer uses its path. VIDEO_TS sits one level
    // below because libdvdread is given the parent folder.
    test::ScratchFolder temp_;
    fs::path folder_ = temp_.path() / "VIDEO_TS";
};

TEST_F(ReallocateTest, AuthoredFolderNeedsNothing) {
    CopyFrom("pal_several");
    TTitleSetReAllocator layout(folder_);
    EXPECT_EQ(layout.CheckAndReallocate(), 0);
}

TEST_F(ReallocateTest, MissingBackupIsWrittenFromItsIfo) {
    CopyFrom("pal_several");
    fs::remove(folder_ / "VTS_02_0.BUP");
    TTitleSetReAllocator layout(folder_);
    // One repair gives 1, where the untouched folder above gives 0.
    EXPECT_EQ(layout.CheckAndReallocate(), 1);
    EXPECT_EQ(Read("VTS_02_0.BUP"), Read("VTS_02_0.IFO"));
}

TEST_F(ReallocateTest, DamagedIfoIsRepairedFromItsBackup) {
    CopyFrom("pal_several");
    const std::vector<std::uint8_t> good = Read("VTS_02_0.IFO");
    std::vector<std::uint8_t> damaged = good;
    // The first byte belongs to the identifier an IFO begins with, so the file no longer passes
    // for one while its size stays the same.
    damaged[0] = 'X';
    std::ofstream(folder_ / "VTS_02_0.IFO", std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
    TTitleSetReAllocator layout(folder_);
    EXPECT_EQ(layout.CheckAndReallocate(), 1);
    EXPECT_EQ(Read("VTS_02_0.IFO"), good);
}

// A file the disc's readers take for damaged, though its header looks whole (a manager naming
// no title set or more than a disc holds, a title set's name on a manager's bytes), is
// written over from its good backup, never the other way round; with both copies damaged
// nothing is written.
TEST_F(ReallocateTest, WhatTheReadersCallDamagedNeverReplacesAGoodBackup) {
    // The manager's number of title sets is a big-endian 16-bit field at 0x3E: 100 is stored as
    // 0x00, 0x64. A DVD-Video disc holds at most 99. The bytes are taken by value, so the caller's
    // good copy stays as it was.
    const auto with_title_sets = [](std::vector<std::uint8_t> manager, std::uint16_t count) {
        manager[0x3E] = std::uint8_t(count >> 8);
        manager[0x3F] = std::uint8_t(count);
        return manager;
    };
    const auto write = [this](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(folder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const struct {
        const char* what;
        const char* damaged;
        // It gets the good bytes of the file to damage and those of the manager, and returns what
        // is written in their place.
        std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& good,
                                                const std::vector<std::uint8_t>& manager)>
            spoil;
        bool backup_too;
    } cases[] = {
        {"a manager naming no title set", "VIDEO_TS.IFO",
         [&](const auto& good, const auto&) { return with_title_sets(good, 0); }, false},
        {"a manager naming 100 title sets", "VIDEO_TS.IFO",
         [&](const auto& good, const auto&) { return with_title_sets(good, 100); }, false},
        {"a manager under a title set's name", "VTS_02_0.IFO",
         [](const auto&, const auto& manager) { return manager; }, false},
        {"both copies naming no title set", "VIDEO_TS.IFO",
         [&](const auto& good, const auto&) { return with_title_sets(good, 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        CopyFrom("pal_several");
        const std::string backup = BackupFileName(c.damaged);
        const std::vector<std::uint8_t> good = Read(c.damaged);
        // The manager is read before anything is written, since in three of the cases it is the
        // very file to be damaged.
        const std::vector<std::uint8_t> spoilt = c.spoil(good, Read("VIDEO_TS.IFO"));
        write(c.damaged, spoilt);
        if (c.backup_too) write(backup, spoilt);
        TTitleSetReAllocator layout(folder_);
        // With one good copy left, one repair is made and both files end up good; with none, the
        // result is 0 and both keep their spoilt bytes.
        EXPECT_EQ(layout.CheckAndReallocate(), c.backup_too ? 0 : 1);
        EXPECT_EQ(Read(backup), c.backup_too ? spoilt : good);
        EXPECT_EQ(Read(c.damaged), c.backup_too ? spoilt : good);
    }
}

TEST_F(ReallocateTest, GrownMenuMovesTheTitleSetsAndLibdvdreadFollows) {
    CopyFrom("pal_several");
    // Four more sectors of manager menu: every title set starts four sectors later.
    fs::resize_file(folder_ / "VIDEO_TS.VOB", fs::file_size(folder_ / "VIDEO_TS.VOB") + 4 * 2048);
    TIfo before;
    before.LoadFromFile(folder_ / "VIDEO_TS.IFO");
    // The start sector is read before the rewrite, so that the shift of exactly four sectors can
    // be checked afterwards.
    const std::uint32_t oldStart = before.VMG_PTT_SRPT().GetTitleSetStartingSector(0);
    TTitleSetReAllocator layout(folder_);
    EXPECT_EQ(layout.CheckAndReallocate(), 1); // only the manager's own fields changed
    TIfo after;
    after.LoadFromFile(folder_ / "VIDEO_TS.IFO");
    EXPECT_EQ(after.VMG_PTT_SRPT().GetTitleSetStartingSector(0), oldStart + 4);
    EXPECT_EQ(Read("VIDEO_TS.IFO"), Read("VIDEO_TS.BUP"));

    // libdvdread serves as an independent reader, so an error shared by TIfo's loading and saving
    // would still show.
    dvd_reader_t* dvd = testing::OpenDvdQuietly(temp_.path());
    ASSERT_NE(dvd, nullptr);
    ifo_handle_t* vmg = ifoOpen(dvd, 0);
    ASSERT_NE(vmg, nullptr);
    EXPECT_EQ(vmg->tt_srpt->title[0].title_set_sector,
              std::uint32_t(layout.GetFirstSectorOfVTS(1)));
    EXPECT_EQ(vmg->vmgi_mat->vmg_last_sector, std::uint32_t(layout.GetLastSectorOfVTS(0)));
    // The IFO handle belongs to the open disc and is closed before it.
    ifoClose(vmg);
    DVDClose(dvd);
}

TEST_F(ReallocateTest, TitleSetWithoutMenusKeepsItsZeroMenuSector) {
    CopyFrom("pal_several");
    TIfo ifo;
    ifo.LoadFromFile(folder_ / "VTS_02_0.IFO");
    ASSERT_EQ(ifo.StartSectorOfMenuVob(), 0u);
    // Both copies get the same wrong value, so restoring one from the other cannot help: the field
    // has to be worked out again from the layout. A menu sector of 0 means no menu, and that pass
    // must not turn it into a real sector.
    ifo.SetLastIfoSector(ifo.LastIfoSector() + 1); // the first field differs
    ifo.SaveToFile(folder_ / "VTS_02_0.IFO");
    ifo.SaveToFile(folder_ / "VTS_02_0.BUP");
    TTitleSetReAllocator layout(folder_);
    EXPECT_EQ(layout.CheckAndReallocate(), 1);
    TIfo repaired;
    repaired.LoadFromFile(folder_ / "VTS_02_0.IFO");
    EXPECT_EQ(repaired.StartSectorOfMenuVob(), 0u);
    EXPECT_EQ(repaired.LastIfoSector(), ifo.LastIfoSector() - 1);
}

TEST_F(ReallocateTest, PaddedManagerIsLaidBackToBack) {
    // Without menus the authoring tool pads the manager; the layout closes the gap.
    CopyFrom("pal_one");
    TTitleSetReAllocator layout(folder_);
    // The manager's IFO and BUP fill sectors 0 to 5, which gives the 6 and the 5 that libdvdread
    // must read below.
    ASSERT_EQ(layout.GetFirstSectorOfVTS(1), 6);
    EXPECT_EQ(layout.CheckAndReallocate(), 1);
    // A second pass finds nothing left to change, so the first one wrote values that agree with
    // the layout.
    EXPECT_EQ(layout.CheckAndReallocate(), 0);
    dvd_reader_t* dvd = testing::OpenDvdQuietly(temp_.path());
    ASSERT_NE(dvd, nullptr);
    ifo_handle_t* vmg = ifoOpen(dvd, 0);
    ASSERT_NE(vmg, nullptr);
    EXPECT_EQ(vmg->tt_srpt->title[0].title_set_sector, 6u);
    EXPECT_EQ(vmg->vmgi_mat->vmg_last_sector, 5u);
    ifoClose(vmg);
    DVDClose(dvd);
}

TEST_F(ReallocateTest, OneMissingTitleSetNumberIsPassedOver) {
    CopyFrom("pal_several");
    // Title set 2 becomes 3 and leaves number 2 empty. It has no menu, so these three files are
    // the whole set.
    for (const char* suffix : {"0.IFO", "0.BUP", "1.VOB"})
        fs::rename(folder_ / (std::string("VTS_02_") + suffix),
                   folder_ / (std::string("VTS_03_") + suffix));
    TTitleSetReAllocator layout(folder_);
    // Zero or more only says that the pass did not fail at the gap, not whether it wrote anything.
    EXPECT_GE(layout.CheckAndReallocate(), 0);
    TIfo moved;
    moved.LoadFromFile(folder_ / "VTS_03_0.IFO");
    EXPECT_TRUE(moved.GoodIFO());
    EXPECT_FALSE(moved.ReallocateVTS(layout));
}

TEST(ReallocateFolderTest, FolderNotOnDiskCannotBeRewritten) {
    auto folder = std::make_shared<TMemoryVideoTsFolder>();
    TTitleSetReAllocator layout(folder);
    // A folder held in memory gives -1, distinct from the 0 of a folder that needs no change.
    EXPECT_EQ(layout.CheckAndReallocate(), -1);
}

} // namespace title_set_reallocator_test
} // namespace pelvor
