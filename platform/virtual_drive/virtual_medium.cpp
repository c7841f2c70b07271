/*
 * Holds the table of medium kinds and builds the discs a virtual drive is loaded with. The
 * property and name lookups all read that one table, so a kind is described in a single row.
 * MakeMedium fills a disc from it, adding one recorded session unless the disc is blank, and
 * MakeMultisessionMedium starts from such a blank and lays out sessions itself.
 */
#include "platform/virtual_drive/virtual_medium.h"

#include <array>
#include <system_error>

namespace pelvor::platform {
namespace {

struct ProfileRow {
    MediumProfile profile;
    std::string_view name;
    MediumFamily family;
    bool rewritable;
    bool readOnly;
    std::uint32_t capacity;
};

// The blanks a virtual drive is loaded with by default: codes of real makers, so that the
// identification finds them.
struct IdentityRow {
    MediumProfile profile;
    std::array<std::uint8_t, 3> atipLeadIn;
    std::string_view manufacturer;
    std::string_view mediaType;
    std::uint8_t revision;
};

// The read-only kinds have no row, so DefaultIdentity gives them a default-constructed identity.
constexpr std::array kIdentities{
    IdentityRow{MediumProfile::CdR, {97, 26, 65}, "", "", 0}, // CMC, phthalocyanine
    IdentityRow{MediumProfile::CdRw, {97, 31, 6}, "", "", 0}, // Ritek
    IdentityRow{MediumProfile::DvdMinusR, {}, "MCC 03RG20", "", 0},
    IdentityRow{MediumProfile::DvdMinusRwRestricted, {}, "MKM 01RW6X01", "", 0},
    IdentityRow{MediumProfile::DvdMinusRwSequential, {}, "MKM 01RW6X01", "", 0},
    IdentityRow{MediumProfile::DvdPlusRw, {}, "RICOHJPN", "W11", 0x01},
    IdentityRow{MediumProfile::DvdPlusR, {}, "RICOHJPN", "R03", 0x02},
    IdentityRow{MediumProfile::DvdPlusRDualLayer, {}, "MKM", "003", 0x00},
    IdentityRow{MediumProfile::BdR, {}, "VERBAT", "IMe", 0x00},
    IdentityRow{MediumProfile::BdRe, {}, "MEI", "T02", 0x01},
};

MediumIdentity DefaultIdentity(MediumProfile profile) {
    MediumIdentity identity;
    for (const IdentityRow& row : kIdentities) {
        if (row.profile != profile) continue;
        // Copied for CDs only; the other rows leave these bytes at zero, which would otherwise
        // replace the member's default.
        if (FamilyOf(profile) == MediumFamily::Cd) identity.atipLeadIn = row.atipLeadIn;
        identity.manufacturer = row.manufacturer;
        identity.mediaType = row.mediaType;
        identity.revision = row.revision;
    }
    return identity;
}

constexpr std::uint32_t kCdSectors = 359'847;    // 80 minutes
constexpr std::uint32_t kDvdSectors = 2'295'104; // 4.7 GB
// Both layers together: 4,173,824 sectors of 2048 bytes are about 8.5 GB.
constexpr std::uint32_t kDvdDlSectors = 4'173'824;
constexpr std::uint32_t kBdSectors = 12'219'392; // 25 GB

// The names are the ones ProfileFromName accepts and must be unique, as it returns the first
// match. The first row doubles as the fallback of RowOf.
constexpr std::array kProfiles{
    ProfileRow{MediumProfile::CdRom, "cd-rom", MediumFamily::Cd, false, true, kCdSectors},
    ProfileRow{MediumProfile::CdR, "cd-r", MediumFamily::Cd, false, false, kCdSectors},
    ProfileRow{MediumProfile::CdRw, "cd-rw", MediumFamily::Cd, true, false, kCdSectors},
    ProfileRow{MediumProfile::DvdRom, "dvd-rom", MediumFamily::Dvd, false, true, kDvdSectors},
    ProfileRow{MediumProfile::DvdMinusR, "dvd-r", MediumFamily::Dvd, false, false, kDvdSectors},
    ProfileRow{MediumProfile::DvdMinusRwRestricted, "dvd-rw-ro", MediumFamily::Dvd, true, false,
               kDvdSectors},
    ProfileRow{MediumProfile::DvdMinusRwSequential, "dvd-rw", MediumFamily::Dvd, true, false,
               kDvdSectors},
    ProfileRow{MediumProfile::DvdPlusRw, "dvd+rw", MediumFamily::Dvd, true, false, kDvdSectors},
    ProfileRow{MediumProfile::DvdPlusR, "dvd+r", MediumFamily::Dvd, false, false, kDvdSectors},
    ProfileRow{MediumProfile::DvdPlusRDualLayer, "dvd+r-dl", MediumFamily::Dvd, false, false,
               kDvdDlSectors},
    ProfileRow{MediumProfile::BdRom, "bd-rom", MediumFamily::Bd, false, true, kBdSectors},
    ProfileRow{MediumProfile::BdR, "bd-r", MediumFamily::Bd, false, false, kBdSectors},
    ProfileRow{MediumProfile::BdRe, "bd-re", MediumFamily::Bd, true, false, kBdSectors},
};

// Indexed by the numeric value of MediumState, so the order here must follow the enum; StateName
// and StateFromName convert by position.
constexpr std::array<std::string_view, 3> kStateNames{"blank", "appendable", "closed"};

const ProfileRow& RowOf(MediumProfile profile) {
    for (const ProfileRow& row : kProfiles)
        if (row.profile == profile) return row;
    // A profile without a row is treated as the first one, a read-only CD, so a new profile needs
    // its own row to get the right family and capacity.
    return kProfiles.front();
}

std::uint32_t ImageSectors(const std::filesystem::path& image) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(image, error);
    if (error) return 0;
    // Rounds up, so a partial last sector counts as a whole one: 2048 bytes give 1 sector and 2049
    // give 2.
    const std::uintmax_t sectors = (bytes + 2047) / 2048;
    // Clamped, because a plain cast would wrap a huge file round to a small length.
    return sectors > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sectors);
}

} // namespace

MediumFamily FamilyOf(MediumProfile profile) {
    return RowOf(profile).family;
}
bool IsRewritable(MediumProfile profile) {
    return RowOf(profile).rewritable;
}
bool IsReadOnly(MediumProfile profile) {
    return RowOf(profile).readOnly;
}
std::uint32_t NominalCapacity(MediumProfile profile) {
    return RowOf(profile).capacity;
}
std::string_view ProfileName(MediumProfile profile) {
    return RowOf(profile).name;
}

std::optional<MediumProfile> ProfileFromName(std::string_view name) {
    for (const ProfileRow& row : kProfiles)
        if (row.name == name) return row.profile;
    return std::nullopt;
}

std::string_view StateName(MediumState state) {
    // There is no range check: the state must be one of the three named ones.
    return kStateNames[static_cast<std::size_t>(state)];
}

std::optional<MediumState> StateFromName(std::string_view name) {
    for (std::size_t i = 0; i < kStateNames.size(); ++i)
        if (kStateNames[i] == name) return static_cast<MediumState>(i);
    return std::nullopt;
}

VirtualMedium MakeMedium(MediumProfile profile, MediumState state,
                         const std::filesystem::path& image) {
    VirtualMedium medium;
    medium.profile = profile;
    // A read-only kind overrides the requested state, so even "cd-rom/blank" yields a closed disc
    // with a session.
    medium.state = IsReadOnly(profile) ? MediumState::Closed : state;
    medium.capacity = NominalCapacity(profile);
    medium.image = image;
    medium.identity = DefaultIdentity(profile);
    medium.layers = profile == MediumProfile::DvdPlusRDualLayer ? 2 : 1;
    // A blank disc has no sessions; it still keeps the image path set above.
    if (medium.state == MediumState::Blank) return medium;
    VirtualSession session;
    session.closed = true;
    // Without an image, or when its size cannot be read, the single track starts at sector 0 with
    // length 0.
    session.tracks.push_back({0, image.empty() ? 0 : ImageSectors(image)});
    medium.sessions.push_back(session);
    // An image larger than the nominal disc raises the capacity, so the track never runs past the
    // end.
    if (medium.capacity < session.tracks.front().length)
        medium.capacity = session.tracks.front().length;
    return medium;
}

std::uint32_t SessionGap(MediumFamily family, bool firstSession) {
    // Only CDs get a gap, 11400 sectors after the first session and 6900 after each later one; on
    // other families sessions follow each other directly.
    if (family != MediumFamily::Cd) return 0;
    // Lead-out (6750 or 2250), lead-in 4500 and the pregap 150 of the next first track.
    return firstSession ? 6750 + 4500 + 150 : 2250 + 4500 + 150;
}

VirtualMedium MakeMultisessionMedium(MediumProfile profile,
                                     const std::vector<std::uint32_t>& sessionLengths,
                                     bool closed) {
    // For a recordable profile the blank state gives a medium without sessions, which the loop
    // below fills; the real state is set afterwards.
    VirtualMedium medium = MakeMedium(profile, MediumState::Blank);
    medium.state = closed ? MediumState::Closed : MediumState::Appendable;
    std::uint32_t start = 0;
    for (const std::uint32_t length : sessionLengths) {
        // The gap precedes every session but the first. CD sessions of 1000, 2000 and 500 sectors
        // start at 0, 12400 (1000 + 11400) and 21300 (14400 + 6900); on a DVD they start at 0,
        // 1000 and 3000.
        if (!medium.sessions.empty())
            start += SessionGap(FamilyOf(profile), medium.sessions.size() == 1);
        VirtualSession session;
        session.tracks.push_back({start, length});
        medium.sessions.push_back(session);
        start += length;
    }
    return medium;
}

// Picks the code from the exact profile for CDs and from the family for the rest. Blankness comes
// from the medium's state, not from its session list.
std::uint8_t ModeMediumType(const VirtualMedium& medium) {
    const bool blank = medium.state == MediumState::Blank;
    switch (medium.profile) {
    case MediumProfile::CdRom:
        return 0x01;
    case MediumProfile::CdR:
        return blank ? 0x10 : 0x11;
    case MediumProfile::CdRw:
        return blank ? 0x20 : 0x21;
    default:
        break;
    }
    if (FamilyOf(medium.profile) == MediumFamily::Dvd) {
        // Tested before the layer count, so a blank dual-layer disc gets the same code as other
        // blank DVDs.
        if (blank) return 0x40;
        return medium.profile == MediumProfile::DvdPlusRDualLayer ? 0x42 : 0x41;
    }
    return 0x00; // no medium-type code is defined for BD
}

} // namespace pelvor::platform
