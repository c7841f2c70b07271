/*
 * Measures the files of a VIDEO_TS folder in sectors and keeps where the video manager (index 0)
 * and the title sets after it start and end. Both constructors run Update, which fills these
 * arrays; the getters and the layer-break search read them, and the repair passes this object to
 * ReallocateVTS for each IFO it loads. CheckAndReallocate does not measure again, so Update must
 * be called after the files change in size.
 */
#include "dvd/ifo/title_set_reallocator.h"

#include <stdexcept>
#include <unordered_map>

#include "dvd/ifo/information_file_reading.h"
#include "foundation/format.h"

namespace pelvor {
namespace {

// True when both files exist and hold the same bytes.
bool SameFiles(const IVideoTsFolder& Folder, const std::string& A, const std::string& B) {
    const auto a = Folder.ReadAll(A);
    const auto b = Folder.ReadAll(B);
    return a && b && *a == *b;
}

// The running choice of a layer-break search over the title sets.
struct BreakSearch {
    std::uint32_t Min, Max;
    bool CheckBlockBoundary;
    std::uint32_t best = 0;
    std::uint32_t bestLba = 0;
    int found = 0;

    bool InRange(std::uint32_t c) const {
        return Min <= c && c < Max && (!CheckBlockBoundary || c % 16 == 0);
    }
    // The sizes of the VOBU ending at VOBU x and of VOBU x itself.
    static std::uint32_t Neighbours(const TVOBU_Address_Map& Map, int x, std::uint32_t FirstSize) {
        // With VOBUs starting at 0, 100 and 250, x = 1 gives 100 + 150 = 250. The map holds no end
        // for the last VOBU, so its own size counts as 0, and FirstSize stands in for the
        // predecessor that VOBU 0 lacks.
        const std::uint32_t start = Map.GetVOBUStartingSectorWithinVob(x);
        const std::uint32_t before =
            x > 0 ? start - Map.GetVOBUStartingSectorWithinVob(x - 1) : FirstSize;
        const std::uint32_t after = x < static_cast<int>(Map.Count()) - 1
                                        ? Map.GetVOBUStartingSectorWithinVob(x + 1) - start
                                        : 0;
        return before + after;
    }
    // Counts a candidate; true when it is the best so far.
    bool Offer(std::uint32_t Lba, std::uint32_t Sum) {
        ++found;
        if (best != 0 && Sum >= best) return false;
        best = Sum;
        bestLba = Lba;
        return true;
    }
};

} // namespace

std::string IfoFileName(int TsIndex) {
    return TsIndex <= 0 ? "VIDEO_TS.IFO" : Format("VTS_%.2d_0.IFO", TsIndex);
}

TTitleSetReAllocator::TTitleSetReAllocator(const std::filesystem::path& aPath) {
    auto host = std::make_shared<THostVideoTsFolder>(aPath);
    FPath = aPath.string();
    if (!FPath.empty() && FPath.back() != '/') FPath += '/';
    // FFolder reads through the interface, while FHostFolder gives the real paths needed for
    // writing. This copy has to come before the move on the next line empties host.
    FHostFolder = host;
    FFolder = std::move(host);
    Update();
}

TTitleSetReAllocator::TTitleSetReAllocator(std::shared_ptr<const IVideoTsFolder> Folder)
    : FFolder(std::move(Folder)) {
    Update();
}

std::int32_t TTitleSetReAllocator::At(const SectorArray& Array, int Index) const {
    if (Index < 0 || Index > FTsCount) throw std::out_of_range("Index of of bounds");
    return Array[static_cast<std::size_t>(Index)];
}

std::uint32_t TTitleSetReAllocator::Sectors(const std::string& Name) const {
    // A missing file counts as 0 sectors, and a partial last sector is dropped.
    return static_cast<std::uint32_t>(FFolder->FileSize(Name).value_or(0) / DvdSectorSize);
}

void TTitleSetReAllocator::ListFile(const std::string& Name) {
    FFileList.push_back(FHostFolder ? FHostFolder->PathOf(Name).string() : Name);
}

void TTitleSetReAllocator::Update() {
    FFileList.clear();
    FTotal_size_Sector = 0;
    const std::int32_t c = Sectors("VIDEO_TS.IFO");
    const std::int32_t d = Sectors("VIDEO_TS.VOB");
    // The backup is taken to be as long as the IFO, so c counts twice and the BUP's own size is
    // not used. With c = 10 and d = 50 the total is 70, the manager ends at sector 69 and title
    // set 1 starts at 70.
    FTotal_size_Sector += 2 * c + d;
    if (c > 0) ListFile("VIDEO_TS.IFO");
    if (d > 0) ListFile("VIDEO_TS.VOB");
    if (FFolder->FileSize("VIDEO_TS.BUP").value_or(0) > 0) ListFile("VIDEO_TS.BUP");
    FLastSectorOfVTSI[0] = c - 1;
    FFirstSectorOfVTS[0] = 0;
    FLastSectorOfVTS[0] = 2 * c + d - 1;
    FVTSM_VOBS_Size[0] = d;
    FTsCount = 0;
    for (;;) {
        // FTsCount ends on the number where the scan stops. With sets 1 and 2 present and 3 and 4
        // missing it ends at 3, whose entries describe an empty set: its last sector is one less
        // than its first.
        const int n = ++FTsCount;
        const std::string ifo = IfoFileName(n);
        const std::int32_t g = Sectors(ifo);
        if (g > 0) ListFile(ifo);
        const std::string menu = Format("VTS_%.2d_0.VOB", n);
        const std::int32_t m = Sectors(menu);
        if (m > 0) ListFile(menu);
        FVTSM_VOBS_Size[n] = m;
        std::int32_t f = m;
        // Parts run from 1 to 9 and the first gap ends the count, so a part after it is neither
        // listed nor measured.
        for (int k = 1; k < 10 && FFolder->FileExists(TitleVobFileName(n, k)); ++k) {
            f += Sectors(TitleVobFileName(n, k));
            ListFile(TitleVobFileName(n, k));
        }
        FTotal_size_Sector += 2 * g + f;
        if (FFolder->FileSize(BackupFileName(ifo)).value_or(0) > 0) ListFile(BackupFileName(ifo));
        FFirstSectorOfVTS[n] = FLastSectorOfVTS[n - 1] + 1;
        FLastSectorOfVTSI[n] = g - 1;
        FLastSectorOfVTS[n] = FFirstSectorOfVTS[n] + 2 * g + f - 1;
        if (n >= MaxTitleSets) break;
        // One missing title-set number is passed over, as the repair passes over it; two
        // in a row end the folder.
        if (g == 0 && f == 0 && !FFolder->FileExists(IfoFileName(n + 1))) break;
    }
}

std::unique_ptr<TIfo> TTitleSetReAllocator::GetIFO(int TsIndex) const {
    auto ifo = std::make_unique<TIfo>();
    ReadInformationFileQuietly(*ifo, FFolder, IfoFileName(TsIndex));
    return ifo;
}

bool TTitleSetReAllocator::ReallocatePair(const std::string& IfoName) {
    const std::string bupName = BackupFileName(IfoName);
    // Only a copy the one reader takes as good is written back, so a damaged file (a manager
    // naming no title set, say) never replaces its good backup.
    TIfo ifo;
    if (ReadInformationFile(ifo, FFolder, IfoName).empty()) return false;
    ifo.SetTsIndex(TitleSetIndexOfName(IfoName));
    const std::filesystem::path ifoPath = FHostFolder->PathOf(IfoName);
    const std::filesystem::path bupPath = FHostFolder->PathOf(bupName);
    if (ifo.ReallocateVTS(*this)) {
        ifo.SaveToFile(ifoPath);
        ifo.SaveToFile(bupPath);
        return true;
    }
    // The sector fields already fit the layout, so only a difference between the two files calls
    // for a write. A missing BUP counts as a difference and is created here.
    if (SameFiles(*FFolder, IfoName, bupName)) return false;
    ifo.SaveToFile(bupPath);
    ifo.SaveToFile(ifoPath);
    return true;
}

int TTitleSetReAllocator::CheckAndReallocate() {
    if (!FHostFolder) return -1;
    int count = 0;
    bool failed = false;
    // An exception in one pair is caught so that the remaining pairs are still handled, but the
    // result is then -1 and the count is not returned.
    const auto step = [&](const std::string& name) {
        try {
            if (ReallocatePair(name)) ++count;
        } catch (const std::exception&) {
            failed = true;
        }
    };
    if (FFolder->FileExists("VIDEO_TS.IFO")) step("VIDEO_TS.IFO");
    for (int n = 1; n <= MaxTitleSets; ++n) {
        if (!FFolder->FileExists(IfoFileName(n))) {
            ++n; // one missing number is passed over
            // With sets 1 and 3 present, n = 2 moves on to 3 and the loop continues at 4; if 4 and
            // 5 are both missing it ends. After a missing 99, n is 100 and the limit stops it.
            if (n > MaxTitleSets || !FFolder->FileExists(IfoFileName(n))) break;
        }
        step(IfoFileName(n));
    }
    return failed ? -1 : count;
}

bool TTitleSetReAllocator::GetLayerBreakCandidate(std::int32_t MinLba, std::int32_t MaxLba,
                                                  std::int32_t& ProposedVobuOfs) {
    BreakSearch search{static_cast<std::uint32_t>(MinLba), static_cast<std::uint32_t>(MaxLba),
                       FCheckBlockBoundary};
    const auto inSet = [this](std::uint32_t x, int i) {
        return static_cast<std::uint32_t>(FFirstSectorOfVTS[i]) <= x &&
               std::uint64_t{x} <
                   std::uint64_t{static_cast<std::uint32_t>(FLastSectorOfVTS[i])} + 1;
    };
    for (int i = 1; i < FTsCount; ++i) {
        if (!inSet(search.Min, i) && !inSet(search.Max, i)) continue;
        const std::unique_ptr<TIfo> ifo = GetIFO(i);
        if (!ifo->GoodIFO() || !ifo->VTS()) continue;
        // The disc sector of the first title VOB. FLastSectorOfVTSI counts from the start of its
        // own set, so a set at 70 with a 10-sector IFO and a 20-sector menu gives 9 + 1 + 70 + 20
        // = 100, and a cell at 500 lies at disc sector 600.
        const std::uint32_t base =
            FLastSectorOfVTSI[i] + 1 + FFirstSectorOfVTS[i] + FVTSM_VOBS_Size[i];
        const TCell_Address_Table& cells = ifo->VTS_C_ADT_Table();
        const TVOBU_Address_Map& vobus = ifo->VTS_VOBU_ADMAP_Table();
        const TTime_Map& times = ifo->VTS_TMAPTI_Table();
        // The highest VOBU starting at each sector, as IndexOf finds it, without a walk
        // over the whole map for every cell.
        std::unordered_map<std::uint32_t, int> vobuAt;
        for (int x = 0; x < static_cast<int>(vobus.Count()); ++x)
            vobuAt[vobus.GetVOBUStartingSectorWithinVob(x)] = x;
        for (std::uint32_t k = 0; k < cells.NumberOfCells(); ++k) {
            const std::uint32_t s = cells.GetStartingSectorWithinVOB(static_cast<int>(k));
            const std::uint32_t c = s + base;
            if (!search.InRange(c)) continue;
            // A cell that does not start a VOBU has no VOBU before it to measure.
            const auto start = vobuAt.find(s);
            if (start == vobuAt.end()) continue;
            const int x = start->second;
            if (search.Offer(c, BreakSearch::Neighbours(vobus, x, s))) {
                // The time map is asked with s, the sector within the title VOBs, not with the
                // disc sector c. The stored cell number is the table position counted from 1.
                FLayerBreakTime = times.TimeAtSector(s);
                FLayerBreakCell = static_cast<std::int32_t>(k + 1);
            }
        }
        // VOBU starts are tried only when no cell has qualified. FLayerBreakCell then becomes 0, a
        // number no cell has.
        if (search.found == 0)
            for (int x = 0; x < static_cast<int>(vobus.Count()); ++x) {
                const std::uint32_t s = vobus.GetVOBUStartingSectorWithinVob(x);
                const std::uint32_t c = s + base;
                if (!search.InRange(c)) continue;
                if (search.Offer(c, BreakSearch::Neighbours(vobus, x, 0))) {
                    FLayerBreakTime = times.TimeAtSector(s);
                    FLayerBreakCell = 0;
                }
            }
        // The first title set with a candidate ends the search, so later sets are not compared.
        // When no candidate turns up, ProposedVobuOfs and the stored cell and time keep their
        // earlier values.
        if (search.found > 0 && search.bestLba > 0) {
            ProposedVobuOfs = static_cast<std::int32_t>(search.bestLba);
            return true;
        }
    }
    return false;
}

} // namespace pelvor
