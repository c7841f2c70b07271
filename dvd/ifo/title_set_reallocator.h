// The sector layout of a VIDEO_TS folder whose files are written back to back in the
// standard order (VIDEO_TS.IFO, VIDEO_TS.VOB, VIDEO_TS.BUP, then per title set its IFO,
// menu VOB, title VOBs and BUP), the repair of IFO sector fields against it, and the
// choice of the sector where a dual-layer disc should change layers.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dvd/ifo/ifo.h"

namespace pelvor {

class TTitleSetReAllocator {
public:
    static constexpr int MaxTitleSets = 99;

    // A folder on disk, which CheckAndReallocate may rewrite.
    explicit TTitleSetReAllocator(const std::filesystem::path& aPath);
    // Any folder, for the layout and the layer break only.
    explicit TTitleSetReAllocator(std::shared_ptr<const IVideoTsFolder> Folder);
    virtual ~TTitleSetReAllocator() = default;

    virtual void Update();
    // A new IFO loaded from the folder (VIDEO_TS.IFO for TsIndex <= 0) as every reader of a
    // disc reads it: its backup when the file is damaged; test GoodIFO().
    virtual std::unique_ptr<TIfo> GetIFO(int TsIndex) const;

    // Array entries 0 ... TsCount; std::out_of_range outside.
    std::int32_t GetFirstSectorOfVTS(int Index) const { return At(FFirstSectorOfVTS, Index); }
    std::int32_t GetLastSectorOfVTS(int Index) const { return At(FLastSectorOfVTS, Index); }
    std::int32_t GetLastSectorOfVTSI(int Index) const { return At(FLastSectorOfVTSI, Index); }
    std::int32_t GetVTSM_VOBS_Size(int Index) const { return At(FVTSM_VOBS_Size, Index); }

    void BuildDvdfileList(std::vector<std::string>& S) const { S = FFileList; }
    // Rewrites every IFO/BUP pair whose sector fields differ from the layout, or whose two
    // files differ; the number of pairs rewritten, or -1 when any step failed (a folder
    // that is not on disk cannot be rewritten).
    int CheckAndReallocate();
    // Proposes a layer-break sector in [MinLba, MaxLba), counted from the first sector of
    // VIDEO_TS.IFO: a cell start when one lies there, else a VOBU start, with the smallest
    // neighbouring VOBUs.
    bool GetLayerBreakCandidate(std::int32_t MinLba, std::int32_t MaxLba,
                                std::int32_t& ProposedVobuOfs);

    std::int32_t LayerBreakCell() const { return FLayerBreakCell; }
    TDateTime LayerBreakTime() const { return FLayerBreakTime; }
    bool CheckBlockBoundary() const { return FCheckBlockBoundary; }
    void SetCheckBlockBoundary(bool v) { FCheckBlockBoundary = v; }
    const std::string& Path() const { return FPath; }
    std::int32_t TsCount() const { return FTsCount; }
    std::uint32_t Total_size_Sector() const { return FTotal_size_Sector; }

private:
    using SectorArray = std::array<std::int32_t, MaxTitleSets + 2>;
    std::int32_t At(const SectorArray& Array, int Index) const;
    std::uint32_t Sectors(const std::string& Name) const;
    void ListFile(const std::string& Name);
    // The IFO/BUP pair of one domain: rewritten against the layout, or repaired from the
    // good one of the two. True when the pair was written.
    bool ReallocatePair(const std::string& IfoName);

    std::int32_t FLayerBreakCell = 0;
    TDateTime FLayerBreakTime = 0;
    bool FCheckBlockBoundary = false;
    std::string FPath;
    std::shared_ptr<const IVideoTsFolder> FFolder;
    std::shared_ptr<const THostVideoTsFolder> FHostFolder; // set for a folder on disk
    std::vector<std::string> FFileList;
    std::int32_t FTsCount = 0;
    SectorArray FVTSM_VOBS_Size{};
    SectorArray FFirstSectorOfVTS{};
    SectorArray FLastSectorOfVTS{};
    SectorArray FLastSectorOfVTSI{};
    std::uint32_t FTotal_size_Sector = 0;
};

// The names of a domain's files.
std::string IfoFileName(int TsIndex);

} // namespace pelvor
