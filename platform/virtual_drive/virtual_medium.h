// The disc in a virtual drive: its profile, its recorded state, its sessions and tracks,
// and the image file that holds its data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace pelvor::platform {

// MMC profile numbers of the media a virtual drive can hold.
enum class MediumProfile : std::uint16_t {
    CdRom = 0x0008,
    CdR = 0x0009,
    CdRw = 0x000A,
    DvdRom = 0x0010,
    DvdMinusR = 0x0011,
    DvdMinusRwRestricted = 0x0013,
    DvdMinusRwSequential = 0x0014,
    DvdPlusRw = 0x001A,
    DvdPlusR = 0x001B,
    DvdPlusRDualLayer = 0x002B,
    BdRom = 0x0040,
    BdR = 0x0041,
    BdRe = 0x0043,
};

enum class MediumFamily : std::uint8_t { Cd, Dvd, Bd };

// The disc status of READ DISC INFORMATION.
enum class MediumState : std::uint8_t { Blank, Appendable, Closed };

struct VirtualTrack {
    std::uint32_t start = 0;  // first sector
    std::uint32_t length = 0; // sectors
};

struct VirtualSession {
    std::vector<VirtualTrack> tracks;
    bool closed = true;
};

struct VirtualMedium {
    MediumProfile profile = MediumProfile::DvdRom;
    MediumState state = MediumState::Closed;
    std::vector<VirtualSession> sessions;
    std::uint32_t capacity = 0;  // sectors the medium can hold
    std::filesystem::path image; // recorded data, 2048 bytes per sector; may be empty
};

MediumFamily FamilyOf(MediumProfile profile);
bool IsRewritable(MediumProfile profile);
bool IsReadOnly(MediumProfile profile);

// The usual capacity of a medium of this profile, in 2048-byte sectors.
std::uint32_t NominalCapacity(MediumProfile profile);

// The short name used in configurations ("cd-r", "dvd+rw", "bd-re", ...), and back.
std::string_view ProfileName(MediumProfile profile);
std::optional<MediumProfile> ProfileFromName(std::string_view name);
std::string_view StateName(MediumState state);
std::optional<MediumState> StateFromName(std::string_view name);

// A medium of the profile in the given state. A recorded medium with an image gets one
// session with one track spanning the image (rounded up to whole sectors); without an
// image its recorded part is empty. A read-only profile is always closed.
VirtualMedium MakeMedium(MediumProfile profile, MediumState state,
                         const std::filesystem::path& image = {});

// The medium-type code of the MODE SENSE header for this medium.
std::uint8_t ModeMediumType(const VirtualMedium& medium);

} // namespace pelvor::platform
