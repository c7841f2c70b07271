/*
 * Resolves a path against the real folder contents, first as written and then component by
 * component from the root, each step searching the folder found by the one before. A component
 * without a match ends the search with an empty result.
 */
#include "foundation/host_file_lookup.h"

#include <filesystem>
#include <system_error>

#include "foundation/unicode_text.h"

namespace pelvor {

namespace {

namespace fs = std::filesystem;

// The entry of `folder` named `name` in any letter case, or an empty path.
fs::path FindEntryIgnoringCase(const fs::path& folder, const std::string& name) {
    std::error_code error;
    if (fs::exists(folder / name, error)) return folder / name;
    std::string best;
    // For a relative path the first folder is empty, so the current folder is listed instead; the
    // result is still joined to the empty path and stays relative.
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string candidate = entries->path().filename().string();
        // Directory order is unspecified, so the smallest name is kept: of "A.vob" and "a.vob" the
        // first wins.
        if (CompareIgnoringCase(candidate, name) == 0 && (best.empty() || candidate < best))
            best = candidate;
    }
    return best.empty() ? fs::path() : folder / best;
}

} // namespace

std::string FindHostPathIgnoringCase(std::string_view path) {
    if (path.empty()) return {};
    std::error_code error;
    const fs::path exact{std::string(path)};
    if (fs::exists(exact, error)) return exact.string();

    fs::path found = exact.root_path();
    for (const fs::path& component : exact.relative_path()) {
        const std::string name = component.string();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // Kept as written and not looked up, so the host resolves it.
            found /= name;
            continue;
        }
        found = FindEntryIgnoringCase(found, name);
        if (found.empty()) return {};
    }
    return found.string();
}

} // namespace pelvor
