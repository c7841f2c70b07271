/*
 * Opens files into descriptors that close with their owner, and answers questions about files and
 * folders by name, with error codes in place of exceptions from the file system calls made here.
 */
#include "foundation/long_path_files.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "foundation/drive_helpers.h"

namespace pelvor {
namespace {

constexpr int kAccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
constexpr std::uint8_t kHighestSharing = 4;

} // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Assigning a handle to itself must not close the descriptor it is to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

std::string LongPathName(const std::string& path) {
    return path;
}

FileHandle OpenFileLong(const std::string& file, std::uint8_t mode) {
    // A mode of 0x42 splits into access 2 and sharing 4.
    const unsigned access = mode & 0x03;
    const unsigned sharing = mode >> 4;
    if (file.empty() || access >= std::size(kAccessFlags) || sharing > kHighestSharing) return {};
    // O_CLOEXEC keeps the descriptor out of programs this process starts. A failed open answers
    // -1, which makes a handle that is not valid.
    return FileHandle(::open(file.c_str(), kAccessFlags[access] | O_CLOEXEC));
}

std::uint64_t GetFileSizeLong(const std::string& file) {
    return GetFileSize64(file);
}

bool FileExistsLong(const std::string& file) {
    std::error_code error;
    // Follows symbolic links, so a link whose target is gone counts as missing.
    const auto status = std::filesystem::status(file, error);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool DirectoryExistsLong(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::size_t ShortPathNameLong(const std::string& path, std::string& short_path) {
    std::error_code error;
    short_path = std::filesystem::exists(path, error) ? path : std::string();
    return short_path.size();
}

std::size_t ShortPathName(const std::string& path, std::string& short_path) {
    return ShortPathNameLong(path, short_path);
}

} // namespace pelvor
