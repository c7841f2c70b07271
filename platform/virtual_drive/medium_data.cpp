/*
 * Keeps the sectors of a virtual medium in two layers: a backing image that is only read, and a
 * map of written sectors that takes precedence over it. Writes go to the map alone, with an empty
 * vector standing for a sector of zeros. ReadUserSectors does no range or blank check; ReadProblem
 * answers that separately, so a caller that must refuse such reads asks it first.
 */
#include "platform/virtual_drive/medium_data.h"

#include <algorithm>
#include <fstream>

#include "platform/virtual_drive/medium_layout.h"

namespace pelvor::platform {
namespace {

// The map is checked first, so a written sector counts even if no track covers it yet. The
// invisible track is free space and doesn't count.
bool Recorded(const VirtualMedium& medium, const MediumLayout& layout, std::uint32_t lba) {
    if (medium.written.contains(lba)) return true;
    const LaidOutTrack* track = layout.TrackAt(lba);
    return track && !track->invisible;
}

// Media written in place (DVD+RW, BD-RE, restricted-overwrite DVD-RW) read anywhere
// inside their capacity; the others only where a session put data.
bool RandomReadable(const VirtualMedium& medium) {
    switch (medium.profile) {
    case MediumProfile::DvdPlusRw:
    case MediumProfile::DvdMinusRwRestricted:
    case MediumProfile::BdRe:
        return medium.state != MediumState::Blank;
    default:
        return false;
    }
}

} // namespace

std::optional<SenseCode> ReadProblem(const VirtualMedium& medium, std::uint64_t lba,
                                     std::uint64_t count) {
    // A range that ends exactly at the capacity passes.
    if (lba + count > medium.capacity) return sense::kLbaOutOfRange;
    const MediumLayout layout = LayOut(medium);
    const bool anywhere = RandomReadable(medium);
    // The first bad sector decides the answer, and for the same sector blank comes before
    // unreadable.
    for (std::uint64_t sector = lba; sector < lba + count; ++sector) {
        const auto at = static_cast<std::uint32_t>(sector);
        if (!anywhere && !Recorded(medium, layout, at)) return sense::kBlankCheck;
        if (std::find(medium.unreadable.begin(), medium.unreadable.end(), at) !=
            medium.unreadable.end())
            return sense::kUnrecoveredReadError;
    }
    return std::nullopt;
}

bool ReadUserSectors(const VirtualMedium& medium, std::uint32_t lba, std::span<std::uint8_t> out) {
    // Clearing first is what makes bytes past the end of the image read as zero.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    if (!medium.image.empty()) {
        std::ifstream file(medium.image, std::ios::binary);
        if (!file) return false;
        // Widened before multiplying: sector 2097152 starts at byte 4294967296, beyond 32 bits.
        file.seekg(static_cast<std::streamoff>(std::uint64_t{lba} * kUserSectorSize));
        if (file)
            file.read(reinterpret_cast<char*>(out.data()),
                      static_cast<std::streamsize>(out.size()));
        // Reaching the end of the file sets the fail bit but not the bad bit, so a short read
        // still succeeds.
        if (file.bad()) return false;
    }
    const std::size_t count = out.size() / kUserSectorSize;
    for (std::size_t i = 0; i < count; ++i) {
        const auto written = medium.written.find(lba + static_cast<std::uint32_t>(i));
        if (written == medium.written.end()) continue;
        std::uint8_t* sector = out.data() + i * kUserSectorSize;
        // An empty entry must still overwrite the buffer, which may hold older image data here.
        if (written->second.empty())
            std::fill_n(sector, kUserSectorSize, std::uint8_t{0});
        else
            std::copy_n(written->second.begin(), kUserSectorSize, sector);
    }
    return true;
}

void WriteUserSectors(VirtualMedium& medium, std::uint32_t lba,
                      std::span<const std::uint8_t> data) {
    // Rounds down, so a trailing partial sector is not stored.
    const std::size_t count = data.size() / kUserSectorSize;
    for (std::size_t i = 0; i < count; ++i) {
        const auto sector = data.subspan(i * kUserSectorSize, kUserSectorSize);
        // A zero sector needs no buffer, yet its key still marks it as recorded and hides the
        // image.
        const bool zero = std::all_of(sector.begin(), sector.end(), [](auto b) { return b == 0; });
        medium.written[lba + static_cast<std::uint32_t>(i)] =
            zero ? std::vector<std::uint8_t>{}
                 : std::vector<std::uint8_t>(sector.begin(), sector.end());
    }
}

} // namespace pelvor::platform
