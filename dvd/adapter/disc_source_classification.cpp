#include "dvd/adapter/disc_source_classification.h"

#include <memory>
#include <string_view>

#include "dvd/ifo/image_video_ts_folder.h"
#include "foundation/file_search.h"
#include "foundation/long_path_files.h"
#include "foundation/path_names.h"
#include "foundation/text_helpers.h"
#include "storage/image_tree.h"

namespace pelvor {
namespace {

// A picked folder is searched this many folders deep at most, so that picking a home folder
// does not walk the whole disk.
constexpr int kFolderVisitLimit = 100;

std::vector<std::string> SearchFiles(const std::string& folder, std::string_view mask,
                                     bool in_depth) {
    std::vector<std::string> found;
    int visits = 0;
    FindFilesRecursive(found, folder, mask, visits, {}, FolderFilterMode::StartsWith, in_depth,
                       in_depth ? kFolderVisitLimit : 0);
    return found;
}

std::string UpperExtension(const std::string& path) {
    return AsciiUpperCase(FileExtPart(path));
}

bool IsHdIndexExtension(const std::string& path) {
    const std::string ext = UpperExtension(path);
    return ext == ".BDM" || ext == ".BDMV";
}

// What an image holds: a DVD before a Blu-ray; lfkFiles for an image of neither (or one
// that cannot be read).
ELoadedFilesKind ClassifyImage(const std::string& image) {
    TImageTree tree;
    if (!tree.ReadIso(image)) return lfkFiles;
    if (FindImageVideoTsFolder(&tree)) return lfkDvd;
    if (tree.FindAnyFileEntry(u"index.bdm") || tree.FindAnyFileEntry(u"index.bdmv"))
        return lfkHdStructure;
    return lfkFiles;
}

// A backup index is never the disc's, and an index without its movie objects beside it is
// not a playable structure.
bool IsPlayableIndex(const std::string& index) {
    if (AsciiUpperCase(index).find("/BDMV/BACKUP/INDEX.BDM") != std::string::npos) return false;
    const std::string objects =
        UpperExtension(index) == ".BDM" ? "MOVIEOBJ.BDM" : "MovieObject.bdmv";
    return !SearchFiles(FilePathPart(index, false), objects, false).empty();
}

// The first playable Blu-ray index (".bdmv") or, without any, AVCHD index below the folder.
std::string FindPlayableIndex(const std::string& folder) {
    std::vector<std::string> found = SearchFiles(folder, "index.bdmv", true);
    if (found.empty()) found = SearchFiles(folder, "index.bdm", true);
    for (const std::string& index : found)
        if (IsPlayableIndex(index)) return index;
    return {};
}

std::vector<std::string> TitleSetIfos(const std::string& folder, bool in_depth) {
    std::vector<std::string> ifos;
    for (std::string& file : SearchFiles(folder, "VTS_*.IFO", in_depth))
        if (UpperExtension(file) == ".IFO") ifos.push_back(std::move(file));
    return ifos;
}

// The disc's manager file, or its backup where the manager is missing: either stands for the
// disc, whose loading reads the backup of any information file that is not good.
constexpr const char* kVideoManagerNames[] = {"VIDEO_TS.IFO", "VIDEO_TS.BUP"};

ELoadedFilesKind ClassifyFile(const std::string& path) {
    if (IsHdIndexExtension(path)) return lfkHdStructure;
    if (UpperExtension(path) == ".ISO") return ClassifyImage(path);
    const std::string name = AsciiUpperCase(FileNamePart(path));
    for (const char* manager : kVideoManagerNames)
        if (name == manager) return lfkDvd;
    return lfkFiles;
}

ELoadedFilesKind ClassifyFolder(std::string& path) {
    for (const char* manager : kVideoManagerNames) {
        const std::vector<std::string> dvd = SearchFiles(path, manager, true);
        if (!dvd.empty()) {
            path = dvd.front();
            return lfkDvd;
        }
    }
    std::string index = FindPlayableIndex(path);
    if (index.empty()) return lfkNothing;
    path = std::move(index);
    return lfkHdStructure;
}

// Stops at the first file that makes the list a disc: `sources` then holds that disc's files.
void ClassifyFileList(const std::vector<std::string>& files, std::vector<std::string>& sources,
                      ELoadedFilesKind& kind) {
    for (const std::string& file : files) {
        sources.push_back(file);
        ELoadedFilesKind found = lfkFiles;
        if (IsHdIndexExtension(file))
            found = lfkHdStructure;
        else if (UpperExtension(file) == ".ISO")
            found = ClassifyImage(file);
        if (found != lfkFiles) {
            sources = {file};
            kind = found;
            return;
        }
        // Any file of the VIDEO_TS group stands for the title sets beside it.
        if (AsciiUpperCase(FileNameNoExt(file)) == "VIDEO_TS") {
            std::vector<std::string> ifos = TitleSetIfos(FilePathPart(file, false), false);
            if (!ifos.empty()) {
                sources = std::move(ifos);
                kind = lfkDvd;
                return;
            }
        }
    }
    if (!sources.empty()) kind = lfkFiles;
}

// A disc found in a folder replaces the plain files met before it: the pick's source is the
// disc's first file.
void CollectFolderSources(const std::string& folder, std::vector<std::string>& sources,
                          ELoadedFilesKind& kind) {
    std::vector<std::string> ifos = TitleSetIfos(folder, true);
    if (!ifos.empty()) {
        sources = std::move(ifos);
        kind = lfkDvd;
        return;
    }
    std::string index = FindPlayableIndex(folder);
    if (!index.empty()) {
        sources = {std::move(index)};
        kind = lfkHdStructure;
        return;
    }
    if (kind > lfkFiles) return;
    // A playable index was looked for above; the database files left are no disc.
    std::vector<std::string> files = SearchFiles(folder, "*", true);
    std::erase_if(files, IsHdIndexExtension);
    ClassifyFileList(files, sources, kind);
}

} // namespace

ELoadedFilesKind ClassifyPath(std::string& path) {
    if (FileExistsLong(path)) return ClassifyFile(path);
    if (DirectoryExistsLong(path)) return ClassifyFolder(path);
    return lfkNothing;
}

ELoadedFilesKind ClassifyPaths(const std::vector<std::string>& paths,
                               std::vector<std::string>& sources) {
    sources.clear();
    std::vector<std::string> files;
    std::vector<std::string> folders;
    for (const std::string& path : paths) {
        if (FileExistsLong(path))
            files.push_back(path);
        else if (DirectoryExistsLong(path))
            folders.push_back(path);
    }
    ELoadedFilesKind kind = lfkNothing;
    if (!files.empty()) ClassifyFileList(files, sources, kind);
    for (const std::string& folder : folders) {
        if (kind > lfkFiles) break;
        CollectFolderSources(folder, sources, kind);
    }
    return kind;
}

std::string DvdSourceOfList(const std::vector<std::string>& sources) {
    if (sources.empty()) return {};
    const std::string& first = sources.front();
    if (UpperExtension(first) == ".ISO") return first;
    const std::string folder = FilePathPart(first, false);
    const std::vector<std::string> found = SearchFiles(folder, "VIDEO_TS.IFO", false);
    return found.empty() ? IncludeBackslash(folder) + "VIDEO_TS.IFO" : found.front();
}

} // namespace pelvor
