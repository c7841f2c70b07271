#include "app/title_files.h"

#include "app/pelvor_project.h"
#include "bluray/structure/hd_structure.h"
#include "dvd/ifo/ifo.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"

namespace pelvor {
namespace {

// Where a file of a project folder is, or would be: in the folder on disk the project took
// it from, else at its place on the disc.
std::string PlaceOf(const TManagerFolderEntry& folder, const std::string& name) {
    const std::string base = folder.OriginalPath.empty() ? folder.MediaPath() : folder.OriginalPath;
    return IncludeBackslash(base) + name;
}

// The title sets VIDEO_TS.IFO names, each with its information file and, when the set has
// titles, the first of their video files.
std::vector<std::string> MissingDvdTitleFiles(const TManagerFolderEntry& videoTs) {
    const TManagerFileEntry* index = videoTs.FindFile("VIDEO_TS.IFO", true, false);
    if (!index) return {};
    TIfo manager;
    manager.LoadFromFile(index->OriginalPath);
    if (!manager.GoodIFO() || manager.VTS()) return {};
    std::vector<std::string> missing;
    for (unsigned set = 1; set <= manager.VMGNumberOfTitleSets(); ++set) {
        const std::string number = (set < 10 ? "0" : "") + std::to_string(set);
        const std::string ifoName = "VTS_" + number + "_0.IFO";
        const TManagerFileEntry* information = videoTs.FindFile(ifoName, true, false);
        if (!information) {
            missing.push_back(PlaceOf(videoTs, ifoName));
            continue;
        }
        TIfo titleSet;
        titleSet.LoadFromFile(information->OriginalPath);
        if (!titleSet.GoodIFO() || !titleSet.VTS() || titleSet.StartSectorOfTitleVob() == 0)
            continue;
        const std::string videoName = "VTS_" + number + "_1.VOB";
        if (!videoTs.FindFile(videoName, true, false))
            missing.push_back(PlaceOf(videoTs, videoName));
    }
    return missing;
}

// The clips the playlists name whose files the folder on disk lacks.
std::vector<std::string> MissingBlurayTitleFiles(const TManagerFolderEntry& bdmv) {
    const TManagerFileEntry* index = bdmv.FindFile("index.bdmv", true, false);
    if (!index) index = bdmv.FindFile("INDEX.BDM", true, false);
    if (!index || index->OriginalPath.empty()) return {};
    const auto structure = THdStructure::CreateSpecializedStructureHD(index->OriginalPath, nullptr);
    if (!structure) return {};
    // Load mode 2 reads every playlist; clip pass 1 only tests that each clip's files exist.
    structure->Load(2, 1);
    return structure->MissingFilesList;
}

} // namespace

std::vector<std::string> MissingTitleFiles(const TPelvorProject& project) {
    const TManagerFolderEntry& root = project.RootDir();
    if (project.ProjectMode() == PM_DVDVideo) {
        if (const TManagerFolderEntry* videoTs = root.FindFolder("VIDEO_TS", true, false))
            return MissingDvdTitleFiles(*videoTs);
    } else if (project.ProjectMode() == PM_BluRay) {
        if (const TManagerFolderEntry* bdmv = root.FindFolder("BDMV", true, false))
            return MissingBlurayTitleFiles(*bdmv);
    }
    return {};
}

std::string MissingTitleFileLine(const std::string& path) {
    return SafeFormat("%s (%s)", path, localise_string("Missing: the disc's index names it"));
}

} // namespace pelvor
