// The kinds of disc a project can be written to, with the project modes each kind suits.
// One table serves the whole process (the writer list and the project-size list read it);
// it changes only when the user allows multisession on DVD-R.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "drives/media/media_profiles.h"

namespace pelvor {

// Project modes as the project model numbers them.
constexpr std::uint8_t kModeDataDisc = 0;
constexpr std::uint8_t kModeIsoImageCreation = 5;
constexpr std::uint8_t kModeMultisessionDisc = 7;

// A set of project modes 0 to 103 (bit n of byte n div 8); a higher mode is in no set.
class TAllowedBurnModes {
public:
    TAllowedBurnModes() = default;
    TAllowedBurnModes(std::initializer_list<std::uint8_t> modes) {
        for (const std::uint8_t mode : modes)
            Include(mode);
    }
    bool Contains(unsigned mode) const {
        return mode < kModeCount && (FBits[mode / 8] >> (mode % 8) & 1) != 0;
    }
    void Include(unsigned mode) {
        if (mode < kModeCount) FBits[mode / 8] |= static_cast<std::uint8_t>(1u << (mode % 8));
    }
    void Exclude(unsigned mode) {
        if (mode < kModeCount) FBits[mode / 8] &= static_cast<std::uint8_t>(~(1u << (mode % 8)));
    }
    friend bool operator==(const TAllowedBurnModes&, const TAllowedBurnModes&) = default;

private:
    static constexpr unsigned kModeCount = 104;
    std::array<std::uint8_t, 13> FBits{};
};

struct TDiscInfos {
    std::string Name; // shown as it is, never translated
    bool ShowInList = false;
    std::int64_t EmptyMediaSize = 0;     // bytes of a blank medium
    std::int64_t EmptyMediaDuration = 0; // seconds of audio (CD kinds)
    e_media_type EMediaType = MT_NONE;
    TAllowedBurnModes ProjectModeCompatible;
};

// Rows of the table.
enum class TDiscKind : std::uint8_t {
    NoDisk,
    Iso,
    CdRw,
    CdR74,
    CdR80,
    CdR90,
    CdR99,
    MiniDvdSl,
    MiniDvdDl,
    DvdMinusRSl,
    DvdMinusRDl,
    DvdMinusRw,
    DvdPlusRSl,
    DvdPlusRDl,
    DvdPlusRw,
    DvdPlusRwDl,
    Bd75,
    Bd25,
    Bd50,
};
constexpr std::size_t kDiscKindCount = 19;

using TDiscInfosTable = std::array<TDiscInfos, kDiscKindCount>;

// A copy of the table as it stands (safe from any thread).
TDiscInfosTable DiscInfosTable();
TDiscInfos DiscInfosOf(TDiscKind kind);
// Adds (or removes) the multisession mode to the DVD-R and DVD-RW rows.
void SetMultisessionWithDvdMinusR(bool allowed);

// The disc kinds a project mode can be written to, grouped by family: each group on a line
// of its own starting CR "  - ", the names separated by ", ", the whole ending with CR.
std::string GetSuitableMediaList(unsigned mode);

} // namespace pelvor
