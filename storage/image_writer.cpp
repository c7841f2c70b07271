// Layout and writing of a whole image: the bridge layout (ISO 9660, Joliet, UDF 1.02 to
// 2.01) and the UDF 2.50/2.60 layout with a metadata partition. The layout is computed
// completely before the first byte is written, and the output is written strictly in order.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "foundation/format.h"
#include "platform/atomic_output.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "storage/image_layout.h"
#include "storage/layer_break_advisor.h"
#include "storage/zel_file_stream.h"

namespace pelvor {
namespace {

constexpr std::uint32_t kSector = kImageSectorSize;
// UDF keeps the unique identifiers 1 to 15 for itself; the root folder takes 0.
constexpr std::int64_t kFirstFileUniqueId = 16;

std::uint32_t RoundUp(std::uint32_t value, std::uint32_t unit) {
    return (value + unit - 1) / unit * unit;
}

std::uint32_t NewFileSectors(const TDirEntry& dir) {
    std::uint32_t sectors = 0;
    for (std::int32_t i = 0; i < dir.FileCount(); ++i)
        if (!dir.GetFileList(i).Imported()) sectors += dir.GetFileList(i).AllocationSize();
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        sectors += NewFileSectors(dir.GetDirList(i));
    return sectors;
}

std::string TimeOfDayText(TDateTime time) {
    const TDateParts p = DecodeDateTime(time);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
    return text;
}

std::optional<TDateTime>& PinnedBuildTime() {
    static std::optional<TDateTime> pinned;
    return pinned;
}

// The parts of a spanned image written into Folder, in order: "image.iso", "image00.iso", ...
std::vector<std::string> WrittenParts(const std::filesystem::path& folder,
                                      const std::string& base) {
    std::vector<std::string> names{base};
    for (int k = 0; std::filesystem::exists(folder / SpannedPartName(base, k)); ++k)
        names.push_back(SpannedPartName(base, k));
    return names;
}

// Parts of an earlier, longer image beside Target would be read as part of the new one.
void RemovePartsBeyond(const std::filesystem::path& target, std::size_t partCount) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string base = target.filename().string();
    std::error_code error;
    for (int k = static_cast<int>(partCount) - 1;
         std::filesystem::remove(folder / SpannedPartName(base, k), error); ++k) {
    }
}

} // namespace

TDateTime ImageBuildTime() {
    return PinnedBuildTime().value_or(NowUtc());
}

PinnedImageBuildTime::PinnedImageBuildTime(TDateTime utc) {
    PinnedBuildTime() = utc;
}

PinnedImageBuildTime::~PinnedImageBuildTime() {
    PinnedBuildTime().reset();
}

// ---- volume description and placement ----

void ImageLayout::DescribeVolume() {
    TVolumeParameters& vol = FTree.Volume();
    // A new session of a disc read back keeps the description of the sessions before it.
    if (FTree.CopyPsVolumeDescription && FTree.HasPrecedentSession()) {
        const TVolumeParameters& previous = FTree.PrecedentSessionVolume();
        vol.Iso.CopyVolumeDescription(previous.Iso);
        vol.Joliet.CopyVolumeDescription(previous.Joliet);
        vol.Udf.CopyVolumeDescription(previous.Udf);
        vol.Fill_Missing_Parameters();
        return;
    }
    const TDateTime now = FBuildTime;
    vol.SetVolumeSetId(DosDateTimeHex(now) + "________" + vol.GetVolumeId());
    vol.SetCreationDateTime(now);
    vol.SetModificationDateTime(now);
}

bool ImageLayout::IsCached(const TFileEntry& file) const {
    if (file.Size() == 0) return false;
    switch (FTree.CacheStrategy) {
    case cache_none:
        return false;
    case cache_all:
        return true;
    case cache_cond:
        return !file.Imported() &&
               ((FTree.CacheSmallFiles && file.Size() <= FTree.CacheFileBelowSize) ||
                (FTree.CacheNetworkFiles && file.IsFromNetwork()) ||
                (FTree.CacheRemovableMediaFiles && file.IsFromRemovableMedia()));
    }
    return false;
}

void ImageLayout::Allocate_File_Locations(TDirEntry& dir, std::uint32_t& lba, std::int64_t& uid) {
    dir.SetUnique_ID(uid);
    uid = std::max<std::int64_t>(uid + 1, kFirstFileUniqueId);
    for (const auto& file : dir.FFileList) {
        file->SetUnique_ID(uid++);
        file->FInCache = false;
        if (file->Imported()) continue;
        file->SetMediaStartLba(lba);
        lba += file->AllocationSize();
        if (IsCached(*file)) {
            file->FInCache = true;
            FTree.FCacheSize += file->Size();
        }
    }
    for (const auto& sub : dir.FDirList)
        Allocate_File_Locations(*sub, lba, uid);
}

void ImageLayout::ChooseLayerBreak(std::uint32_t dataStart) {
    FTree.FLayerBreakGap = 0;
    const std::int64_t discSize = FTree.DiscSize;
    if (discSize <= kMinDualLayerDiscSectors || discSize >= kMaxDualLayerDiscSectors) return;
    if (FTree.ScannedFilestotalSize() <=
        (kSingleLayerDataSectors - static_cast<std::int64_t>(dataStart)) * kSector)
        return;
    if (!FTree.IncludeUdf || !FTree.IncludeIso || FTree.IncludeJoliet || FTree.UDF_Rev != UDF_102 ||
        !FTree.LastSession)
        return;
    const TFileEntry* ifo = FTree.FindAnyFileEntry(u"VIDEO_TS.IFO");
    if (!ifo) return;

    // A trial placement tells where the data would end and where the DVD-Video files start.
    FTree.FCacheSize = 0;
    std::uint32_t end = dataStart;
    std::int64_t trialUid = FTree.Volume().Udf.MaxUniqueId;
    Allocate_File_Locations(FTree.rootdir(), end, trialUid);
    FTree.FVideoDVDStartSector = static_cast<std::int32_t>(ifo->MediaStartLba());
    // The first layer holds at least half of what is recorded, the closing sectors included,
    // and at most half of the disc.
    const std::int64_t recorded = static_cast<std::int64_t>(end) + kTrailingSectorsWithUdf;
    const std::int64_t lo =
        (recorded + 2 * kLayerBreakUnit - 1) / (2 * kLayerBreakUnit) * kLayerBreakUnit;
    const std::int64_t hi = (discSize - kTrailingSectorsWithUdf) / 2;
    if (lo > hi) return;

    const TFileEntry* vob = FTree.FindAnyFileEntry(u"VIDEO_TS.VOB");
    if (!vob) vob = FTree.FindAnyFileEntry(u"VTS_01_1.VOB");
    if (!vob) return;
    // The folder as the tree holds it: its files may come from the host, from an image used
    // as a source or from a medium read back.
    std::unique_ptr<ILayerBreakAdvisor> advisor = CreateLayerBreakAdvisor(vob->ParentDir());
    const std::int32_t start = FTree.FVideoDVDStartSector;
    std::int32_t candidate = 0;
    if (!advisor ||
        !advisor->GetLayerBreakCandidate(static_cast<std::int32_t>(lo) - start,
                                         static_cast<std::int32_t>(hi) - start, candidate)) {
        FTree.AddLog(LK_WARNING,
                     "Optimal layer break can't be set within the possible range of [%d..%d].",
                     {lo, hi});
        return;
    }
    FTree.SetProposedLayerBreakSector(candidate + start);
    if (FTree.FProposedLayerBreakSector > 0) {
        FTree.FLayerBreakGap = static_cast<std::int32_t>(PaddingTo(
            static_cast<std::uint64_t>(FTree.FProposedLayerBreakSector), kLayerBreakUnit));
        FTree.FProposedLayerBreakSector += FTree.FLayerBreakGap;
    }
    const std::string time = TimeOfDayText(advisor->LayerBreakTime());
    if (advisor->LayerBreakCell() >= 1)
        FTree.AddLog(LK_INFO, "Optimal Layer Break is in cell %d, around %s",
                     {advisor->LayerBreakCell(), time});
    else
        FTree.AddLog(LK_WARNING,
                     "Layer Break is around %s, optimal value can't be set within the possible "
                     "range of [%d..%d].",
                     {time, lo, hi});
}

// ---- the two layouts ----

namespace {
void MakeIsoNamesUnique(ImageLayout& layout, TDirEntry& dir) {
    layout.SortRecords(dir, false);
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        MakeIsoNamesUnique(layout, dir.GetDirList(i));
}
} // namespace

void ImageLayout::LayoutBridge() {
    TImageTree& tree = FTree;
    TVolumeParameters& vol = tree.Volume();
    const std::uint32_t session = tree.NewSessionStartLba();
    tree.FProposedLayerBreakSector = 0;
    tree.FVideoDVDStartSector = 0;
    DescribeVolume();
    tree.rootdir().Sort();
    vol.DataAllocationSize = NewFileSectors(tree.rootdir());

    std::uint32_t next = session + kSystemAreaSectors; // the running sector
    vol.Iso.VDLba = vol.Joliet.VDLba = 0;
    if (tree.IncludeIso) vol.Iso.VDLba = next++;
    if (tree.IncludeJoliet) vol.Joliet.VDLba = next++;
    ++next; // the set terminator
    TUdfParameters& udf = vol.Udf;
    if (tree.IncludeUdf) {
        udf.Revision = tree.UDF_Rev;
        udf.RecordingDateTime = FBuildTime;
        udf.TimeBiais = -TimeZoneBiasMinutes;
        udf.FileCount = static_cast<std::uint32_t>(tree.TotalFilecount());
        udf.DirCount = static_cast<std::uint32_t>(tree.TotalDirCount() + 1);
        udf.BVRSLba = next;
        udf.MVDSLba = session + kUdfMainSequenceSector;
        udf.RVDSLba = session + kUdfReserveSequenceSector;
        udf.LVISLba = session + kUdfIntegritySector;
        udf.AnchorLba = session + kUdfAnchorSector;
        next = udf.AnchorLba + 1;
    } else {
        udf.Revision = UDF_NONE;
    }
    if (tree.IncludeIso) MakeIsoNamesUnique(*this, tree.rootdir());
    for (const bool joliet : {false, true}) {
        if (!(joliet ? tree.IncludeJoliet : tree.IncludeIso)) continue;
        TIsoParameters& p = joliet ? vol.Joliet : vol.Iso;
        p.PathTablesSize = IsoPathTableSize(joliet);
        const std::uint32_t sectors = (p.PathTablesSize + kSector - 1) / kSector;
        p.LPathTableLba = next;
        p.MPathTableLba = next + sectors;
        next += 2 * sectors;
    }
    for (const bool joliet : {false, true}) {
        if (!(joliet ? tree.IncludeJoliet : tree.IncludeIso)) continue;
        TIsoParameters& p = joliet ? vol.Joliet : vol.Iso;
        p.DRTLba = next;
        p.DRTAllocation = ComputeIsoDirectoryTableAllocation(tree.rootdir(), joliet, next);
    }
    if (tree.IncludeUdf) {
        udf.RootDirectoryLba = udf.PartitionStart = next;
        next += tree.LastSession ? 2 : 1; // the file set descriptor and its terminator
        udf.FileSystemAllocation = ComputeUdfDirectoryAllocation(tree.rootdir(), next);
    }
    ChooseLayerBreak(next);
    vol.DataLba = next + static_cast<std::uint32_t>(tree.FLayerBreakGap);
    tree.FCacheSize = 0;
    next = vol.DataLba;
    Allocate_File_Locations(tree.rootdir(), next, udf.MaxUniqueId);
    vol.DataAllocationSize = next - vol.DataLba;
    vol.VolumeSize = next;
    tree.FInCacheTrailingDataStartLba = next;
    if (tree.IncludeUdf) udf.PartitionSize = next - udf.PartitionStart;
    const std::uint32_t trailing =
        tree.IncludeUdf ? kTrailingSectorsWithUdf : kTrailingSectorsWithoutUdf;
    tree.FImageSize = RoundUp(next - session + trailing, kImageSizeUnit);
    tree.FInCacheTrailingDataSize =
        static_cast<std::uint32_t>(tree.FImageSize + session - vol.VolumeSize);
}

bool ImageLayout::WriteBridge(SectorOutput& out) {
    TImageTree& tree = FTree;
    const TVolumeParameters& vol = tree.Volume();
    // The output's sector count starts at the first descriptor: the system area is in front.
    out.WriteZeroBytes(kSystemAreaSectors * kSector);
    TOn_Media_File_Time rootTime;
    rootTime.Biais = -TimeZoneBiasMinutes;
    rootTime.All(FBuildTime);
    tree.rootdir().SetTimes(rootTime);
    WriteVolumeDescriptors(out);
    if (tree.IncludeUdf) WriteUdfVolumeStructures(out);
    if (tree.IncludeIso) WritePathTables(out, false);
    if (tree.IncludeJoliet) WritePathTables(out, true);
    if (tree.IncludeIso) WriteIsoDirectoryTable(out, tree.rootdir(), false);
    if (tree.IncludeJoliet) WriteIsoDirectoryTable(out, tree.rootdir(), true);
    if (tree.IncludeUdf) {
        WriteFileSetDescriptor(out);
        Write_Udf_FileSystem(out, tree.rootdir());
    }
    if (vol.DataLba - out.Lba() > 1024) {
        tree.AddLog(LK_ERROR, "Logical error (Determination of DataLba)");
        out.Flush();
        return false;
    }
    out.PadToLba(vol.DataLba);
    tree.DoBuildProgress(0, BIO_COPY_START);
    tree.FCacheProgress = 0;
    const bool complete = SendToCache(out, tree.rootdir());
    tree.FInCacheTrailingDataOffset = static_cast<std::uint32_t>(out.Position() / kSector);
    out.SetLba(tree.FInCacheTrailingDataStartLba);
    for (std::uint32_t k = 0; k < tree.FInCacheTrailingDataSize; ++k) {
        if (tree.IncludeUdf)
            WriteAnchor(out);
        else
            out.WriteZeroSectors(1);
    }
    out.Flush();
    return complete;
}

bool ImageLayout::BuildBridge(TStream& stream, bool skipZeroRuns) {
    LayoutBridge();
    FTree.DoBuildProgress(0, BIO_LAYOUT_DONE);
    const TVolumeParameters& vol = FTree.Volume();
    const std::uint32_t first = vol.Iso.VDLba ? vol.Iso.VDLba
                                : vol.Joliet.VDLba
                                    ? vol.Joliet.VDLba
                                    : FTree.NewSessionStartLba() + kSystemAreaSectors;
    SectorOutput out(stream, first, skipZeroRuns);
    return WriteBridge(out);
}

void ImageLayout::LayoutUdf250() {
    TImageTree& tree = FTree;
    TVolumeParameters& vol = tree.Volume();
    TUdfParameters& udf = vol.Udf;
    tree.FProposedLayerBreakSector = 0;
    tree.FVideoDVDStartSector = 0;
    tree.LastSession = true;
    udf.Revision = tree.UDF_Rev;
    udf.VolumeSetId = DosDateTimeHex(FBuildTime) + "________" + vol.GetVolumeId();
    udf.RecordingDateTime = FBuildTime;
    udf.TimeBiais = -TimeZoneBiasMinutes;
    tree.rootdir().Sort();
    TOn_Media_File_Time rootTime;
    rootTime.Biais = udf.TimeBiais;
    rootTime.All(udf.RecordingDateTime);
    tree.rootdir().SetTimes(rootTime);

    udf.MVDSLba = kUdfMainSequenceSector;
    udf.LVISLba = kUdfIntegritySector;
    udf.AnchorLba = kUdfAnchorSector;
    udf.PartitionStart = kUdf250PartitionStart;
    udf.RootDirectoryLba = kUdf250FileSetSector;
    std::uint32_t next = kUdf250FirstDirectorySector;
    ComputeUdfDirectoryAllocation(tree.rootdir(), next);
    // The metadata file (and its mirror) and the file data take whole allocation units.
    const std::uint32_t metadataSectors =
        RoundUp(next - kUdf250PartitionStart, kUdf250AllocationUnit);
    udf.FileSystemAllocation = metadataSectors;
    vol.DataLba = kUdf250PartitionStart + metadataSectors;
    const std::uint32_t dataSectors = NewFileSectors(tree.rootdir());
    const std::uint32_t dataUnits = RoundUp(dataSectors, kUdf250AllocationUnit);
    vol.DataAllocationSize = dataUnits;
    udf.MetaDataFileStart = 0;
    udf.MirrorMetaDataFileStart = metadataSectors + dataUnits;
    udf.MetaDataFileSize = metadataSectors - kUdf250AllocationUnit;
    udf.PartitionSize = 2 * metadataSectors + dataUnits;
    tree.FCacheSize = 0;
    std::uint32_t dataEnd = vol.DataLba;
    Allocate_File_Locations(tree.rootdir(), dataEnd, udf.MaxUniqueId);
    udf.FileCount = static_cast<std::uint32_t>(tree.TotalFilecount());
    udf.DirCount = static_cast<std::uint32_t>(tree.TotalDirCount() + 1);
    vol.VolumeSize = kUdf250PartitionStart + udf.PartitionSize;
    // The reserve sequence stands as far after the volume as the main one after its start.
    udf.RVDSLba = static_cast<std::uint32_t>(vol.VolumeSize) + kUdfMainSequenceSector;
    tree.FImageSize = vol.VolumeSize - tree.NewSessionStartLba() + kUdf250TrailingSectors;
    tree.FInCacheTrailingDataStartLba = dataEnd;
    tree.FInCacheTrailingDataSize =
        dataUnits + metadataSectors - dataSectors + kUdf250TrailingSectors;
    udf.BVRSLba = kSystemAreaSectors;
}

bool ImageLayout::WriteUdf250(SectorOutput& out) {
    TImageTree& tree = FTree;
    const TVolumeParameters& vol = tree.Volume();
    const TUdfParameters& udf = vol.Udf;
    out.WriteZeroSectors(kSystemAreaSectors);
    WriteVolumeRecognitionSequence(out);
    out.PadToLba(udf.MVDSLba);
    WriteVolumeDescriptorSequence(out);
    out.PadToLba(udf.LVISLba);
    WriteIntegritySequence(out);
    out.PadToLba(udf.AnchorLba);
    WriteAnchor(out);
    const auto writeMetadata = [&]() {
        out.PadToLba(udf.RootDirectoryLba);
        WriteFileSetDescriptor(out);
        Write_Udf_FileSystem(out, tree.rootdir());
        out.PadToLba(vol.DataLba);
    };
    out.PadToLba(udf.PartitionStart + udf.MetaDataFileStart);
    WriteMetadataFileEntry(out, false);
    writeMetadata();
    tree.DoBuildProgress(0, BIO_COPY_START);
    tree.FCacheProgress = 0;
    const bool complete = SendToCache(out, tree.rootdir());
    tree.FInCacheTrailingDataOffset = static_cast<std::uint32_t>(out.Position() / kSector);
    // Files not copied leave their sectors to the caller; the structures go on after them.
    out.SetLba(vol.DataLba + NewFileSectors(tree.rootdir()));
    out.PadToLba(udf.PartitionStart + udf.MirrorMetaDataFileStart);
    WriteMetadataFileEntry(out, true);
    // The mirror holds the same structures; their addresses are relative to the metadata
    // partition, so they are written as if the mirror stood at the partition's start.
    out.SetLba(udf.PartitionStart + 1);
    writeMetadata();
    out.SetLba(static_cast<std::uint32_t>(vol.VolumeSize));
    out.PadToLba(udf.RVDSLba);
    WriteVolumeDescriptorSequence(out);
    // Anchors 256 sectors before the end (when the structures leave room) and in the last.
    const std::uint32_t end = tree.FInCacheTrailingDataStartLba + tree.FInCacheTrailingDataSize;
    if (end - kUdfAnchorSector >= out.Lba()) {
        out.PadToLba(end - kUdfAnchorSector);
        WriteAnchor(out);
    }
    out.PadToLba(end - 1);
    WriteAnchor(out);
    out.Flush();
    return complete;
}

bool ImageLayout::BuildUdf250(TStream& stream, bool skipZeroRuns) {
    LayoutUdf250();
    FTree.DoBuildProgress(0, BIO_LAYOUT_DONE);
    SectorOutput out(stream, 0, skipZeroRuns);
    return WriteUdf250(out);
}

// ---- entry points ----

bool TImageTree::BuildStructures(TStream& s) {
    return BuildStructuresTo(s, false);
}

bool TImageTree::BuildStructuresTo(TStream& s, bool skipZeroRuns) {
    ImageLayout layout(*this);
    try {
        const bool udf250 = UDF_Rev == UDF_250 || UDF_Rev == UDF_260;
        const bool complete =
            udf250 ? layout.BuildUdf250(s, skipZeroRuns) : layout.BuildBridge(s, skipZeroRuns);
        if (complete) return true;
        if (Abort_Query) AddLog(LK_WARNING, "Image build aborted");
        return false;
    } catch (const std::exception& e) {
        AddLog(LK_ERROR, "%s", {std::string(e.what())});
        return false;
    }
}

std::uint32_t ImageLayout::CachedFileAllocation(const TDirEntry& dir) const {
    std::uint32_t sectors = 0;
    for (const auto& file : dir.FFileList)
        if (IsCached(*file)) sectors += file->AllocationSize();
    for (const auto& sub : dir.FDirList)
        sectors += CachedFileAllocation(*sub);
    return sectors;
}

std::int64_t TImageTree::EstimatedCacheSize() {
    const std::int64_t structures = IncludeUdf ? 2 * FCurrentDirIndex + FCurrentFileIndex + 300
                                               : static_cast<std::int64_t>(FCurrentDirIndex * 1.2) +
                                                     FCurrentFileIndex / 40 + 20;
    // The files the build will copy, judged before any layout has marked them.
    return kImageSectorSize * (structures + ImageLayout(*this).CachedFileAllocation(rootdir()));
}

bool TImageTree::BuildStructures(const std::string& fn, bool dontSpan) {
    DoBuildProgress(0, BIO_BUILD_START);
    const std::filesystem::path target(fn);
    std::error_code error;
    const auto space =
        std::filesystem::space(target.has_parent_path() ? target.parent_path() : ".", error);
    if (!error && space.available < static_cast<std::uintmax_t>(EstimatedCacheSize())) {
        AddLog(LK_ERROR,
               "Not enough free space for temp. files. Free up some space or change temp. folder");
        return false;
    }
    const auto shape =
        dontSpan ? platform::AtomicOutput::Shape::File : platform::AtomicOutput::Shape::Folder;
    platform::AtomicOutput output(target, shape);
    const std::string partial = output.PartialPath().string();
    bool ok = false;
    std::string failed;
    if (dontSpan) {
        {
            std::unique_ptr<TZelFileStream> file = TZelFileStream::Create_to_write(partial);
            if (!file || !file->Opened()) {
                AddLog(LK_ERROR, "Can't create file \"%s\"", {partial});
                DoBuildProgress(0, BIO_BUILD_END);
                return false;
            }
            ok = BuildStructuresTo(*file, true);
        }
        if (ok && !output.Commit(failed)) {
            AddLog(LK_ERROR, "Can't rename \"%s\" to \"%s\"", {failed, fn});
            ok = false;
        }
    } else if (!output.Opened()) {
        AddLog(LK_ERROR, "Can't create file \"%s\"", {partial});
    } else {
        const std::string base = target.filename().string();
        {
            std::unique_ptr<TFileClusterRWStream> parts = TFileCluster::CreateSpannedWriterStream(
                (output.PartialPath() / base).string(),
                ScannedFilestotalSizeWithGranularity() + 524'288'000);
            if (parts)
                ok = BuildStructuresTo(*parts, false);
            else
                AddLog(LK_ERROR, "Can't create file \"%s\"", {fn});
        }
        if (ok) {
            const std::vector<std::string> names = WrittenParts(output.PartialPath(), base);
            RemovePartsBeyond(target, names.size());
            if (!output.Commit(names, failed)) {
                AddLog(LK_ERROR, "Can't rename \"%s\" to \"%s\"", {failed, fn});
                ok = false;
            }
        }
    }
    DoBuildProgress(0, BIO_BUILD_END);
    return ok;
}

} // namespace pelvor
