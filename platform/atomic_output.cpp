/*
 * Gives a streamed output a partial path built from the target's name and the process id, and
 * moves it into place on commit. The constructor clears stale partials, the writer fills the path,
 * and Commit syncs before it renames. Until a commit succeeds, the destructor removes whatever is
 * at the partial path. Each Commit overload accepts one shape and refuses the other.
 */
#include "platform/atomic_output.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace pelvor::platform {
namespace {

constexpr std::string_view kPartialMarker = ".pelvor-partial-";

std::filesystem::path FolderOf(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

bool ProcessRuns(pid_t pid) {
    // Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but may
    // not be signalled.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool Sync(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// Partials of Target left by processes that no longer run, and this process's own.
void RemovePartials(const std::filesystem::path& target) {
    const std::string prefix = target.filename().string() + std::string(kPartialMarker);
    std::error_code error;
    // Matches are collected first and removed after the loop, so the folder does not change while
    // it is being iterated.
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : std::filesystem::directory_iterator(FolderOf(target), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        pid_t pid = 0;
        const auto [end, failure] =
            std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        // The whole rest of the name must be a positive number: a suffix of 77 passes, 77x does
        // not. Zero or a negative id would make kill address process groups.
        if (failure != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
        if (pid == ::getpid() || !ProcessRuns(pid)) stale.push_back(entry.path());
    }
    for (const auto& path : stale)
        std::filesystem::remove_all(path, error);
}

} // namespace

AtomicOutput::AtomicOutput(std::filesystem::path target, Shape shape)
    : FTarget(std::move(target)), FShape(shape) {
    FPartial = FTarget;
    FPartial += std::string(kPartialMarker) + std::to_string(::getpid());
    // This must run before the folder is created, because partials with this process's own id are
    // removed too.
    RemovePartials(FTarget);
    if (FShape == Shape::Folder) {
        std::error_code error;
        FOpened = std::filesystem::create_directory(FPartial, error);
    }
}

AtomicOutput::~AtomicOutput() {
    if (FCommitted) return;
    std::error_code error;
    std::filesystem::remove_all(FPartial, error);
}

void AtomicOutput::SyncTargetFolder() const {
    Sync(FolderOf(FTarget), O_RDONLY | O_DIRECTORY);
}

bool AtomicOutput::Commit(std::string& failedPath) {
    if (FShape != Shape::File || !Sync(FPartial, O_RDONLY) ||
        ::rename(FPartial.c_str(), FTarget.c_str()) != 0) {
        failedPath = FPartial.string();
        return false;
    }
    FCommitted = true;
    SyncTargetFolder();
    return true;
}

bool AtomicOutput::Commit(const std::vector<std::string>& names, std::string& failedPath) {
    if (FShape != Shape::Folder || !FOpened) {
        failedPath = FPartial.string();
        return false;
    }
    // Every file is synced before the first one moves, so a failed sync leaves nothing under a
    // final name.
    for (const std::string& name : names) {
        if (!Sync(FPartial / name, O_RDONLY)) {
            failedPath = (FPartial / name).string();
            return false;
        }
    }
    // Testing before decrementing keeps the unsigned index from wrapping: three names move as 2,
    // 1, 0, and an empty list moves nothing.
    for (std::size_t i = names.size(); i-- > 0;) {
        const std::filesystem::path to = FolderOf(FTarget) / names[i];
        if (::rename((FPartial / names[i]).c_str(), to.c_str()) != 0) {
            failedPath = (FPartial / names[i]).string();
            return false;
        }
    }
    std::error_code error;
    // Files in the folder that the names did not list are deleted with it.
    std::filesystem::remove_all(FPartial, error);
    FCommitted = true;
    SyncTargetFolder();
    return true;
}

} // namespace pelvor::platform
