/*
 * Carries the read-only mark of folders through the saved project as text lines. Saving walks the
 * tree and writes a line for the topmost marked folder of a branch, without descending further;
 * loading looks the named folder up again and sets its BS_ReadOnly bit. The tree must therefore be
 * filled before the lines are taken.
 */
#include "app/read_only_folders.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/list_line.h"
#include "app/manager_entries.h"

namespace pelvor {
namespace {

constexpr std::string_view kReadOnlyFolderKey = ";readonlyfolder=";

void CollectReadOnlyFolders(const TManagerFolderEntry& folder, std::vector<std::string>& lines) {
    for (std::int32_t i = 0; i < folder.FolderCount(false); ++i) {
        const TManagerFolderEntry& sub = folder.GetFolders(i);
        // Everything below a read-only folder is read-only with it.
        if (sub.State & BS_ReadOnly)
            lines.push_back(std::string(kReadOnlyFolderKey) + sub.MediaPath());
        else
            CollectReadOnlyFolders(sub, lines);
    }
}

// The folder at a "\"-framed target path below `root`; none for the root itself.
TManagerFolderEntry* FolderAt(TManagerFolderEntry& root, const std::string& path) {
    TManagerFolderEntry* folder = &root;
    std::size_t start = 0;
    // The framing delimiters give empty parts, which are skipped: "\A\B\" looks up "A", then "B".
    // The walk ends at the first name not found.
    while (folder && start < path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) folder = folder->FindFolder(path.substr(start, end - start), true, false);
        start = end + 1;
    }
    // An empty path or a lone "\" stays at the root, which must not be marked.
    return folder == &root ? nullptr : folder;
}

} // namespace

std::vector<std::string> ReadOnlyFolderLines(const TManagerFolderEntry& root) {
    std::vector<std::string> lines;
    CollectReadOnlyFolders(root, lines);
    return lines;
}

void TakeReadOnlyFolders(const std::vector<std::string>& lines, TManagerFolderEntry& root) {
    for (const std::string& line : lines)
        if (const std::optional<std::string> path = SettingLineValue(line, kReadOnlyFolderKey))
            if (TManagerFolderEntry* folder = FolderAt(root, *path)) folder->State |= BS_ReadOnly;
}

} // namespace pelvor
