// The project as an image tree: the settings a tree is written with, the room they leave for
// the volume label (the project name), and the one tree built from the project's entries,
// which the burn writes and the capacity display measures.
#include <filesystem>

#include "app/host_listing.h"
#include "app/image_plan.h"
#include "app/pelvor_project.h"
#include "foundation/date_time_utc.h"
#include "foundation/log.h"
#include "foundation/pelvor_settings.h"
#include "foundation/unicode_text.h"
#include "storage/image_sector.h"
#include "storage/volume_label_room.h"

namespace pelvor {
namespace {

// A name from a list file or an imported folder was never checked against the label's room.
void SayWhenTheLabelIsCut(const std::string& name, std::size_t room) {
    if (VolumeLabelLength(name) <= room) return;
    AddLogFmt(LK_WARNING,
              "The disc name \"%s\" is longer than %d characters: the disc keeps its start", name,
              static_cast<int>(room));
}

// Bytes in whole sectors.
std::int64_t WholeSectors(std::int64_t bytes) {
    return (bytes + kImageSectorSize - 1) / kImageSectorSize * kImageSectorSize;
}

// The project's folders and files below `from`, by the names and sizes the disc gets.
void PlanFolder(const TManagerFolderEntry& from, std::int32_t index, bool mp3,
                std::vector<TImagePlanEntry>& into) {
    for (std::int32_t i = 0; i < from.FileCount(false); ++i) {
        const TManagerFileEntry& file = from.GetFiles(i);
        into.push_back({.Parent = index,
                        .Name = file.TargetName(),
                        .Source = file.OriginalPath,
                        .Size = mp3 ? file.MP3ConvertedSize() : file.Size,
                        .State = file.State});
    }
    for (std::int32_t i = 0; i < from.FolderCount(false); ++i) {
        const TManagerFolderEntry& folder = from.GetFolders(i);
        TImagePlanEntry planned;
        planned.Parent = index;
        planned.IsFolder = true;
        planned.Name = folder.TargetName();
        planned.State = folder.State;
        planned.CreationTime = LocalToUtc(folder.CreationTime);
        planned.ModificationTime = LocalToUtc(folder.ModificationTime);
        into.push_back(std::move(planned));
        PlanFolder(folder, static_cast<std::int32_t>(into.size() - 1), mp3, into);
    }
}

// The files of earlier sessions lie on the disc already: the new session only lists them.
void AddEarlierSessionFile(const TImagePlanEntry& file, TDirEntry& into) {
    const auto sectors = static_cast<std::uint32_t>(WholeSectors(file.Size) / kImageSectorSize);
    into.AddFile(file.Source, 0, TOn_Media_File_Time{}, Utf8ToUtf16(file.Name),
                 Tfile_fragments{{0, sectors, file.Size}}, file.Size);
}

// A file of the host at its planned size, dated as its source is now (as the burn engine
// dates the files of a job) when asked. A source that changed size since it was measured
// stops the image's build, which says so, rather than burning what was not measured.
void AddHostFile(const TImagePlanEntry& file, bool datedAsItIsNow, TDirEntry& into) {
    const std::optional<THostListing> listing =
        datedAsItIsNow ? ListHostEntry(file.Source) : std::nullopt;
    TFindData data = listing ? listing->Data : TFindData{};
    data.FileName = file.Name;
    data.Size = file.Size;
    into.AddFile(file.Source, data, Utf8ToUtf16(file.Name));
}

TFindData PlannedFolderData(const TImagePlanEntry& folder) {
    TFindData data;
    data.Attributes = kFileAttributeDirectory;
    data.FileName = folder.Name;
    data.CreationTime = folder.CreationTime;
    data.LastWriteTime = data.LastAccessTime = folder.ModificationTime;
    return data;
}

void ApplyImageTreeOptions(const TImageTreeOptions& o, TImageTree& tree) {
    const std::uint8_t mode = o.Mode;
    tree.IsoLevel1 = false;
    tree.CacheStrategy = o.CacheAll || mode == PM_CreateISO ? cache_all : cache_cond;
    tree.CacheNetworkFiles = o.CacheAll || o.CacheNetwork;
    tree.CacheRemovableMediaFiles = o.CacheAll || o.CacheRemovable;
    tree.CacheSmallFiles = o.CacheAll || o.CacheSmall;
    tree.CacheFileBelowSize = o.CacheBelowSize;

    tree.DestinationRoot.clear();
    tree.CopyPsVolumeDescription = true;
    tree.IncludeHidden = o.IncludeHidden;
    tree.IncludeSystem = o.IncludeSystem;
    tree.IncludeIsoFileVersion = o.IncludeIsoFileVersion;

    const bool hugeFile = tree.rootdir().HasHugeFile();
    // A patched image keeps the UDF file system of its original: a video disc needs it.
    // The image project is still a burn-ISO one when its copy is written from "Burn!".
    const bool imageProject = mode == PM_BurnISO || mode == PM_PatchedISO;
    const bool keepsUdf = imageProject && o.OriginalUdf != UDF_NONE;
    tree.IncludeIso = mode == PM_DVDVideo || o.IncludeIsoFs;
    tree.IncludeJoliet = mode != PM_DVDVideo && mode != PM_BluRay && o.IncludeJolietFs;
    tree.IncludeUdf = hugeFile || mode == PM_DVDVideo || mode == PM_BluRay ||
                      (mode == PM_Data && o.IncludeUdfFs) || keepsUdf;
    if (tree.IncludeUdf) {
        const bool udf250 = mode == PM_BluRay || hugeFile || (keepsUdf && o.OriginalUdf >= UDF_250);
        tree.UDF_Rev = udf250 ? UDF_250 : UDF_102;
        tree.IncludeCGMSInUDF = true;
        // Copy management means something only to a DVD-Video player: in any other image the
        // six zero bytes are system use that Rock Ridge readers take for a broken entry.
        tree.IncludeCGMSInISO = tree.IncludeIso && mode == PM_DVDVideo;
        tree.DupeFilePolicy = o.DuplicatePolicy;
    }
}

// The plan's folders, its files through AddFile, then the settings, which look at the files.
template <typename AddFileFn>
void FillImageTree(const TImagePlan& plan, TImageTree& tree, AddFileFn addFile) {
    std::vector<TDirEntry*> folders(plan.Entries.size(), nullptr);
    for (std::size_t i = 0; i < plan.Entries.size(); ++i) {
        const TImagePlanEntry& entry = plan.Entries[i];
        TDirEntry& into = entry.Parent < 0 ? tree.rootdir() : *folders[entry.Parent];
        if (entry.IsFolder)
            folders[i] = &into.AddDir(PlannedFolderData(entry));
        else
            addFile(entry, into);
    }
    ApplyImageTreeOptions(plan.Options, tree);
    if (!plan.VolumeId.empty()) tree.Volume().SetVolumeId(plan.VolumeId);
}

} // namespace

TImageTreeOptions TPelvorProject::ImageTreeOptions() const {
    const TPelvorSettings& s = FSettings;
    return {.Mode = FProjectMode,
            .IncludeIsoFs = s.Be_IncludeIsoFs,
            .IncludeJolietFs = s.Be_IncludeJolietFs,
            .IncludeUdfFs = s.Be_IncludeUdfFs,
            .IncludeIsoFileVersion = s.Be_IncludeIsoFsFileVersion,
            .IncludeHidden = s.Be_IncludeHiddenFiles,
            .IncludeSystem = s.Be_IncludeSystemFiles,
            .CacheAll = s.Be_CacheAllFiles,
            .CacheNetwork = s.Be_CacheNetworkFiles,
            .CacheRemovable = s.Be_CacheRemovableMediaFiles,
            .CacheSmall = s.Be_CacheSmallFiles,
            .CacheBelowSize = s.Be_SmallBelowSize,
            .OriginalUdf = FISOImageInfos->OriginalISOVolumeParams().Udf.Revision,
            .DuplicatePolicy = FMultisessionInfos.FileUpdatePolicy};
}

TImagePlan TPelvorProject::ImagePlan() const {
    TImagePlan plan{ImageTreeOptions(), FProjectName, FIncludeKRU, {}};
    PlanFolder(*FRootDir, -1, FProjectMode == PM_MP3, plan.Entries);
    return plan;
}

std::unique_ptr<TImageTree> TPelvorProject::ImageTreeOf(const TImagePlan& plan,
                                                        TSourceDates dates) const {
    auto tree = std::make_unique<TImageTree>();
    const std::uint8_t mode = plan.Options.Mode;
    if (mode == PM_BurnISO || mode == PM_PatchedISO) {
        const TVolumeParameters& original = FISOImageInfos->OriginalISOVolumeParams();
        TVolumeParameters& volume = tree->Volume();
        volume.Iso.CopyVolumeDescription(original.Iso);
        volume.Joliet.CopyVolumeDescription(original.Joliet);
        volume.Udf.CopyVolumeDescription(original.Udf);
        volume.Fill_Missing_Parameters();
    }
    FillImageTree(plan, *tree, [&](const TImagePlanEntry& entry, TDirEntry& into) {
        if (entry.State & Bs_FromPreviousSessions) {
            AddEarlierSessionFile(entry, into);
        } else if (const TFileEntry* inImage = FindImageFile(entry.Source)) {
            // A file of an image is read from the image, under the image's own ISO name.
            TFileEntry& copy = into.AddFile(*inImage, Utf8ToUtf16(entry.Name));
            if (!tree->DoImportFile(copy)) into.RemoveFile(copy);
        } else {
            AddHostFile(entry, dates == TSourceDates::AsTheyAreNow, into);
        }
    });
    return tree;
}

std::unique_ptr<TImageTree> HostImageTreeOf(const TImagePlan& plan) {
    auto tree = std::make_unique<TImageTree>();
    FillImageTree(plan, *tree, [](const TImagePlanEntry& entry, TDirEntry& into) {
        AddHostFile(entry, false, into);
    });
    return tree;
}

std::int64_t TPelvorProject::DiscBytesNeeded() const {
    // An image burned as it is takes its own sectors, as the image is on disk now: a sheet's
    // data file in the sheet's sector size. One that cannot be measured is the burn's to
    // name; meanwhile it is judged as it was read.
    if (FISOImageInfos->BurnedAsItIs()) {
        const TISOImageInfos& image = *FISOImageInfos;
        const bool sheet = !image.CueSheetDataFile.empty();
        std::error_code error;
        const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(
            sheet ? image.CueSheetDataFile : image.OriginalFile(), error));
        const std::int64_t sectorSize = sheet ? WriteSectorSize() : kImageSectorSize;
        if (!error) return (bytes + sectorSize - 1) / sectorSize * kImageSectorSize;
        if (sheet && !image.CueSheetSlices.empty())
            return std::int64_t{image.CueSheetSlices.back()} * kImageSectorSize;
    }
    // A layout of many thousand files is far slower than a walk of the project: it is kept,
    // failed or not, for as long as what it was made from is the same, compared in full.
    TImagePlan plan = ImagePlan();
    if (FMeasured && FMeasured->Plan == plan) return FMeasured->Bytes;
    ++FLayoutsMade;
    const std::int64_t sectors = ImageTreeOf(plan, TSourceDates::Unread)->LaidOutImageSectors();
    // A tree the writer cannot lay out (the log says why) cannot be burned either.
    std::int64_t needed = -1;
    if (sectors >= 0) {
        needed = ImportedFileSize() + sectors * kImageSectorSize;
        if (plan.WithMediaPlayer) needed += WholeSectors(kMediaPlayerPluginBytes);
    }
    FMeasured = TMeasuredLayout{std::move(plan), needed};
    return needed;
}

void TPelvorProject::InitImagetree(TImageTree& tree) const {
    ApplyImageTreeOptions(ImageTreeOptions(), tree);
}

std::size_t TPelvorProject::VolumeLabelRoom(const std::string& name) const {
    TImageTree tree;
    InitImagetree(tree);
    return pelvor::VolumeLabelRoom({tree.IncludeIso, tree.IncludeJoliet, tree.IncludeUdf}, name);
}

bool TPelvorProject::PutFsToImageTree(std::unique_ptr<TImageTree>& dst) {
    std::vector<TManagerFileEntry*> files;
    FRootDir->GetAllFiles(files, true);
    // Nothing to write: no scan is started (a start must always meet its end).
    if (files.empty()) return false;
    NotifyScanProgress(nullptr, Sc_FileScanStart);
    {
        const TScanShare::TList walked(FScanShare, files.size());
        for (TManagerFileEntry* file : files) {
            FScanShare.Step();
            NotifyScanProgress(file, Sc_FileScanProgress);
        }
    }
    if (!FProjectName.empty()) SayWhenTheLabelIsCut(FProjectName, VolumeLabelRoom(FProjectName));
    dst = ImageTreeOf(ImagePlan(), TSourceDates::AsTheyAreNow);
    NotifyScanProgress(nullptr, Sc_FileScanDone);
    return true;
}

} // namespace pelvor
