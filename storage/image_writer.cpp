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

// UDF keeps the unique identifiers 1 to 15 for itself; the root folder takes 0.
constexpr std::int64_t kFirstFileUniqueId = 16;

// Rounds up to a multiple of unit, leaving exact multiples unchanged: with unit 16, 33 gives 48
// and 32 stays 32. The unit must not be zero.
std::uint32_t RoundUp(std::uint32_t value, std::uint32_t unit) {
    return (value + unit - 1) / unit * unit;
}

std::string TimeOfDayText(TDateTime time) {
    const TDateParts p = DecodeDateTime(time);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
    return text;
}

// The one slot shared by ImageBuildTime and PinnedImageBuildTime. Being a local static, it is
// created on first use, so code running during static initialisation can reach it too.
std::optional<TDateTime>& PinnedBuildTime() {
    static std::optional<TDateTime> pinned;
    return pinned;
}

// The parts of a spanned image written into Folder, in order: "image.iso", "image00.iso", ...
std::vector<std::string> WrittenParts(const std::filesystem::path& folder,
                                      const std::string& base) {
    // The unnumbered part is listed without a check; the numbered ones are probed from 0 and the
    // list ends at the first name that doesn't exist.
    std::vector<std::string> names{base};
    for (int k = 0; std::filesystem::exists(folder / SpannedPartName(base, k)); ++k)
        names.push_back(SpannedPartName(base, k));
    return names;
}

// Parts of an earlier, longer image beside Target would be read as part of the new one.
void RemovePartsBeyond(const std::filesystem::path& target, std::size_t partCount) {
    // A bare file name has an empty parent path, which stands for the current folder.
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string base = target.filename().string();
    std::error_code error;
    // One of the partCount names is the unnumbered part, so the numbers in use end at partCount -
    // 2. With three parts (base, 0 and 1) removal starts at 2. It stops at the first name that is
    // missing or can't be removed, because remove returns false for both.
    for (int k = static_cast<int>(partCount) - 1;
         std::filesystem::remove(folder / SpannedPartName(base, k), error); ++k) {
    }
}

} // namespace

// Reads the clock on every call unless a PinnedImageBuildTime object is alive, in which case
// repeated builds get the same time.
TDateTime ImageBuildTime() {
    return PinnedBuildTime().value_or(NowUtc());
}

PinnedImageBuildTime::PinnedImageBuildTime(TDateTime utc) {
    PinnedBuildTime() = utc;
}

// Empties the slot instead of restoring an earlier value, so after a nested pin ends the clock is
// in use again, even while the outer pin still exists.
PinnedImageBuildTime::~PinnedImageBuildTime() {
    PinnedBuildTime().reset();
}

// ---- volume description and placement ----

void ImageLayout::DescribeVolume() {
    TVolumeParameters& vol = Volume();
    // A new session of a disc read back keeps the description of the sessions before it.
    if (FTree.CopyPsVolumeDescription && FTree.HasPrecedentSession()) {
        const TVolumeParameters& previous = FTree.PrecedentSessionVolume();
        vol.Iso.CopyVolumeDescription(previous.Iso);
        vol.Joliet.CopyVolumeDescription(previous.Joliet);
        vol.Udf.CopyVolumeDescription(previous.Udf);
        vol.Fill_Missing_Parameters();
        return;
    }
    // One time serves the set identifier and both dates here, and Place uses the same one for the
    // root folder, so they agree however long the build takes.
    const TDateTime now = FBuildTime;
    vol.SetVolumeSetId(DosDateTimeHex(now) + "________" + vol.GetVolumeId());
    vol.SetCreationDateTime(now);
    vol.SetModificationDateTime(now);
}

// Tells whether the build copies a file's data into the image. Empty files are never copied,
// whatever the strategy. Under cache_cond one matching rule is enough, but an imported file is
// refused before the rules are looked at; cache_all makes no such exception.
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

// Numbers the folder, then its files, then descends into each subfolder, with lba and uid running
// on through the whole tree. Starting from uid 0, the root gets 0, its two files 16 and 17, and
// its first subfolder 18. The order of the entries decides sectors and numbers, so the tree must
// be sorted beforehand.
void ImageLayout::Allocate_File_Locations(const TDirEntry& dir, std::uint32_t& lba,
                                          std::int64_t& uid) {
    FPlacement.Folder(dir).UniqueId = uid;
    uid = std::max<std::int64_t>(uid + 1, kFirstFileUniqueId);
    for (std::int32_t i = 0; i < dir.FileCount(); ++i) {
        const TFileEntry& file = dir.GetFileList(i);
        FilePlacement& placed = FPlacement.File(file);
        placed.UniqueId = uid++;
        placed.Copied = false;
        // An imported file already lies on the medium: it keeps its sector there, takes none from
        // lba and isn't marked as copied, though it still uses up a unique identifier.
        if (file.Imported()) {
            placed.StartLba = file.MediaStartLba();
            continue;
        }
        placed.StartLba = lba;
        lba += file.AllocationSize();
        if (IsCached(file)) {
            placed.Copied = true;
            // Counts bytes, not sectors, and adds to what is there, so callers reset CacheSize
            // before each pass.
            FPlacement.CacheSize += file.Size();
        }
    }
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        Allocate_File_Locations(dir.GetDirList(i), lba, uid);
}

// Proposes a layer break for a DVD-Video image on a dual-layer disc and works out the gap that
// aligns it. Each early return leaves the gap at 0, so the data then start directly after the
// directories.
void ImageLayout::ChooseLayerBreak(std::uint32_t dataStart) {
    ImagePlacement& placed = FPlacement;
    placed.LayerBreakGap = 0;
    const std::int64_t discSize = FTree.DiscSize;
    if (discSize <= kMinDualLayerDiscSectors || discSize >= kMaxDualLayerDiscSectors) return;
    // Files that fit on one layer behind the structures need no break. The sectors left on the
    // layer are turned into bytes to compare with the total file size.
    if (FTree.ScannedFilestotalSize() <=
        (kSingleLayerDataSectors - static_cast<std::int64_t>(dataStart)) * kImageSectorSize)
        return;
    if (!FTree.IncludeUdf || !FTree.IncludeIso || FTree.IncludeJoliet || FTree.UDF_Rev != UDF_102 ||
        !FTree.LastSession)
        return;
    const TFileEntry* ifo = FTree.FindAnyFileEntry(u"VIDEO_TS.IFO");
    if (!ifo) return;

    // A trial placement tells where the data would end and where the DVD-Video files start.
    placed.CacheSize = 0;
    // The trial works on copies of the running sector and identifier, so the final pass in Place
    // starts from the same values and overwrites the trial's placements.
    std::uint32_t end = dataStart;
    std::int64_t trialUid = Volume().Udf.MaxUniqueId;
    Allocate_File_Locations(FTree.rootdir(), end, trialUid);
    placed.VideoDvdStartSector = static_cast<std::int32_t>(placed.File(*ifo).StartLba);
    // The first layer holds at least half of what is recorded, the closing sectors included,
    // and at most half of the disc.
    const std::int64_t recorded = static_cast<std::int64_t>(end) + kTrailingSectorsWithUdf;
    // Half of the recorded sectors, rounded up to a whole unit. If the unit were 16, 1000 recorded
    // sectors would give (1000 + 31) / 32 = 32 units, or sector 512, which is no less than half.
    const std::int64_t lowest =
        (recorded + 2 * kLayerBreakUnit - 1) / (2 * kLayerBreakUnit) * kLayerBreakUnit;
    const std::int64_t highest = (discSize - kTrailingSectorsWithUdf) / 2;
    if (lowest > highest) return;

    const TFileEntry* vob = FTree.FindAnyFileEntry(u"VIDEO_TS.VOB");
    if (!vob) vob = FTree.FindAnyFileEntry(u"VTS_01_1.VOB");
    if (!vob) return;
    // The folder as the tree holds it: its files may come from the host, from an image used
    // as a source or from a medium read back.
    std::unique_ptr<ILayerBreakAdvisor> advisor = CreateLayerBreakAdvisor(vob->ParentDir());
    const std::int32_t start = placed.VideoDvdStartSector;
    std::int32_t candidate = 0;
    // The advisor counts sectors from the start of VIDEO_TS.IFO, so the limits are shifted down by
    // start and its answer is shifted back up.
    if (!advisor ||
        !advisor->GetLayerBreakCandidate(static_cast<std::int32_t>(lowest) - start,
                                         static_cast<std::int32_t>(highest) - start, candidate)) {
        FTree.AddLog(LK_WARNING,
                     "Optimal layer break can't be set within the possible range of [%d..%d].",
                     {lowest, highest});
        return;
    }
    // As the tree's setter: a negative answer leaves the break unset.
    if (candidate + start >= 0) placed.ProposedLayerBreakSector = candidate + start;
    if (placed.ProposedLayerBreakSector > 0) {
        // The gap goes in front of all file data, so the chosen cell moves by the same amount as
        // the break and the two stay together. If the unit were 16, a break at 1000005 would get a
        // gap of 11 and both would land on 1000016.
        placed.LayerBreakGap = static_cast<std::int32_t>(PaddingTo(
            static_cast<std::uint64_t>(placed.ProposedLayerBreakSector), kLayerBreakUnit));
        placed.ProposedLayerBreakSector += placed.LayerBreakGap;
    }
    const std::string time = TimeOfDayText(advisor->LayerBreakTime());
    // A cell number below 1 means that no optimal cell was found; the proposed sector is kept all
    // the same and only the message differs.
    if (advisor->LayerBreakCell() >= 1)
        FTree.AddLog(LK_INFO, "Optimal Layer Break is in cell %d, around %s",
                     {advisor->LayerBreakCell(), time});
    else
        FTree.AddLog(LK_WARNING,
                     "Layer Break is around %s, optimal value can't be set within the possible "
                     "range of [%d..%d].",
                     {time, lowest, highest});
}

// ---- the build over the writers ----

std::uint32_t ImageLayout::NewFileSectors(const TDirEntry& dir) {
    return static_cast<std::uint32_t>(dir.ThisSessionDataAllocationSize());
}

void ImageLayout::SetImageExtent(std::int64_t imageSize, std::uint32_t trailingStart,
                                 std::uint32_t trailingSize) {
    FPlacement.ImageSize = imageSize;
    FPlacement.TrailingStartLba = trailingStart;
    FPlacement.TrailingSize = trailingSize;
}

// Every writer takes its sectors step by step in list order: descriptors, volume
// structures, tables, directories; the file data follow, then the trailing sectors.
void ImageLayout::Place() {
    // Computes every position without writing anything. It can be called on its own, as
    // LaidOutImageSectors does, and must have run before Write, which relies on the writers and
    // sectors set here.
    FWriters = MakeFileSystemWriters(*this, FTree);
    TImageTree& tree = FTree;
    FPlacement = ImagePlacement();
    // The totals are clamped at 0 because a negative count converted to size_t would ask for an
    // enormous reservation.
    FPlacement.Files.reserve(static_cast<std::size_t>(std::max(tree.TotalFilecount(), 0)));
    FPlacement.Folders.reserve(static_cast<std::size_t>(std::max(tree.TotalDirCount() + 1, 0)));
    TVolumeParameters& vol = Volume();
    vol = tree.Volume();
    const std::uint32_t session = tree.NewSessionStartLba();
    if (!UsesUdf250Layout(tree)) DescribeVolume();
    // Sorting has to come before any placing, since sectors and identifiers are handed out in list
    // order.
    tree.rootdir().Sort();
    TOn_Media_File_Time rootTime;
    rootTime.Biais = -TimeZoneBiasMinutes;
    rootTime.All(FBuildTime);
    tree.rootdir().SetTimes(rootTime);
    // Clears what was copied from the tree's volume, so that positions and a revision from an
    // earlier build don't pass for results of this one.
    vol.Iso.VDLba = vol.Joliet.VDLba = 0;
    vol.Udf.Revision = UDF_NONE;

    std::uint32_t next = session + kSystemAreaSectors; // the running sector
    // Each step runs over all writers before the next one begins. Write repeats the same four
    // steps in the same order, so a change of order here must be made there too.
    for (const auto& writer : FWriters)
        writer->PlaceVolumeDescriptor(next);
    for (const auto& writer : FWriters)
        writer->PlaceVolumeStructures(next);
    for (const auto& writer : FWriters)
        writer->PlaceTables(next);
    for (const auto& writer : FWriters)
        writer->PlaceDirectories(next);

    // Needs the sector after the last directory, and must come before DataLba is fixed because the
    // gap is part of it.
    ChooseLayerBreak(next);
    vol.DataLba = next + static_cast<std::uint32_t>(FPlacement.LayerBreakGap);
    // The trial placement may already have added the copied files, which would otherwise be
    // counted twice.
    FPlacement.CacheSize = 0;
    std::uint32_t dataEnd = vol.DataLba;
    // MaxUniqueId is passed by reference and ends up one past the last identifier given out.
    Allocate_File_Locations(tree.rootdir(), dataEnd, vol.Udf.MaxUniqueId);
    vol.DataAllocationSize = dataEnd - vol.DataLba;
    vol.VolumeSize = dataEnd;
    std::uint32_t trailing = 0;
    // The largest request is taken, not the sum, because the writers share one trailing area.
    for (const auto& writer : FWriters)
        trailing = std::max(trailing, writer->TrailingSectors());
    const auto imageSize = RoundUp(dataEnd - session + trailing, kImageSizeUnit);
    // The image size counts from the session start while the trailing start is an absolute sector.
    // With session 0, data ending at 1000, 150 trailing sectors and a unit of 16, the size is 1152
    // and the trailing area takes 152, so it absorbs the rounding.
    SetImageExtent(imageSize, dataEnd, imageSize + session - dataEnd);
    for (const auto& writer : FWriters)
        writer->PlaceAfterData(dataEnd);
}

// Writes what Place laid out, strictly forward. The result is false when the structures don't meet
// the data start or when copying the files didn't complete; in the second case the closing
// structures are still written.
bool ImageLayout::Write(TStream& stream, bool skipZeroRuns, std::int64_t& copiedBytes) {
    // UDF 2.50/2.60 place their structures at sectors counted from the medium's start.
    const std::uint32_t start = UsesUdf250Layout(FTree) ? 0 : FTree.NewSessionStartLba();
    SectorOutput out(stream, start, skipZeroRuns);
    const TVolumeParameters& vol = Volume();
    out.WriteZeroSectors(kSystemAreaSectors);
    for (const auto& writer : FWriters)
        writer->WriteVolumeDescriptor(out);
    for (const auto& writer : FWriters)
        writer->WriteVolumeStructures(out);
    for (const auto& writer : FWriters)
        writer->WriteTables(out);
    for (const auto& writer : FWriters)
        writer->WriteDirectories(out);
    // Checks the layout against what was really written. A difference of up to 1024 sectors, which
    // includes any layer break gap, is accepted and padded below; a larger one stops the build
    // before any file data.
    if (vol.DataLba - out.Lba() > 1024) {
        FTree.AddLog(LK_ERROR, "Logical error (Determination of DataLba)");
        out.Flush();
        return false;
    }
    out.PadToLba(vol.DataLba);
    FTree.DoBuildProgress(0, BIO_COPY_START);
    // The copy reports through the caller's counter, which therefore has to outlive it;
    // BuildStructuresTo passes a field of the tree.
    FCopiedBytes = &copiedBytes;
    copiedBytes = 0;
    const bool complete = SendToCache(out, FTree.rootdir());
    // Taken before the writers add anything after the data, and counted in sectors of the output
    // rather than as an address on the medium.
    FPlacement.TrailingOffset = static_cast<std::uint32_t>(out.Position() / kImageSectorSize);
    for (const auto& writer : FWriters)
        writer->WriteAfterData(out);
    const bool trailing = std::any_of(FWriters.begin(), FWriters.end(),
                                      [](const auto& writer) { return writer->TrailingSectors(); });
    if (trailing) {
        // Continues at the sector Place chose for the trailing area, whatever number the writes
        // before it ended on.
        out.SetLba(FPlacement.TrailingStartLba);
        for (std::uint32_t k = 0; k < FPlacement.TrailingSize; ++k) {
            // any_of stops at the first writer that fills the sector, so the order of the writers
            // settles who gets it and later ones aren't asked. A sector nobody claims is written
            // as zeros, which keeps the area at its full size.
            const bool filled = std::any_of(FWriters.begin(), FWriters.end(), [&](const auto& w) {
                return w->WriteTrailingSector(out);
            });
            if (!filled) out.WriteZeroSectors(1);
        }
    }
    out.Flush();
    return complete;
}

// ---- entry points ----

bool TImageTree::BuildStructures(TStream& s) {
    return BuildStructuresTo(s, false);
}

// Both public builds end up here. Exceptions from placing or writing are logged and become a false
// result, so callers don't have to catch them.
bool TImageTree::BuildStructuresTo(TStream& s, bool skipZeroRuns) {
    ImageLayout layout(*this);
    bool complete = false;
    try {
        layout.Place();
        // The first of two transfers: the tree must show the layout before BIO_LAYOUT_DONE is
        // reported and copying starts.
        TakePlacement(layout.Placement());
        DoBuildProgress(0, BIO_LAYOUT_DONE);
        complete = layout.Write(s, skipZeroRuns, FCacheProgress);
    } catch (const std::exception& e) {
        AddLog(LK_ERROR, "%s", {std::string(e.what())});
    }
    // Where the files were copied is known only once writing stopped.
    TakePlacement(layout.Placement());
    if (!complete && Abort_Query) AddLog(LK_WARNING, "Image build aborted");
    return complete;
}

// A build shows its users where it put everything: the volume, the image's extent, the
// layer break and every entry's sectors, numbers and copy marks.
void TImageTree::TakePlacement(const ImagePlacement& placed) {
    FVol = placed.Volume;
    FCacheSize = placed.CacheSize;
    FImageSize = placed.ImageSize;
    FInCacheTrailingDataStartLba = placed.TrailingStartLba;
    FInCacheTrailingDataOffset = placed.TrailingOffset;
    FInCacheTrailingDataSize = placed.TrailingSize;
    FVideoDVDStartSector = placed.VideoDvdStartSector;
    FProposedLayerBreakSector = placed.ProposedLayerBreakSector;
    FLayerBreakGap = placed.LayerBreakGap;
    // Folders made after the build number on from the folders the image holds.
    const std::size_t folders =
        std::max(placed.PathTableOrder(false).size(), placed.PathTableOrder(true).size());
    if (folders) FCurrentDirIndex = static_cast<std::int32_t>(folders);
    // The identifiers the ISO 9660 tree of the image holds.
    for (const auto& [entry, name] : placed.UniqueIsoNames)
        const_cast<TBaseEntry&>(*entry).FIsoName = name;
    for (const auto& [entry, where] : placed.Folders) {
        auto& folder = const_cast<TDirEntry&>(*entry);
        folder.SetUnique_ID(where.UniqueId);
        folder.FIsoDirectoryRecordTableLba = where.Table(false).Lba;
        folder.FIsoDirectoryRecordTableLength = where.Table(false).Length;
        folder.Fiso_dir_index = where.Table(false).PathNumber;
        folder.FJolietDirectoryRecordTableLba = where.Table(true).Lba;
        folder.FJolietDirectoryRecordTableLength = where.Table(true).Length;
        folder.Fjoliet_dir_index = where.Table(true).PathNumber;
        folder.Fudf_file_entry_sector = where.UdfFileEntrySector;
    }
    for (const auto& [entry, where] : placed.Files) {
        auto& file = const_cast<TFileEntry&>(*entry);
        file.SetUnique_ID(where.UniqueId);
        // An imported file's sector was read from the tree in the first place and is left alone.
        if (!file.Imported()) file.SetMediaStartLba(where.StartLba);
        file.Fudf_file_entry_sector = where.UdfFileEntrySector;
        file.FInCache = where.Copied;
        // Files that weren't copied keep their former FCacheLba, so it means something only while
        // FInCache is set.
        if (where.Copied) file.FCacheLba = where.CacheLba;
    }
}

// Adds up whole sectors for the folder and everything below it, unlike CacheSize, which holds the
// exact bytes.
std::uint32_t ImageLayout::CachedFileAllocation(const TDirEntry& dir) const {
    std::uint32_t sectors = 0;
    for (std::int32_t i = 0; i < dir.FileCount(); ++i)
        if (IsCached(dir.GetFileList(i))) sectors += dir.GetFileList(i).AllocationSize();
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        sectors += CachedFileAllocation(dir.GetDirList(i));
    return sectors;
}

std::int64_t TImageTree::EstimatedCacheSize() {
    // A rough allowance in sectors for the structures. With 10 folders and 100 files it is 20 +
    // 100 + 300 = 420 with UDF, and 12 + 2 + 20 = 34 without.
    const std::int64_t structures = IncludeUdf ? 2 * FCurrentDirIndex + FCurrentFileIndex + 300
                                               : static_cast<std::int64_t>(FCurrentDirIndex * 1.2) +
                                                     FCurrentFileIndex / 40 + 20;
    // The files the build will copy, judged before any layout has marked them.
    return kImageSectorSize * (structures + ImageLayout(*this).CachedFileAllocation(rootdir()));
}

// Runs the placement only, without handing it to the tree, so the entries keep the sectors and
// identifiers they had. The root is still sorted and given new times. A failure is logged and
// returned as -1.
std::int64_t TImageTree::LaidOutImageSectors() {
    try {
        ImageLayout layout(*this);
        layout.Place();
        return layout.Placement().ImageSize;
    } catch (const std::exception& e) {
        AddLog(LK_ERROR, "%s", {std::string(e.what())});
        return -1;
    }
}

bool TImageTree::BuildStructures(const std::string& fn, bool dontSpan) {
    DoBuildProgress(0, BIO_BUILD_START);
    const std::filesystem::path target(fn);
    std::error_code error;
    const auto space =
        std::filesystem::space(target.has_parent_path() ? target.parent_path() : ".", error);
    // If the free space can't be determined, the build goes ahead and relies on write errors to
    // show a full disk.
    if (!error && space.available < static_cast<std::uintmax_t>(EstimatedCacheSize())) {
        AddLog(LK_ERROR,
               "Not enough free space for temp. files. Free up some space or change temp. folder");
        return false;
    }
    const auto shape =
        dontSpan ? platform::AtomicOutput::Shape::File : platform::AtomicOutput::Shape::Folder;
    // The image is built under a partial path and gets its final name only through Commit, which
    // is reached only after a complete build.
    platform::AtomicOutput output(target, shape);
    const std::string partial = output.PartialPath().string();
    bool ok = false;
    std::string failed;
    if (dontSpan) {
        {
            // The stream lives in its own block so that it is closed before Commit renames the
            // file; some platforms refuse to rename an open one.
            std::unique_ptr<TZelFileStream> file = TZelFileStream::Create_to_write(partial);
            if (!file || !file->Opened()) {
                AddLog(LK_ERROR, "Can't create file \"%s\"", {partial});
                DoBuildProgress(0, BIO_BUILD_END);
                return false;
            }
            // Only the single file may skip runs of zeros; the spanned parts below are written in
            // full.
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
            // The expected size is the files' total plus 500 MiB of headroom. The block closes the
            // parts before they are listed and renamed.
            std::unique_ptr<TFileClusterRWStream> parts = TFileCluster::CreateSpannedWriterStream(
                (output.PartialPath() / base).string(),
                ScannedFilestotalSizeWithGranularity() + 524'288'000);
            if (parts)
                ok = BuildStructuresTo(*parts, false);
            else
                AddLog(LK_ERROR, "Can't create file \"%s\"", {fn});
        }
        if (ok) {
            // The names are collected from the partial folder, so they show how many parts this
            // build really produced.
            const std::vector<std::string> names = WrittenParts(output.PartialPath(), base);
            // Runs only after a complete build, so a failed or aborted one leaves the parts of the
            // earlier image in place.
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
