#include "app/title_files.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "app/pelvor_project.h"
#include "bluray/structure/hd_structure.h"
#include "dvd/ifo/ifo.h"
#include "dvd/ifo/information_file_reading.h"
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

// The project's VIDEO_TS folder as the DVD layer reads a folder: each name is the file the
// project took for it, wherever it lies on disk.
class TProjectVideoTsFolder : public IVideoTsFolder {
public:
    explicit TProjectVideoTsFolder(const TManagerFolderEntry& videoTs) : FVideoTs(videoTs) {}

    std::optional<std::uint64_t> FileSize(std::string_view name) const override {
        const std::filesystem::path path = PathOf(name);
        return path.empty() ? std::nullopt : HostFile(path).FileSize(path.filename().string());
    }
    std::size_t ReadAt(std::string_view name, std::uint64_t offset,
                       std::span<std::uint8_t> dest) const override {
        const std::filesystem::path path = PathOf(name);
        return path.empty() ? 0 : HostFile(path).ReadAt(path.filename().string(), offset, dest);
    }

private:
    std::filesystem::path PathOf(std::string_view name) const {
        const TManagerFileEntry* file = FVideoTs.FindFile(std::string(name), true, false);
        return file ? std::filesystem::path(file->OriginalPath) : std::filesystem::path();
    }
    static THostVideoTsFolder HostFile(const std::filesystem::path& path) {
        return THostVideoTsFolder(path.parent_path());
    }

    const TManagerFolderEntry& FVideoTs;
};

std::string TitleSetName(int set, const char* suffix) {
    return Format("VTS_%.2d_%s", set, suffix);
}

// The title sets the manager (VIDEO_TS.IFO, else its backup) names, each with its information
// file (else its backup) and, when the set has titles, the first of their video files.
std::vector<std::string> MissingDvdTitleFiles(const TManagerFolderEntry& videoTs) {
    const auto folder = std::make_shared<TProjectVideoTsFolder>(videoTs);
    TIfo manager;
    if (ReadInformationFile(manager, folder, "VIDEO_TS.IFO").empty()) return {};
    std::vector<std::string> missing;
    // The reader takes no manager naming more title sets than a disc holds.
    for (int set = 1; set <= manager.VMGNumberOfTitleSets(); ++set) {
        const std::string ifoName = TitleSetName(set, "0.IFO");
        TIfo titleSet;
        if (!videoTs.FindFile(ifoName, true, false) &&
            !videoTs.FindFile(BackupFileName(ifoName), true, false)) {
            missing.push_back(PlaceOf(videoTs, ifoName));
            continue;
        }
        if (ReadInformationFile(titleSet, folder, ifoName).empty() ||
            titleSet.StartSectorOfTitleVob() == 0)
            continue;
        const std::string videoName = TitleSetName(set, "1.VOB");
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
