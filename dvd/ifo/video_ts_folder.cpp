/*
 * Finds and reads the files of one folder by name, without regard to case. ReadAll is built on the
 * virtual FileSize and ReadAt, so it serves both kinds of folder. The host folder resolves a name
 * through PathOf on each call, while the memory folder keeps its buffers under upper-case keys and
 * folds a name before looking it up.
 */
#include "dvd/ifo/video_ts_folder.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace pelvor {

std::string UpperFileName(std::string_view Name) {
    std::string upper(Name);
    // The lambda takes an unsigned char because toupper is undefined for the negative values a
    // plain char can hold.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

std::optional<std::vector<std::uint8_t>> IVideoTsFolder::ReadAll(std::string_view Name) const {
    const std::optional<std::uint64_t> size = FileSize(Name);
    // The limit is tested before the buffer is allocated, so an oversized file costs no memory.
    if (!size || *size > kMaxIfoBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
    if (ReadAt(Name, 0, bytes) != bytes.size()) return std::nullopt;
    return bytes;
}

std::filesystem::path THostVideoTsFolder::PathOf(std::string_view Name) const {
    std::filesystem::path exact = FFolder / std::string(Name);
    std::error_code ec;
    if (std::filesystem::is_regular_file(exact, ec)) return exact;
    const std::string wanted = UpperFileName(Name);
    // A folder that cannot be opened sets ec and gives an empty range. The exact path is then
    // returned, which lets a caller create the file under that name.
    for (const auto& entry : std::filesystem::directory_iterator(FFolder, ec)) {
        if (UpperFileName(entry.path().filename().string()) == wanted && entry.is_regular_file(ec))
            return entry.path();
    }
    return exact;
}

std::optional<std::uint64_t> THostVideoTsFolder::FileSize(std::string_view Name) const {
    std::error_code ec;
    const std::filesystem::path path = PathOf(Name);
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    return ec ? std::nullopt : std::optional<std::uint64_t>(size);
}

std::size_t THostVideoTsFolder::ReadAt(std::string_view Name, std::uint64_t Offset,
                                       std::span<std::uint8_t> Dest) const {
    std::ifstream in(PathOf(Name), std::ios::binary);
    if (!in) return 0;
    in.seekg(static_cast<std::streamoff>(Offset));
    if (!in) return 0;
    in.read(reinterpret_cast<char*>(Dest.data()), static_cast<std::streamsize>(Dest.size()));
    return static_cast<std::size_t>(in.gcount());
}

void TMemoryVideoTsFolder::AddFile(std::string_view Name, std::vector<std::uint8_t> Bytes) {
    FFiles[UpperFileName(Name)] = std::move(Bytes);
}

std::optional<std::uint64_t> TMemoryVideoTsFolder::FileSize(std::string_view Name) const {
    const auto it = FFiles.find(UpperFileName(Name));
    if (it == FFiles.end()) return std::nullopt;
    return it->second.size();
}

std::size_t TMemoryVideoTsFolder::ReadAt(std::string_view Name, std::uint64_t Offset,
                                         std::span<std::uint8_t> Dest) const {
    const auto it = FFiles.find(UpperFileName(Name));
    // The offset is tested first because the unsigned subtraction below would wrap past the end. A
    // 10-byte file read at offset 8 into a span of 4 gives 2 bytes.
    if (it == FFiles.end() || Offset >= it->second.size()) return 0;
    const std::size_t count =
        std::min<std::size_t>(Dest.size(), it->second.size() - static_cast<std::size_t>(Offset));
    std::copy_n(it->second.begin() + static_cast<std::ptrdiff_t>(Offset), count, Dest.begin());
    return count;
}

} // namespace pelvor
