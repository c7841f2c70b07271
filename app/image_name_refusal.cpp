#include "app/image_name_refusal.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "app/iso_image_infos.h"
#include "app/manager_entries.h"
#include "app/pelvor_project.h"
#include "app/project_modes.h"
#include "storage/source_lines.h"

namespace pelvor {
namespace {

namespace fs = std::filesystem;

// Links resolved, so that two names of one file or folder compare equal.
fs::path ResolvedPath(const std::string& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? fs::path(path).lexically_normal() : resolved;
}

// Whether `image` names `source` itself or a folder it lies in.
bool IsOrHolds(const fs::path& image, const fs::path& source) {
    return std::mismatch(image.begin(), image.end(), source.begin(), source.end()).first ==
           image.end();
}

// A file's identity on its file system: another name of it (a hard link) is the same file,
// which no comparison of paths sees.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return std::pair{status.st_dev, status.st_ino};
}

// The host file a source reads: the image itself for a file of an image.
std::string HostFileOf(const std::string& source) {
    std::string image, inner;
    return SplitIsoSourcePath(source, image, inner) ? image : source;
}

std::vector<std::string> FilesTheProjectReads(const TPelvorProject& project) {
    std::vector<std::string> read;
    const std::uint8_t mode = project.ProjectMode();
    // An image-creating project's own file is the image it writes, not one it reads.
    if (mode == PM_BurnISO || mode == PM_PatchedISO) read = project.ISOImageInfos().ImageFiles();
    std::vector<TManagerFileEntry*> files;
    project.RootDir().GetAllFiles(files, true, Bs_FromPreviousSessions);
    for (const TManagerFileEntry* file : files)
        read.push_back(HostFileOf(file->OriginalPath));
    return read;
}

} // namespace

std::string SourceAnImageWouldReplace(const TPelvorProject& project, const std::string& image) {
    const fs::path target = ResolvedPath(image);
    const std::optional<std::pair<dev_t, ino_t>> identity = FileIdentity(image);
    for (const std::string& source : FilesTheProjectReads(project)) {
        if (source.empty()) continue;
        if (IsOrHolds(target, ResolvedPath(source))) return source;
        if (identity && identity == FileIdentity(source)) return source;
    }
    return {};
}

} // namespace pelvor
