// Where the files of one VIDEO_TS folder come from.
//
// The IFO model and the title-set layout read the folder's files only through this
// interface, so a folder on disk, one held in memory, or (later) one inside a disc image
// or a stream serve alike. File names compare without regard to case, as they do on a disc.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

// The largest IFO (or BUP) a DVD-Video holds. Its biggest tables, the VOBU address maps,
// take four bytes per VOBU of the menu VOB and up to nine 1-GiB title VOBs, and a VOBU is at
// least one sector: under 21 MiB. A larger file is not an IFO and is never loaded.
inline constexpr std::uint64_t kMaxIfoBytes = 32ull << 20;

class IVideoTsFolder {
public:
    virtual ~IVideoTsFolder() = default;
    // The size of the named file, or nothing when the folder has no such file.
    virtual std::optional<std::uint64_t> FileSize(std::string_view Name) const = 0;
    // Reads up to Dest.size() bytes from Offset of the named file; the bytes read.
    virtual std::size_t ReadAt(std::string_view Name, std::uint64_t Offset,
                               std::span<std::uint8_t> Dest) const = 0;

    bool FileExists(std::string_view Name) const { return FileSize(Name).has_value(); }
    // The whole of an IFO or BUP file, or nothing when it is missing, larger than any IFO
    // (kMaxIfoBytes) or cannot be read completely.
    std::optional<std::vector<std::uint8_t>> ReadAll(std::string_view Name) const;
};

// A folder on the host's file system.
class THostVideoTsFolder : public IVideoTsFolder {
public:
    explicit THostVideoTsFolder(std::filesystem::path Folder) : FFolder(std::move(Folder)) {}

    const std::filesystem::path& Folder() const { return FFolder; }
    // The path of the folder's file with that name in any letter case; the exact name
    // joined to the folder when there is none.
    std::filesystem::path PathOf(std::string_view Name) const;

    std::optional<std::uint64_t> FileSize(std::string_view Name) const override;
    std::size_t ReadAt(std::string_view Name, std::uint64_t Offset,
                       std::span<std::uint8_t> Dest) const override;

private:
    std::filesystem::path FFolder;
};

// A folder whose files are byte buffers, for IFOs that arrive in memory.
class TMemoryVideoTsFolder : public IVideoTsFolder {
public:
    void AddFile(std::string_view Name, std::vector<std::uint8_t> Bytes);

    std::optional<std::uint64_t> FileSize(std::string_view Name) const override;
    std::size_t ReadAt(std::string_view Name, std::uint64_t Offset,
                       std::span<std::uint8_t> Dest) const override;

private:
    std::map<std::string, std::vector<std::uint8_t>> FFiles; // by upper-case name
};

// The upper-case form of a file name, as folder look-ups compare them.
std::string UpperFileName(std::string_view Name);

} // namespace pelvor
