/*
 * Answers disk-space and file-size queries with zero in place of an error, and keeps one
 * mutex-guarded lister that ListCdDrives copies and calls.
 */
#include "foundation/drive_helpers.h"

#include <filesystem>
#include <mutex>

#include "platform/disk_space.h"

namespace pelvor {
namespace {

// ListCdDrives runs on the device-change thread while the application may be registering.
struct CdDriveLister {
    std::mutex mutex;
    std::function<std::string()> lister;
};

CdDriveLister& Lister() {
    static CdDriveLister instance;
    return instance;
}

} // namespace

std::uint64_t GetDiskFree(const std::string& path) {
    return platform::FreeDiskBytes(path.empty() ? "." : path).value_or(0);
}

std::uint64_t GetFileSize64(const std::string& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return 0;
    // The file can vanish after the check above; the error code then turns into 0 instead of an
    // exception.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

std::string ListFixedDrives() {
    return {};
}

std::string ListCdDrives() {
    std::function<std::string()> lister;
    {
        // The lock covers only the copy, so a slow lister does not block registration.
        std::lock_guard lock(Lister().mutex);
        lister = Lister().lister;
    }
    return lister ? lister() : std::string();
}

void SetCdDriveLister(std::function<std::string()> lister) {
    std::lock_guard lock(Lister().mutex);
    Lister().lister = std::move(lister);
}

} // namespace pelvor
