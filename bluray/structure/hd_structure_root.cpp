/*
 * Turns a path into the index file or ISO image that stands for its disc structure.
 * FindHdStructureRoot first tests the path itself, then searches the folder at or around it, and
 * climbs through the parent folders when the caller allows that. The downward and upward searches
 * draw on the same candidate list, which FilterIndexCandidates cleans and ChooseIndexCandidate
 * reduces to one path. The result travels through the two reference parameters, so a helper that
 * finds nothing leaves the path as it was.
 */
#include "bluray/structure/hd_structure_root.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "foundation/file_search.h"
#include "foundation/host_file_lookup.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// Limit for one recursive search, counted anew on each call of FilesBelow, so a walk up through
// several folders gets a fresh allowance at each level.
constexpr int kSearchFolderLimit = 100;

// The error_code overload keeps a missing or unreadable path from throwing; such a path simply
// counts as no folder.
bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The position just past the first "/BDMV" component of `path`, npos when there is none.
std::size_t EndOfFirstBdmv(const std::string& path) {
    const std::string upper = Utf8UpperCase(path);
    for (std::size_t at = upper.find("/BDMV"); at != std::string::npos;
         at = upper.find("/BDMV", at + 1)) {
        // The match must end a path component: "/d/BDMV/x" gives 7, while "/d/BDMV2/x" is passed
        // over and the search goes on behind it.
        const std::size_t end = at + 5;
        if (end == upper.size() || upper[end] == '/') return end;
    }
    return std::string::npos;
}

// The files matching `mask` in `folder` and below, in name order per folder.
std::vector<std::string> FilesBelow(const std::string& folder, std::string_view mask) {
    std::vector<std::string> found;
    int visits = 0;
    FindFilesRecursive(found, folder, mask, visits, "", FolderFilterMode::Contains, true,
                       kSearchFolderLimit);
    return found;
}

std::vector<std::string> IndexCandidatesBelow(const std::string& folder) {
    std::vector<std::string> found = FilesBelow(folder, "Index.*");
    FilterIndexCandidates(found);
    return found;
}

std::vector<std::string> IsoImagesBelow(const std::string& folder) {
    std::vector<std::string> found = FilesBelow(folder, "*.iso");
    FilterIsoFiles(found);
    return found;
}

// An index file wins over an ISO image in the same folder tree. Both arguments change only on
// success, so the caller's fmt survives a fruitless search.
bool SearchBelow(std::string& path, ESourceFileFormat& fmt) {
    const std::string folder = IsFolder(path) ? path : FilePathPart(path, false);
    if (const auto indexes = IndexCandidatesBelow(folder); !indexes.empty()) {
        path = ChooseIndexCandidate(indexes);
        fmt = ESourceFileFormat::sffNormal;
        return true;
    }
    if (const auto images = IsoImagesBelow(folder); !images.empty()) {
        path = images.front();
        fmt = ESourceFileFormat::sffISO;
        return true;
    }
    return false;
}

// The file system's mount point ends the walk up: a folder whose parent lies on another
// device, or the root.
bool IsMountPoint(const std::string& folder) {
    struct stat self {};
    struct stat parent {};
    if (folder.empty() || folder == "/") return true;
    // An unreadable folder does not stop the walk, but an unreadable parent does, because nothing
    // above it could be searched.
    if (stat(folder.c_str(), &self) != 0) return false;
    if (stat((folder + "/..").c_str(), &parent) != 0) return true;
    // Equal inodes on one device mean that ".." leads back to the folder itself, as it does at the
    // top of the tree.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// The folder a disc's files hang from: the one holding BDMV, or for a camera's AVCHD tree the
// one holding PRIVATE/AVCHD (or AVCHD). Candidates always hold a BDMV folder.
std::string DiscRootOf(const std::string& index) {
    const std::size_t end = EndOfFirstBdmv(index);
    if (end == std::string::npos) return index;
    std::string root = index.substr(0, end - 5);
    // The order matters: "/m/PRIVATE/AVCHD/BDMV/index.bdmv" first loses "/AVCHD" and then
    // "/PRIVATE", leaving "/m". The other way round "/PRIVATE" would not yet be at the end.
    for (const std::string_view folder : {"/AVCHD", "/PRIVATE"})
        if (Utf8UpperCase(root).ends_with(folder)) root.erase(root.size() - folder.size());
    return root;
}

bool InFolder(const std::string& path, const std::string& folder) {
    // The slash test keeps "/m/disc10" from counting as inside "/m/disc1". Indexing is in range
    // because an equal path has already been accepted.
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

void SearchUpwards(std::string& path, ESourceFileFormat& fmt) {
    // A path that already runs through a BDMV folder is settled there: its index file is taken or
    // the search ends, with fmt left as the caller set it.
    if (const std::size_t end = EndOfFirstBdmv(path); end != std::string::npos) {
        const std::string folder = path.substr(0, end);
        for (const char* name : {"/index.bdm", "/index.bdmv"})
            if (const std::string found = FindHostPathIgnoringCase(folder + name); !found.empty()) {
                path = found;
                fmt = ESourceFileFormat::sffNormal;
                return;
            }
        return;
    }
    std::string folder = path;
    while (true) {
        const std::size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos) break;
        // This has to be asked before the last component is cut off; afterwards the walk would
        // already have left the file system.
        const bool wasMountPoint = IsFolder(folder) && IsMountPoint(folder);
        folder.erase(slash);
        if (wasMountPoint) break;
        // Parents that do not exist are skipped, so a path to a deleted file can still find the
        // disc around it. An empty folder also lands here, and the next pass then finds no slash
        // and ends the loop.
        if (!IsFolder(folder)) continue;
        // A disc beside the path, rather than around it, is not the path's structure.
        auto indexes = IndexCandidatesBelow(folder);
        std::erase_if(indexes,
                      [&](const std::string& index) { return !InFolder(path, DiscRootOf(index)); });
        if (!indexes.empty()) {
            path = ChooseIndexCandidate(indexes);
            fmt = ESourceFileFormat::sffNormal;
            return;
        }
        if (IsMountPoint(folder)) break;
    }
    fmt = ESourceFileFormat::sffError;
}

} // namespace

void FindHdStructureRoot(std::string& path, ESourceFileFormat& fmt, bool searchUp) {
    // A path inside the backup copy names the main BDMV folder.
    const std::string upper = Utf8UpperCase(path);
    // "/d/BDMV/BACKUP/index.bdmv" becomes "/d/BDMV", which no longer looks like an index file and
    // is therefore searched below.
    if (const std::size_t at = upper.rfind("/BDMV/BACKUP"); at != std::string::npos)
        path.erase(at + 5);
    const std::string extension = Utf8UpperCase(FileExtPart(path));
    const std::string name = Utf8UpperCase(FileNameNoExt(path));
    fmt = ESourceFileFormat::sffUK;
    // The extension decides without a test that the file exists; a folder named like an image goes
    // on to the search.
    if (extension == ".ISO" && !IsFolder(path)) {
        fmt = ESourceFileFormat::sffISO;
        return;
    }
    if (name == "INDEX" && (extension == ".BDM" || extension == ".BDMV") && !IsFolder(path)) {
        fmt = ESourceFileFormat::sffNormal;
        return;
    }
    if (SearchBelow(path, fmt)) return;
    if (searchUp) SearchUpwards(path, fmt);
}

bool FilterIndexCandidates(std::vector<std::string>& paths) {
    // "/BDMV/INDEX." must appear as one piece, so "/d/BDMV/BACKUP/index.bdmv" is dropped while
    // "/d/BACKUP/BDMV/index.bdmv" stays and is left for ChooseIndexCandidate to rank.
    std::erase_if(paths, [](const std::string& path) {
        const std::string upper = Utf8UpperCase(path);
        const std::string extension = Utf8UpperCase(FileExtPart(path));
        return (extension != ".BDMV" && extension != ".BDM") ||
               upper.find("/BDMV/INDEX.") == std::string::npos ||
               upper.find("RECYCLE.BIN") != std::string::npos;
    });
    return !paths.empty();
}

// The choice is made between the first two entries, so the order of the list matters. With
// "/a/BACKUP/BDMV/index.bdmv" before "/b/BDMV/index.bdmv" the second is returned.
std::string ChooseIndexCandidate(const std::vector<std::string>& paths) {
    if (paths.empty()) return {};
    if (paths.size() < 2) return paths.front();
    const std::string first = Utf8UpperCase(paths[0]);
    const std::string second = Utf8UpperCase(paths[1]);
    const std::size_t firstBackup = first.rfind("BACKUP");
    const std::size_t secondBackup = second.rfind("BACKUP");
    if (firstBackup == std::string::npos && secondBackup != std::string::npos) return paths[0];
    if (firstBackup != std::string::npos && secondBackup == std::string::npos) return paths[1];
    // From here both paths contain the word or neither does. With neither, both positions are 0
    // and the tie goes to the first path.
    const std::size_t firstAt = firstBackup == std::string::npos ? 0 : firstBackup;
    const std::size_t secondAt = secondBackup == std::string::npos ? 0 : secondBackup;
    return secondAt < firstAt ? paths[1] : paths[0];
}

bool FilterIsoFiles(std::vector<std::string>& paths) {
    std::erase_if(
        paths, [](const std::string& path) { return Utf8UpperCase(FileExtPart(path)) != ".ISO"; });
    return !paths.empty();
}

} // namespace pelvor
