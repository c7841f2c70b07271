/*
 * Manages the temporary names under which images are written, with the writer's process id at the
 * end to tell a live writer from a dead one. PartialPathFor builds the name and
 * RemoveAbandonedPartials parses it back, so the two must agree on its form. CommitSpannedParts
 * moves finished parts from their folder to the target's.
 */
#include "storage/partial_output.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <unistd.h>
#include <vector>

#include "storage/file_cluster.h"

namespace pelvor {
namespace {

constexpr std::string_view kPartialMarker = ".pelvor-partial-";

std::filesystem::path FolderOf(const std::filesystem::path& target) {
    // A bare file name has an empty parent path, which cannot be listed as a directory.
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

bool ProcessRuns(pid_t pid) {
    // Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but
    // belongs to another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::filesystem::path PartialPathFor(const std::filesystem::path& target) {
    return target.string() + std::string(kPartialMarker) + std::to_string(::getpid());
}

void RemoveAbandonedPartials(const std::filesystem::path& target) {
    const std::string prefix = target.filename().string() + std::string(kPartialMarker);
    std::error_code error;
    // Collected first and removed after the walk, because deleting entries can disturb a running
    // directory iteration.
    std::vector<std::filesystem::path> abandoned;
    for (const auto& entry : std::filesystem::directory_iterator(FolderOf(target), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        pid_t pid = 0;
        const auto [end, failure] =
            std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        // The whole rest of the name must be a number. Zero and negative values are refused
        // because kill would take them for process groups.
        if (failure != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
        if (pid != ::getpid() && !ProcessRuns(pid)) abandoned.push_back(entry.path());
    }
    for (const auto& path : abandoned)
        std::filesystem::remove_all(path, error);
}

bool CommitSpannedParts(const std::filesystem::path& folder, const std::filesystem::path& target,
                        std::string& errorText) {
    const std::string base = target.filename().string();
    std::vector<std::string> names{base};
    for (int k = 0; std::filesystem::exists(folder / SpannedPartName(base, k)); ++k)
        names.push_back(SpannedPartName(base, k));
    std::error_code error;
    // Parts of an earlier, longer image would otherwise be read as part of this one.
    for (int k = static_cast<int>(names.size()) - 1;
         std::filesystem::remove(FolderOf(target) / SpannedPartName(base, k), error); ++k) {
    }
    for (std::size_t i = names.size(); i-- > 0;) {
        // Replaces a file already at that name, but cannot cross file systems, so folder must lie
        // on the target's.
        std::filesystem::rename(folder / names[i], FolderOf(target) / names[i], error);
        if (error) {
            // Parts moved before the failure stay at their final names, and the folder keeps the
            // rest.
            errorText = (folder / names[i]).string();
            return false;
        }
    }
    std::filesystem::remove_all(folder, error);
    return true;
}

} // namespace pelvor
