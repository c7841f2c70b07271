/*
 * Answers questions about an MMC profile number from one constant table of names, families and
 * capacities. A lookup scans the table and, when the number has no row, falls back to a neutral
 * answer: an empty name, MT_UNKNOWN or zero sectors. The byte capacity is worked out from the
 * sector capacity, and the rate of 1x comes from a second table indexed by media family. Nothing
 * here changes at run time, so the functions can be called in any order.
 */
#include "drives/media/media_profiles.h"

#include <array>

#include "platform/mmc_profiles.h"

namespace pelvor {
namespace {

struct ProfileRow {
    std::uint16_t profile;
    std::string_view name;
    e_media_type mediaType;
    std::uint32_t capacitySectors;
};

constexpr std::uint32_t kCdSectors = 359843;
constexpr std::uint32_t kDvdMinusSectors = 2297888;
constexpr std::uint32_t kDvdMinusDlSectors = 4171104;
constexpr std::uint32_t kDvdPlusSectors = 2295104;
constexpr std::uint32_t kDdCdSectors = 720000;
constexpr std::uint32_t kDvdPlusDlSectors = 4173824;
constexpr std::uint32_t kBdRSectors = 24307712;
constexpr std::uint32_t kBdReSectors = 24438784;
constexpr std::uint32_t kHdDvdSectors = 7324218;
constexpr std::uint32_t kHdDvdDlSectors = 14648436;

// The scan takes the first match, so a number entered twice would leave its later row unreachable.
// The MT_UNKNOWN rows give the same family and capacity as a number that is absent; what they add
// is a name.
constexpr std::array kProfiles{
    ProfileRow{0x0001, "Hard Disc", MT_UNKNOWN, 0},
    ProfileRow{0x0002, "Removable Disc", MT_UNKNOWN, 0},
    ProfileRow{0x0003, "MO Erasable", MT_UNKNOWN, 0},
    ProfileRow{0x0004, "Optical WORM", MT_UNKNOWN, 0},
    ProfileRow{0x0005, "AS-MO", MT_UNKNOWN, 0},
    ProfileRow{mmc::kCdRom, "CD-ROM", MT_CD, 0},
    ProfileRow{mmc::kCdR, "CD-R", MT_CD, kCdSectors},
    ProfileRow{mmc::kCdRw, "CD-RW", MT_CD, kCdSectors},
    ProfileRow{mmc::kDvdRom, "DVD-ROM", MT_DVD, 0},
    ProfileRow{mmc::kDvdMinusR, "DVD-R", MT_DVD, kDvdMinusSectors},
    ProfileRow{mmc::kDvdRam, "DVD-RAM", MT_DVD, kDvdMinusSectors},
    ProfileRow{mmc::kDvdMinusRwRestricted, "DVD-RW", MT_DVD, kDvdMinusSectors},
    ProfileRow{mmc::kDvdMinusRwSequential, "DVD-RW Sequential", MT_DVD, kDvdMinusSectors},
    ProfileRow{mmc::kDvdMinusRDualLayer, "DL DVD-R Sequential", MT_DVD, kDvdMinusDlSectors},
    ProfileRow{mmc::kDvdMinusRDualLayerJump, "DL DVD-R Jump Recording", MT_DVD, kDvdMinusDlSectors},
    ProfileRow{mmc::kDvdPlusRw, "DVD+RW", MT_DVD, kDvdPlusSectors},
    ProfileRow{mmc::kDvdPlusR, "DVD+R", MT_DVD, kDvdPlusSectors},
    ProfileRow{mmc::kDdcdRom, "DD CD-ROM", MT_CD, 0},
    ProfileRow{mmc::kDdcdR, "DD CD-R", MT_CD, kDdCdSectors},
    ProfileRow{mmc::kDdcdRw, "DD CD-RW", MT_CD, kDdCdSectors},
    ProfileRow{mmc::kDvdPlusRwDualLayer, "DL DVD+RW", MT_DVD, kDvdPlusDlSectors},
    ProfileRow{mmc::kDvdPlusRDualLayer, "DL DVD+R", MT_DVD, kDvdPlusDlSectors},
    ProfileRow{mmc::kBdRom, "BD-ROM", MT_BD, 0},
    ProfileRow{mmc::kBdRSequential, "BD-R Sequential", MT_BD, kBdRSectors},
    ProfileRow{mmc::kBdRRandom, "BD-R Random", MT_BD, kBdRSectors},
    ProfileRow{mmc::kBdRe, "BD-RE", MT_BD, kBdReSectors},
    ProfileRow{mmc::kHdDvdRom, "HD DVD-ROM", MT_HDDVD, 0},
    ProfileRow{mmc::kHdDvdR, "HD DVD-R", MT_HDDVD, kHdDvdSectors},
    ProfileRow{mmc::kHdDvdRam, "HD DVD-RAM", MT_HDDVD, kHdDvdSectors},
    ProfileRow{mmc::kHdDvdRw, "HD DVD-RW", MT_HDDVD, kHdDvdSectors},
    ProfileRow{mmc::kHdDvdRDualLayer, "DL HD DVD-R", MT_HDDVD, kHdDvdDlSectors},
    ProfileRow{mmc::kHdDvdRwDualLayer, "DL HD DVD-RW", MT_HDDVD, kHdDvdDlSectors},
    ProfileRow{mmc::kCdAtipRom, "HD-BURN CD-ROM", MT_CD, 0},
    ProfileRow{mmc::kCdAtipR, "HD-BURN CD-R", MT_CD, kDdCdSectors},
    ProfileRow{mmc::kCdAtipRw, "HD-BURN CD-RW", MT_CD, kDdCdSectors},
    ProfileRow{0xFFFF, "CUSTOM", MT_UNKNOWN, 0},
};

const ProfileRow* FindProfile(std::uint16_t profile) {
    for (const ProfileRow& row : kProfiles)
        if (row.profile == profile) return &row;
    // A found row lives in static storage, so its pointer stays valid; null means the number has
    // no row, and each caller has to test for it.
    return nullptr;
}

// Indexed by the value of e_media_type, so the order must follow that enum: none, unknown, CD,
// DVD, HD DVD, BD. An unknown medium gets a rate close to that of DVD rather than 0.
constexpr std::array<float, 6> kRefSpeeds{0.0f,          1352.0f,  176.4f,
                                          1352.5390625f, 4461.67f, 6585.6934f};

} // namespace

std::string_view ProfileName(std::uint16_t profile) {
    const ProfileRow* row = FindProfile(profile);
    return row ? row->name : std::string_view();
}

e_media_type ProfileMediaType(std::uint16_t profile) {
    // Zero is answered before the lookup to keep "no medium" apart from a number that merely has
    // no row, which gives MT_UNKNOWN.
    if (profile == 0) return MT_NONE;
    const ProfileRow* row = FindProfile(profile);
    return row ? row->mediaType : MT_UNKNOWN;
}

std::uint32_t ProfileCapacitySectors(std::uint16_t profile) {
    const ProfileRow* row = FindProfile(profile);
    return row ? row->capacitySectors : 0;
}

std::uint64_t ProfileCapacityBytes(std::uint16_t profile) {
    // Widened before multiplying because the product can pass 32 bits: 24438784 sectors of BD-RE
    // are 50050629632 bytes.
    return std::uint64_t{ProfileCapacitySectors(profile)} * 2048;
}

float MediaTypeRefSpeed(e_media_type mediaType) {
    // The mask drops the top bit, so 0x83 would read the same entry as 3. An index past the table
    // gives 0, as MT_NONE does, so a caller that divides by the rate must expect 0.
    const std::size_t index = mediaType & 0x7F;
    return index < kRefSpeeds.size() ? kRefSpeeds[index] : 0.0f;
}

} // namespace pelvor
