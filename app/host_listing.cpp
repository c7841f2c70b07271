/*
 * Reads host files and folders through POSIX calls and std::filesystem into listing records, name
 * lists, counts and device and inode chains. ListHostEntry and UnreadableReason find their
 * starting folder through a thread-local pointer to the innermost THostFolderLookups: with a scope
 * alive they look up the last part of the path in a kept folder, otherwise the whole path. Listing
 * a folder, counting and the ancestor chain do not use those kept folders.
 */
#include "app/host_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "storage/image_tree.h"

namespace pelvor {

bool THostListing::IsFolder() const {
    return (Data.Attributes & kFileAttributeDirectory) != 0;
}

namespace {

thread_local THostFolderLookups* activeFolderLookups = nullptr;

// Where the lookups of this thread start from: the path's folder while a scope lives.
int LookupStart(const std::string& path, const char*& name) {
    name = path.c_str();
    return activeFolderLookups ? activeFolderLookups->FolderOf(path, name) : AT_FDCWD;
}

} // namespace

// Scopes nest: the former one is remembered here and put back by the destructor, so they must end
// in reverse order, on the thread that made them.
THostFolderLookups::THostFolderLookups() : FOuter(activeFolderLookups) {
    activeFolderLookups = this;
}

THostFolderLookups::~THostFolderLookups() {
    for (const TKeptFolder& folder : FFolders)
        if (folder.Descriptor >= 0) close(folder.Descriptor);
    activeFolderLookups = FOuter;
}

// Answers from the kept folders and moves a hit to the front, so the last element is the one used
// longest ago. A folder that failed to open is kept too, with -1, and is not tried again while it
// stays in the list.
int THostFolderLookups::DescriptorOf(std::string_view folder) {
    const auto kept =
        std::find_if(FFolders.begin(), FFolders.end(),
                     [folder](const TKeptFolder& held) { return held.Path == folder; });
    if (kept != FFolders.end()) {
        std::rotate(FFolders.begin(), kept, kept + 1);
        return FFolders.front().Descriptor;
    }
    if (FFolders.size() == kKeptFolders) {
        if (FFolders.back().Descriptor >= 0) close(FFolders.back().Descriptor);
        FFolders.pop_back();
    }
    // A path handle needs no right on the folder beyond those the whole path's walk does.
    TKeptFolder opened{std::string(folder), -1};
    opened.Descriptor = open(opened.Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    FFolders.insert(FFolders.begin(), std::move(opened));
    return FFolders.front().Descriptor;
}

int THostFolderLookups::FolderOf(const std::string& path, const char*& name) {
    name = path.c_str();
    const std::size_t slash = path.rfind('/');
    // A path without a folder, or naming a folder by a trailing slash, is looked up whole.
    if (slash == std::string::npos || slash + 1 == path.size()) return AT_FDCWD;
    // "/a/b.txt" has its last slash at 2, which gives the folder "/a" and the name "b.txt". In
    // "/b" the slash is at 0, and the length 1 keeps the root as the folder.
    const int descriptor = DescriptorOf(std::string_view(path.data(), slash == 0 ? 1 : slash));
    // A folder that cannot be opened is left to the whole path, which says why.
    if (descriptor < 0) return AT_FDCWD;
    // The name points into the caller's string, so it holds only while that string is unchanged.
    name = path.c_str() + slash + 1;
    return descriptor;
}

std::string UnreadableReason(const std::string& path, bool isFolder) {
    const char* name = nullptr;
    const int start = LookupStart(path, name);
    // A folder needs the execute right as well: reading alone gives its names but no access to the
    // entries behind them.
    if (faccessat(start, name, isFolder ? R_OK | X_OK : R_OK, 0) == 0) return {};
    return (isFolder ? localise_string("Folder cannot be read")
                     : localise_string("File cannot be read")) +
           ": " + std::strerror(errno);
}

std::optional<THostListing> ListHostEntry(const std::string& path) {
    struct stat st {};
    if (path.empty()) return std::nullopt;
    const char* name = nullptr;
    const int start = LookupStart(path, name);
    if (fstatat(start, name, &st, 0) != 0) return std::nullopt;
    THostListing listing;
    TFindData& fd = listing.Data;
    fd.FileName = FileNamePart(ExcludeBackslash(path));
    if (S_ISDIR(st.st_mode))
        fd.Attributes = kFileAttributeDirectory;
    else if (!S_ISREG(st.st_mode))
        fd.Attributes = kFileAttributeSystem;
    if (!fd.FileName.empty() && fd.FileName.front() == '.') fd.Attributes |= kFileAttributeHidden;
    fd.LastWriteTime = UnixTimeToDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    fd.LastAccessTime = UnixTimeToDateTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    // No creation time is read from the stat record; the last write stands in for it.
    fd.CreationTime = fd.LastWriteTime;
    fd.Size = S_ISREG(st.st_mode) ? st.st_size : 0;
    listing.Device = st.st_dev;
    listing.Inode = st.st_ino;
    listing.Stamp = StampOf(st);
    return listing;
}

std::optional<std::vector<std::string>> ListHostFolder(const std::string& path) {
    DIR* folder = opendir(path.c_str());
    if (!folder) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    // readdir promises no order, so sorting is what makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t CountHostEntriesBelow(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator entry(path, fs::directory_options::skip_permission_denied,
                                           error);
    std::size_t count = 0;
    // An error ends the walk and the count reached so far is answered; a path that cannot be
    // opened gives 0.
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
        ++count;
    return count;
}

std::vector<std::pair<dev_t, ino_t>> HostFolderAndAncestors(const std::string& path) {
    std::vector<std::pair<dev_t, ino_t>> chain;
    std::error_code error;
    // Resolving links first makes each parent_path step a real folder above: "/a/b" gives "/a/b",
    // "/a" and "/". A path that cannot be resolved gives an empty chain.
    std::filesystem::path folder = std::filesystem::canonical(path, error);
    if (error) return chain;
    for (;;) {
        struct stat st {};
        if (stat(folder.c_str(), &st) == 0) chain.emplace_back(st.st_dev, st.st_ino);
        // The root is its own parent, which ends the loop.
        if (!folder.has_parent_path() || folder.parent_path() == folder) break;
        folder = folder.parent_path();
    }
    return chain;
}

} // namespace pelvor
