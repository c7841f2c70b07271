// The side file that keeps a media file's timestamp sections ("<member>.zavovo"): beside the
// media, or under the same name in the "zavovo" folder of the common application data when
// the media's folder is not writable. It holds the monotonizer's stream and the stamp of the
// media it measured, so that a file of the same size in the media's place is measured again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pelvor {

class TMonotonizer;

// The media file a side file was measured from, as one stat finds it: which file it is
// (device and inode), its size and its modification and change times to the nanosecond. A
// file replaced in place may keep its name, size and modification time; its change time
// moves on every replacement and no program sets it back. A measure is good while the media
// shows the same stamp.
struct TSideFileMedia {
    std::uint64_t Device = 0, Inode = 0;
    std::int64_t Size = 0, ModifiedNs = 0, ChangedNs = 0;
    bool operator==(const TSideFileMedia&) const = default;
};
// None when the name is no regular file.
std::optional<TSideFileMedia> StampSideFileMedia(const std::string& media_name);

std::filesystem::path PrimarySideFile(const std::string& media_name);
std::filesystem::path FallbackSideFile(const std::string& media_name);

// False, with the monotonizer unchanged, when the file is missing, does not load, or was
// measured from another media than `media` (another file of the name, or this one since
// changed).
bool LoadSideFile(const std::filesystem::path& file, const TSideFileMedia& media,
                  TMonotonizer& monotonizer);
// Replaces the file atomically (missing folders are made): the monotonizer's stream, then
// the stamp of the media it was `measured` from. False when it cannot be written.
bool SaveSideFile(const std::filesystem::path& file, const TMonotonizer& monotonizer,
                  const TSideFileMedia& measured);

} // namespace pelvor
