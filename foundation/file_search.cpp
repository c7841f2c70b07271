/*
 * Walks a folder tree depth first and collects the files whose names match a mask. Each visit
 * reads one folder completely, sorts its names, appends the matching files if the folder passes
 * the filter, and then descends. The visit counter is passed by reference through the recursion,
 * so the limit bounds the whole search and not each branch.
 */
#include "foundation/file_search.h"

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>

#include "foundation/path_names.h"

namespace pelvor {
namespace {

std::string HostPath(std::string_view path) {
    std::string host(path);
    std::replace(host.begin(), host.end(), '\\', '/');
    return host;
}

bool FolderPassesFilter(const std::string& folder, const std::string& filter,
                        FolderFilterMode mode) {
    if (filter.empty()) return true;
    switch (mode) {
    case FolderFilterMode::StartsWith:
        return folder.starts_with(filter);
    case FolderFilterMode::EndsWith:
        return folder.ends_with(filter);
    case FolderFilterMode::Contains:
        break;
    }
    return folder.find(filter) != std::string::npos;
}

// A search mask knows only "*" and "?"; brackets and backslashes are plain characters.
std::string FnmatchPattern(std::string_view mask) {
    // Left to fnmatch, "*.*" would demand a dot and miss a name such as "README".
    if (mask == "*.*") return "*";
    std::string pattern;
    // A "[" would open a bracket expression, so it becomes a set holding only itself: "a[1]*"
    // turns into "a[[]1]*".
    for (char c : mask)
        pattern += c == '[' ? std::string("[[]") : std::string(1, c);
    return pattern;
}

bool MatchesMask(const std::string& pattern, const std::string& name) {
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

struct FolderEntries {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

FolderEntries ReadFolder(const std::string& folder, const std::string& pattern) {
    FolderEntries entries;
    std::error_code error;
    // A folder that cannot be opened gives an end iterator, so it counts as empty and the search
    // goes on.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        // is_directory follows links, so links to folders are dropped first; one could lead back
        // up the tree. A link to a file goes on and is matched by name.
        if (entry.is_symlink(ignored) && entry.is_directory(ignored)) continue;
        if (!entry.is_directory(ignored)) {
            if (MatchesMask(pattern, name)) entries.files.push_back(name);
        } else if (!name.starts_with('.')) {
            entries.folders.push_back(name);
        }
    }
    std::sort(entries.files.begin(), entries.files.end());
    std::sort(entries.folders.begin(), entries.folders.end());
    return entries;
}

} // namespace

void FindFilesRecursive(std::vector<std::string>& list, std::string_view folder,
                        std::string_view mask, int& visit_counter, std::string_view folder_filter,
                        FolderFilterMode filter_mode, bool recurse, int limit) {
    ++visit_counter;
    // The counter is raised before this test, so the visit that reaches the limit reads nothing:
    // starting at 0 with limit 3, two folders are read.
    if (limit >= 1 && visit_counter >= limit) return;
    const std::string here = IncludeBackslash(HostPath(folder));
    const FolderEntries entries = ReadFolder(here, FnmatchPattern(mask));
    // The filter governs only the listing. Sub-folders are searched even when this folder fails
    // it, as a match may lie deeper.
    if (FolderPassesFilter(here, HostPath(folder_filter), filter_mode))
        for (const std::string& name : entries.files)
            list.push_back(here + name);
    if (!recurse) return;
    for (const std::string& name : entries.folders) {
        if (limit >= 1 && visit_counter >= limit) break;
        FindFilesRecursive(list, here + name, mask, visit_counter, folder_filter, filter_mode,
                           recurse, limit);
    }
}

} // namespace pelvor
