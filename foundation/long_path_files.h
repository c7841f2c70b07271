// Opening and testing files by name, whatever the length of the path. Linux has no short
// path limit, no 8.3 names and no separate wide-character calls: every path goes to the
// system as it is.
#pragma once

#include <cstdint>
#include <string>

namespace pelvor {

// The path as the file calls take it: unchanged.
std::string LongPathName(const std::string& path);

// An open file descriptor, closed with its owner.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// File-open modes: bits 0-1 the access, bits 4-7 the sharing the caller grants others.
inline constexpr std::uint8_t fmOpenRead = 0x00;
inline constexpr std::uint8_t fmOpenWrite = 0x01;
inline constexpr std::uint8_t fmOpenReadWrite = 0x02;
inline constexpr std::uint8_t fmShareCompat = 0x00;
inline constexpr std::uint8_t fmShareExclusive = 0x10;
inline constexpr std::uint8_t fmShareDenyWrite = 0x20;
inline constexpr std::uint8_t fmShareDenyRead = 0x30;
inline constexpr std::uint8_t fmShareDenyNone = 0x40;

// Opens an existing file. An access of 3 or a sharing above 4 is refused without touching
// the file system, as is an empty name. Files on Linux are not locked against other
// openers, so a valid sharing value only passes the check.
FileHandle OpenFileLong(const std::string& file, std::uint8_t mode);

// The size of a file; 0 when it is missing or not a regular file.
std::uint64_t GetFileSizeLong(const std::string& file);

// True when the path names something that exists and is not a folder.
bool FileExistsLong(const std::string& file);

// True when the path names a folder.
bool DirectoryExistsLong(const std::string& path);

// The short form of an existing path, which on Linux is the path itself; answers its length
// in bytes, or 0 with an empty `short_path` when the path does not exist.
std::size_t ShortPathNameLong(const std::string& path, std::string& short_path);
std::size_t ShortPathName(const std::string& path, std::string& short_path);

} // namespace pelvor
