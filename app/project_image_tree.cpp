// The project as an image tree: the settings a tree is written with, the room they leave for
// the volume label (the project name), and the tree built from the project's files.
#include "app/pelvor_project.h"
#include "foundation/log.h"
#include "foundation/pelvor_settings.h"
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

} // namespace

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
    if (!FProjectName.empty()) {
        SayWhenTheLabelIsCut(FProjectName, VolumeLabelRoom(FProjectName));
        dst->Volume().SetVolumeId(FProjectName);
    }
    NotifyScanProgress(nullptr, Sc_FileScanDone);
    return true;
}

} // namespace pelvor
