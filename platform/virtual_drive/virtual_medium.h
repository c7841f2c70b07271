// The disc in a virtual drive: its profile, its recorded state, its sessions and tracks,
// and the image file that holds its data.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mmc_profiles.h"

namespace pelvor::platform {

// MMC profile numbers of the media a virtual drive can hold.
enum class MediumProfile : std::uint16_t {
    CdRom = mmc::kCdRom,
    CdR = mmc::kCdR,
    CdRw = mmc::kCdRw,
    DvdRom = mmc::kDvdRom,
    DvdMinusR = mmc::kDvdMinusR,
    DvdMinusRwRestricted = mmc::kDvdMinusRwRestricted,
    DvdMinusRwSequential = mmc::kDvdMinusRwSequential,
    DvdPlusRw = mmc::kDvdPlusRw,
    DvdPlusR = mmc::kDvdPlusR,
    DvdPlusRDualLayer = mmc::kDvdPlusRDualLayer,
    BdRom = mmc::kBdRom,
    BdR = mmc::kBdRSequential,
    BdRe = mmc::kBdRe,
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

// What a blank carries about its maker, as the drive reports it: the ATIP lead-in time of
// a CD-R/RW, the manufacturer, media-type and revision codes of a DVD or BD.
struct MediumIdentity {
    std::optional<std::array<std::uint8_t, 3>> atipLeadIn; // minute, second, frame
    std::string manufacturer; // DVD+R/+RW, BD: 8/6 bytes; DVD-R/-RW: up to 12
    std::string mediaType;    // DVD+R/+RW, BD: 3 bytes
    std::uint8_t revision = 0;
};

struct VirtualMedium {
    MediumProfile profile = MediumProfile::DvdRom;
    MediumState state = MediumState::Closed;
    std::vector<VirtualSession> sessions;
    std::uint32_t capacity = 0;  // sectors the medium can hold
    std::filesystem::path image; // recorded data, 2048 bytes per sector; may be empty
    MediumIdentity identity;
    std::uint8_t layers = 1;
    std::uint8_t opcEntries = 0;     // OPC table entries READ DISC INFORMATION reports
    std::uint8_t copyProtection = 0; // DVD copyright structure: protection-system type
    std::uint8_t regionMask = 0;     // DVD regions the disc may not play in (bit set)
    bool aacs = false;               // a BD with protected content
    // Sectors whose reads fail with an unrecovered read error (3/11/00).
    std::vector<std::uint32_t> unreadable;
    // Sectors written through the drive, over the image; an empty vector is a zeroed sector.
    std::map<std::uint32_t, std::vector<std::uint8_t>> written;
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

// A recorded medium with one session per entry of `sessionLengths` (sectors), placed as a
// drive writes them: each session after the lead-out and lead-in of the one before. With
// `closed` the disc takes no more sessions; otherwise it is appendable.
VirtualMedium MakeMultisessionMedium(MediumProfile profile,
                                     const std::vector<std::uint32_t>& sessionLengths, bool closed);

// Sectors between the end of a session and the first track of the next: the lead-out and
// lead-in (and a CD's pregap) written when the session is closed.
std::uint32_t SessionGap(MediumFamily family, bool firstSession);

// The medium-type code of the MODE SENSE header for this medium.
std::uint8_t ModeMediumType(const VirtualMedium& medium);

} // namespace pelvor::platform
