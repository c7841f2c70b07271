#include "storage/host_files.h"

#include <filesystem>
#include <system_error>

namespace pelvor {

namespace {
std::filesystem::path HostPath(std::string_view fileName) {
    return std::filesystem::path(std::string(fileName));
}
} // namespace

std::int64_t GetFileSize64(std::string_view fileName) {
    std::error_code error;
    const auto size = std::filesystem::file_size(HostPath(fileName), error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

bool FileExists(std::string_view fileName) {
    std::error_code error;
    return !fileName.empty() && std::filesystem::is_regular_file(HostPath(fileName), error);
}

bool DeleteHostFile(std::string_view fileName) {
    std::error_code error;
    return !fileName.empty() && std::filesystem::remove(HostPath(fileName), error) && !error;
}

} // namespace pelvor
