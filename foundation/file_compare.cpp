/*
 * Compares two files by reading them in step, one chunk at a time, over the length of the shorter
 * one. The first differing chunk ends the walk; if none differs, the sizes alone decide between
 * equal and prefix. Both sizes are taken once before the loop, so a file that shrinks meanwhile
 * ends in an error, not in a verdict.
 */
#include "foundation/file_compare.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace pelvor {
namespace {

constexpr std::size_t kChunkSize = 32768;

[[noreturn]] void ThrowIoError(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path, std::make_error_code(std::errc::io_error));
}

std::ifstream OpenForReading(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) ThrowIoError("Cannot open file", path);
    return file;
}

// Exactly `count` bytes, or an error: the file changed under us or the device failed.
void ReadChunk(std::ifstream& file, const std::filesystem::path& path, char* buffer,
               std::size_t count) {
    if (!file.read(buffer, static_cast<std::streamsize>(count)))
        ThrowIoError("Cannot read file", path);
}

} // namespace

FileComparison CompareFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    // The error_code overload turns a failed status query into false, so a missing path or a
    // folder answers Different without an exception.
    if (!std::filesystem::is_regular_file(a, error) || !std::filesystem::is_regular_file(b, error))
        return FileComparison::Different;
    std::ifstream file_a = OpenForReading(a);
    std::ifstream file_b = OpenForReading(b);
    const std::uintmax_t size_a = std::filesystem::file_size(a);
    const std::uintmax_t size_b = std::filesystem::file_size(b);
    std::vector<char> chunk_a(kChunkSize), chunk_b(kChunkSize);
    // Sizes 40000 and 70000 give rounds of 32768 and 7232 bytes. With an empty file the loop does
    // not run, so that file counts as a prefix of a non-empty one.
    for (std::uintmax_t remaining = std::min(size_a, size_b); remaining > 0;) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uintmax_t>(kChunkSize, remaining));
        ReadChunk(file_b, b, chunk_b.data(), count);
        ReadChunk(file_a, a, chunk_a.data(), count);
        if (std::memcmp(chunk_a.data(), chunk_b.data(), count) != 0)
            return FileComparison::Different;
        remaining -= count;
    }
    if (size_a == size_b) return FileComparison::Same;
    return size_a < size_b ? FileComparison::FirstIsPrefix : FileComparison::SecondIsPrefix;
}

} // namespace pelvor
