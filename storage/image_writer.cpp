// Layout and writing of a whole image: the bridge layout (ISO 9660, Joliet, UDF 1.02 to
// 2.01) and the UDF 2.50/2.60 layout with a metadata partition. The layout is computed
// completely before the first byte is written, and the output is written strictly in order.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "foundation/format.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "storage/image_layout.h"
#include "storage/layer_break_advisor.h"
#include "storage/partial_output.h"
#include "storage/zel_file_stream.h"

namespace pelvor {
namespace {

constexpr std::uint32_t kSector = SectorOutput::kSectorSize;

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
    uid = std::max<std::int64_t>(uid + 1, 16);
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

void ImageLayout::ChooseLayerBreak(std::uint32_t l) {
    FTree.FLayerBreakGap = 0;
    const std::int64_t discSize = FTree.DiscSize;
    if (discSize <= 2'300'000 || discSize >= 4'500'000) return;
    if (FTree.ScannedFilestotalSize() <= (2'086'912 - static_cast<std::int64_t>(l)) * 2048) return;
    if (!FTree.IncludeUdf || !FTree.IncludeIso || FTree.IncludeJoliet || FTree.UDF_Rev != UDF_102 ||
        !FTree.LastSession)
        return;
    const TFileEntry* ifo = FTree.FindAnyFileEntry(u"VIDEO_TS.IFO");
    if (!ifo) return;

    // A trial placement tells where the data would end and where the DVD-Video files start.
    FTree.FCacheSize = 0;
    std::uint32_t end = l;
    std::int64_t trialUid = FTree.Volume().Udf.MaxUniqueId;
    Allocate_File_Locations(FTree.rootdir(), end, trialUid);
    FTree.FVideoDVDStartSector = static_cast<std::int32_t>(ifo->MediaStartLba());
    // The first layer holds at least half of what is recorded (E already counts the data).
    const std::int64_t lo = (static_cast<std::int64_t>(end) + 256 + 31) / 32 * 16;
    const std::int64_t hi = (discSize - 256) / 2;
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
        FTree.FLayerBreakGap = static_cast<std::int32_t>(
            PaddingTo(static_cast<std::uint64_t>(FTree.FProposedLayerBreakSector), 16));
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
    TImageTree& t = FTree;
    TVolumeParameters& vol = t.Volume();
    const std::uint32_t s = t.NewSessionStartLba();
    t.FProposedLayerBreakSector = 0;
    t.FVideoDVDStartSector = 0;
    DescribeVolume();
    t.rootdir().Sort();
    vol.DataAllocationSize = NewFileSectors(t.rootdir());

    std::uint32_t l = s + 16;
    vol.Iso.VDLba = vol.Joliet.VDLba = 0;
    if (t.IncludeIso) vol.Iso.VDLba = l++;
    if (t.IncludeJoliet) vol.Joliet.VDLba = l++;
    ++l; // the set terminator
    TUdfParameters& udf = vol.Udf;
    if (t.IncludeUdf) {
        udf.Revision = t.UDF_Rev;
        udf.RecordingDateTime = FBuildTime;
        udf.TimeBiais = -TimeZoneBiasMinutes;
        udf.FileCount = static_cast<std::uint32_t>(t.TotalFilecount());
        udf.DirCount = static_cast<std::uint32_t>(t.TotalDirCount() + 1);
        udf.BVRSLba = l;
        udf.MVDSLba = s + 32;
        udf.RVDSLba = s + 48;
        udf.LVISLba = s + 64;
        udf.AnchorLba = s + 256;
        l = s + 257;
    } else {
        udf.Revision = UDF_NONE;
    }
    if (t.IncludeIso) MakeIsoNamesUnique(*this, t.rootdir());
    for (const bool joliet : {false, true}) {
        if (!(joliet ? t.IncludeJoliet : t.IncludeIso)) continue;
        TIsoParameters& p = joliet ? vol.Joliet : vol.Iso;
        p.PathTablesSize = IsoPathTableSize(joliet);
        const std::uint32_t sectors = (p.PathTablesSize + kSector - 1) / kSector;
        p.LPathTableLba = l;
        p.MPathTableLba = l + sectors;
        l += 2 * sectors;
    }
    for (const bool joliet : {false, true}) {
        if (!(joliet ? t.IncludeJoliet : t.IncludeIso)) continue;
        TIsoParameters& p = joliet ? vol.Joliet : vol.Iso;
        p.DRTLba = l;
        p.DRTAllocation = ComputeIsoDirectoryTableAllocation(t.rootdir(), joliet, l);
    }
    if (t.IncludeUdf) {
        udf.RootDirectoryLba = udf.PartitionStart = l;
        l += t.LastSession ? 2 : 1;
        udf.FileSystemAllocation = ComputeUdfDirectoryAllocation(t.rootdir(), l);
    }
    ChooseLayerBreak(l);
    vol.DataLba = l + static_cast<std::uint32_t>(t.FLayerBreakGap);
    t.FCacheSize = 0;
    l = vol.DataLba;
    Allocate_File_Locations(t.rootdir(), l, udf.MaxUniqueId);
    vol.DataAllocationSize = l - vol.DataLba;
    vol.VolumeSize = l;
    t.FInCacheTrailingDataStartLba = l;
    if (t.IncludeUdf) udf.PartitionSize = l - udf.PartitionStart;
    t.FImageSize = RoundUp(l - s + (t.IncludeUdf ? 256 : 166), 16);
    t.FInCacheTrailingDataSize = static_cast<std::uint32_t>(t.FImageSize + s - vol.VolumeSize);
}

bool ImageLayout::WriteBridge(SectorOutput& out) {
    TImageTree& t = FTree;
    const TVolumeParameters& vol = t.Volume();
    out.WriteZeroBytes(16 * kSector); // the system area, in front of the first descriptor
    TOn_Media_File_Time rootTime;
    rootTime.Biais = -TimeZoneBiasMinutes;
    rootTime.All(FBuildTime);
    t.rootdir().SetTimes(rootTime);
    WriteVolumeDescriptors(out);
    if (t.IncludeUdf) WriteUdfVolumeStructures(out);
    if (t.IncludeIso) WritePathTables(out, false);
    if (t.IncludeJoliet) WritePathTables(out, true);
    if (t.IncludeIso) WriteIsoDirectoryTable(out, t.rootdir(), false);
    if (t.IncludeJoliet) WriteIsoDirectoryTable(out, t.rootdir(), true);
    if (t.IncludeUdf) {
        WriteFileSetDescriptor(out);
        Write_Udf_FileSystem(out, t.rootdir());
    }
    if (vol.DataLba - out.Lba() > 1024) {
        t.AddLog(LK_ERROR, "Logical error (Determination of DataLba)");
        out.Flush();
        return false;
    }
    out.PadToLba(vol.DataLba);
    t.DoBuildProgress(0, BIO_COPY_START);
    t.FCacheProgress = 0;
    const bool complete = SendToCache(out, t.rootdir());
    t.FInCacheTrailingDataOffset = static_cast<std::uint32_t>(out.Position() / kSector);
    out.SetLba(t.FInCacheTrailingDataStartLba);
    for (std::uint32_t k = 0; k < t.FInCacheTrailingDataSize; ++k) {
        if (t.IncludeUdf)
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
    const std::uint32_t first = vol.Iso.VDLba      ? vol.Iso.VDLba
                                : vol.Joliet.VDLba ? vol.Joliet.VDLba
                                                   : FTree.NewSessionStartLba() + 16;
    SectorOutput out(stream, first, skipZeroRuns);
    return WriteBridge(out);
}

void ImageLayout::LayoutUdf250() {
    TImageTree& t = FTree;
    TVolumeParameters& vol = t.Volume();
    TUdfParameters& udf = vol.Udf;
    t.FProposedLayerBreakSector = 0;
    t.FVideoDVDStartSector = 0;
    t.LastSession = true;
    udf.Revision = t.UDF_Rev;
    udf.VolumeSetId = DosDateTimeHex(FBuildTime) + "________" + vol.GetVolumeId();
    udf.RecordingDateTime = FBuildTime;
    udf.TimeBiais = -TimeZoneBiasMinutes;
    t.rootdir().Sort();
    TOn_Media_File_Time rootTime;
    rootTime.Biais = udf.TimeBiais;
    rootTime.All(udf.RecordingDateTime);
    t.rootdir().SetTimes(rootTime);

    udf.MVDSLba = 32;
    udf.LVISLba = 64;
    udf.AnchorLba = 256;
    udf.PartitionStart = 288;
    udf.RootDirectoryLba = 320;
    std::uint32_t l = 322;
    ComputeUdfDirectoryAllocation(t.rootdir(), l);
    const std::uint32_t a = RoundUp(l - 288, 32);
    udf.FileSystemAllocation = a;
    vol.DataLba = 288 + a;
    const std::uint32_t d = NewFileSectors(t.rootdir());
    const std::uint32_t d32 = RoundUp(d, 32);
    vol.DataAllocationSize = d32;
    udf.MetaDataFileStart = 0;
    udf.MirrorMetaDataFileStart = a + d32;
    udf.MetaDataFileSize = a - 32;
    udf.PartitionSize = 2 * a + d32;
    t.FCacheSize = 0;
    std::uint32_t dataEnd = vol.DataLba;
    Allocate_File_Locations(t.rootdir(), dataEnd, udf.MaxUniqueId);
    udf.FileCount = static_cast<std::uint32_t>(t.TotalFilecount());
    udf.DirCount = static_cast<std::uint32_t>(t.TotalDirCount() + 1);
    vol.VolumeSize = 288 + udf.PartitionSize;
    udf.RVDSLba = static_cast<std::uint32_t>(vol.VolumeSize) + 32;
    t.FImageSize = vol.VolumeSize - t.NewSessionStartLba() + 288;
    t.FInCacheTrailingDataStartLba = dataEnd;
    t.FInCacheTrailingDataSize = d32 + a - d + 288;
    udf.BVRSLba = 16;
}

bool ImageLayout::WriteUdf250(SectorOutput& out) {
    TImageTree& t = FTree;
    const TVolumeParameters& vol = t.Volume();
    const TUdfParameters& udf = vol.Udf;
    out.WriteZeroSectors(16);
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
        Write_Udf_FileSystem(out, t.rootdir());
        out.PadToLba(vol.DataLba);
    };
    out.PadToLba(udf.PartitionStart + udf.MetaDataFileStart);
    WriteMetadataFileEntry(out, false);
    writeMetadata();
    t.DoBuildProgress(0, BIO_COPY_START);
    t.FCacheProgress = 0;
    const bool complete = SendToCache(out, t.rootdir());
    t.FInCacheTrailingDataOffset = static_cast<std::uint32_t>(out.Position() / kSector);
    // Files not copied leave their sectors to the caller; the structures go on after them.
    out.SetLba(vol.DataLba + NewFileSectors(t.rootdir()));
    out.PadToLba(udf.PartitionStart + udf.MirrorMetaDataFileStart);
    WriteMetadataFileEntry(out, true);
    // The mirror holds the same structures; their addresses are relative to the metadata
    // partition, so they are written as if the mirror stood at the partition's start.
    out.SetLba(udf.PartitionStart + 1);
    writeMetadata();
    out.SetLba(static_cast<std::uint32_t>(vol.VolumeSize));
    out.PadToLba(udf.RVDSLba);
    WriteVolumeDescriptorSequence(out);
    const std::uint32_t f = t.FInCacheTrailingDataStartLba + t.FInCacheTrailingDataSize;
    if (f - 256 >= out.Lba()) {
        out.PadToLba(f - 256);
        WriteAnchor(out);
    }
    out.PadToLba(f - 1);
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
    return 2048 * (structures + ImageLayout(*this).CachedFileAllocation(rootdir()));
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
    RemoveAbandonedPartials(target);
    const std::filesystem::path partial = PartialPathFor(target);
    std::filesystem::remove_all(partial, error);
    bool ok = false;
    if (dontSpan) {
        {
            std::unique_ptr<TZelFileStream> file =
                TZelFileStream::Create_to_write(partial.string());
            if (!file || !file->Opened()) {
                AddLog(LK_ERROR, "Can't create file \"%s\"", {partial.string()});
                DoBuildProgress(0, BIO_BUILD_END);
                return false;
            }
            ok = BuildStructuresTo(*file, true);
        }
        if (ok) {
            std::filesystem::rename(partial, target, error);
            if (error) {
                AddLog(LK_ERROR, "Can't rename \"%s\" to \"%s\"", {partial.string(), fn});
                ok = false;
            }
        }
    } else if (!std::filesystem::create_directory(partial, error)) {
        AddLog(LK_ERROR, "Can't create file \"%s\"", {partial.string()});
    } else {
        {
            std::unique_ptr<TFileClusterRWStream> parts = TFileCluster::CreateSpannedWriterStream(
                (partial / target.filename()).string(),
                ScannedFilestotalSizeWithGranularity() + 524'288'000);
            if (parts)
                ok = BuildStructuresTo(*parts, false);
            else
                AddLog(LK_ERROR, "Can't create file \"%s\"", {fn});
        }
        std::string failed;
        if (ok && !CommitSpannedParts(partial, target, failed)) {
            AddLog(LK_ERROR, "Can't rename \"%s\" to \"%s\"", {failed, fn});
            ok = false;
        }
    }
    if (!ok) std::filesystem::remove_all(partial, error);
    DoBuildProgress(0, BIO_BUILD_END);
    return ok;
}

} // namespace pelvor
