/*
 * Deletes a host file through std::filesystem, reporting errors as false; an empty name or a
 * missing file also answers false.
 */
#include "storage/host_files.h"

#include <filesystem>
#include <system_error>

namespace pelvor {

namespace {
std::filesystem::path HostPath(std::string_view fileName) {
    return std::filesystem::path(std::string(fileName));
}
} // namespace

bool DeleteHostFile(std::string_view fileName) {
    std::error_code error;
    return !fileName.empty() && std::filesystem::remove(HostPath(fileName), error) && !error;
}

} // namespace pelvor
