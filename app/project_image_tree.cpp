// The project as an image tree: the settings a tree is written with, the room they leave for
// the volume label (the project name), and the tree built from the project's files.
#include "app/pelvor_project.h"

#include <filesystem>
#include <functional>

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

// The project's folders and files in `into`, by the names and sizes the disc gets; the files
// of earlier sessions lie on the disc already, so the new session only lists them.
void PlanFolder(const TManagerFolderEntry& from, TDirEntry& into, bool mp3) {
    for (std::int32_t i = 0; i < from.FileCount(false); ++i) {
        const TManagerFileEntry& file = from.GetFiles(i);
        const std::int64_t size = mp3 ? file.MP3ConvertedSize() : file.Size;
        if (file.State & Bs_FromPreviousSessions) {
            const auto sectors = static_cast<std::uint32_t>(WholeSectors(size) / kImageSectorSize);
            TOn_Media_File_Time time;
            into.AddFile(file.OriginalPath, 0, time, Utf8ToUtf16(file.TargetName()),
                         Tfile_fragments{{0, sectors, size}}, size);
            continue;
        }
        TFindData data;
        data.FileName = file.TargetName();
        data.Size = size;
        into.AddFile(file.OriginalPath, data);
    }
    for (std::int32_t i = 0; i < from.FolderCount(false); ++i) {
        const TManagerFolderEntry& folder = from.GetFolders(i);
        TFindData data;
        data.FileName = folder.TargetName();
        PlanFolder(folder, into.AddDir(data), mp3);
    }
}

// The list lines name files only: a folder holding none is put in the tree on its own, as
// PlanFolder does, or the image written would lose it. Its deepest empty folders make it.
void AddEmptyFolders(const TManagerFolderEntry& from, TImageTree& into) {
    if (from.FileCount(false) == 0 && from.FolderCount(false) == 0) {
        into.ForceMediaPath(from.MediaPath(), true);
        return;
    }
    for (std::int32_t i = 0; i < from.FolderCount(false); ++i)
        AddEmptyFolders(from.GetFolders(i), into);
}

void Mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Every entry's place, name, size and state, as PlanFolder takes them.
void MixFolder(const TManagerFolderEntry& folder, bool mp3, std::size_t& seed) {
    const std::hash<std::string> text;
    Mix(seed, static_cast<std::size_t>(folder.FileCount(false)));
    for (std::int32_t i = 0; i < folder.FileCount(false); ++i) {
        const TManagerFileEntry& file = folder.GetFiles(i);
        Mix(seed, text(file.TargetName()));
        Mix(seed, static_cast<std::size_t>(mp3 ? file.MP3ConvertedSize() : file.Size));
        Mix(seed, file.State);
    }
    Mix(seed, static_cast<std::size_t>(folder.FolderCount(false)));
    for (std::int32_t i = 0; i < folder.FolderCount(false); ++i) {
        Mix(seed, text(folder.GetFolders(i).TargetName()));
        MixFolder(folder.GetFolders(i), mp3, seed);
    }
}

} // namespace

// What an image of the project is laid out from, as one number: the mode, every setting
// InitImagetree reads that changes the layout, the original image's UDF revision and the
// entries. Far cheaper than a layout, which a project of many thousand files would otherwise
// go through at every look of the capacity display.
std::size_t TPelvorProject::ImageFingerprint() const {
    const TPelvorSettings& s = FSettings;
    std::size_t seed = FProjectMode;
    for (const bool flag :
         {FIncludeKRU, s.Be_IncludeIsoFs, s.Be_IncludeJolietFs, s.Be_IncludeUdfFs,
          s.Be_IncludeIsoFsFileVersion, s.Be_IncludeHiddenFiles, s.Be_IncludeSystemFiles})
        Mix(seed, flag);
    Mix(seed, static_cast<std::size_t>(FMultisessionInfos.FileUpdatePolicy));
    Mix(seed, static_cast<std::size_t>(FISOImageInfos->OriginalISOVolumeParams().Udf.Revision));
    MixFolder(*FRootDir, FProjectMode == PM_MP3, seed);
    return seed;
}

std::int64_t TPelvorProject::DiscBytesNeeded() const {
    // An image burned as it is takes its own sectors, as the image is now: a sheet's data file
    // in the sheet's sector size. One that cannot be measured is the burn's to name; meanwhile
    // it is judged as it was read.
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
    const std::size_t fingerprint = ImageFingerprint();
    if (FNeeded >= 0 && fingerprint == FNeededFor) return FNeeded;
    TImageTree tree;
    PlanFolder(*FRootDir, tree.rootdir(), FProjectMode == PM_MP3);
    InitImagetree(tree);
    std::int64_t needed = ImportedFileSize();
    if (FIncludeKRU) needed += WholeSectors(kMediaPlayerPluginBytes);
    // A tree the writer cannot lay out (the log says why) cannot be burned either.
    const std::int64_t sectors = tree.LaidOutImageSectors();
    if (sectors < 0) return -1;
    FNeededFor = fingerprint;
    FNeeded = needed + sectors * kImageSectorSize;
    return FNeeded;
}

void TPelvorProject::InitImagetree(TImageTree& tree) const {
    const TPelvorSettings& s = FSettings;
    const std::uint8_t mode = FProjectMode;
    tree.IsoLevel1 = false;
    tree.CacheStrategy = s.Be_CacheAllFiles || mode == PM_CreateISO ? cache_all : cache_cond;
    tree.CacheNetworkFiles = s.Be_CacheAllFiles || s.Be_CacheNetworkFiles;
    tree.CacheRemovableMediaFiles = s.Be_CacheAllFiles || s.Be_CacheRemovableMediaFiles;
    tree.CacheSmallFiles = s.Be_CacheAllFiles || s.Be_CacheSmallFiles;
    tree.CacheFileBelowSize = s.Be_SmallBelowSize;

    tree.DestinationRoot.clear();
    tree.CopyPsVolumeDescription = true;
    tree.IncludeHidden = s.Be_IncludeHiddenFiles;
    tree.IncludeSystem = s.Be_IncludeSystemFiles;
    tree.IncludeIsoFileVersion = s.Be_IncludeIsoFsFileVersion;

    const bool hugeFile = tree.rootdir().HasHugeFile();
    // A patched image keeps the UDF file system of its original: a video disc needs it.
    // The image project is still a burn-ISO one when its copy is written from "Burn!".
    const TUdfParameters& originalUdf = FISOImageInfos->OriginalISOVolumeParams().Udf;
    const bool imageProject = mode == PM_BurnISO || mode == PM_PatchedISO;
    const bool keepsUdf = imageProject && originalUdf.Revision != UDF_NONE;
    tree.IncludeIso = mode == PM_DVDVideo || s.Be_IncludeIsoFs;
    tree.IncludeJoliet = mode != PM_DVDVideo && mode != PM_BluRay && s.Be_IncludeJolietFs;
    tree.IncludeUdf = hugeFile || mode == PM_DVDVideo || mode == PM_BluRay ||
                      (mode == PM_Data && s.Be_IncludeUdfFs) || keepsUdf;
    if (tree.IncludeUdf) {
        const bool udf250 =
            mode == PM_BluRay || hugeFile || (keepsUdf && originalUdf.Revision >= UDF_250);
        tree.UDF_Rev = udf250 ? UDF_250 : UDF_102;
        tree.IncludeCGMSInUDF = true;
        // Copy management means something only to a DVD-Video player: in any other image the
        // six zero bytes are system use that Rock Ridge readers take for a broken entry.
        tree.IncludeCGMSInISO = tree.IncludeIso && mode == PM_DVDVideo;
        tree.DupeFilePolicy = FMultisessionInfos.FileUpdatePolicy;
    }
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
    std::vector<std::string> lines;
    {
        const TScanShare::TList walked(FScanShare, files.size());
        for (const TManagerFileEntry* file : files) {
            lines.push_back(file->GetListLine(false));
            FScanShare.Step();
            NotifyScanProgress(const_cast<TManagerFileEntry*>(file), Sc_FileScanProgress);
        }
    }

    dst = std::make_unique<TImageTree>();
    if (FProjectMode == PM_BurnISO || FProjectMode == PM_PatchedISO) {
        const TVolumeParameters& original = FISOImageInfos->OriginalISOVolumeParams();
        TVolumeParameters& volume = dst->Volume();
        volume.Iso.CopyVolumeDescription(original.Iso);
        volume.Joliet.CopyVolumeDescription(original.Joliet);
        volume.Udf.CopyVolumeDescription(original.Udf);
        volume.Fill_Missing_Parameters();
    }
    dst->SourceRoot = dst->DestinationRoot = FRootDir->OriginalPath;
    const bool pathNames = FProjectMode != PM_Data && FSettings.Be_AlwaysUsePathName;
    dst->ScanList(lines, false, pathNames, false);
    AddEmptyFolders(*FRootDir, *dst);
    if (!FProjectName.empty()) {
        SayWhenTheLabelIsCut(FProjectName, VolumeLabelRoom(FProjectName));
        dst->Volume().SetVolumeId(FProjectName);
    }
    NotifyScanProgress(nullptr, Sc_FileScanDone);
    return true;
}

} // namespace pelvor
