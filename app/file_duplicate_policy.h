// How a name already taken in a project folder is settled: the policy set the user chose
// (or answers when asked), and how a candidate compares with the entry already there.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace pelvor {

enum TFileDuplicatePolicy : std::uint8_t {
    FDP_Always,
    FDP_Never,
    FDP_IfNewer,
    FDP_IfBigger,
    FDP_IfOlder,
    FDP_IfSmaller,
    FDP_IfSameFolderName,
    FDP_Files_KeepBoth,
    FDP_Folders_Merge,
    FDP_Folders_KeepBoth,
    FDP_Ask,
};

// A 16-bit set of TFileDuplicatePolicy values.
class TFileDuplicatePolicySet {
public:
    constexpr TFileDuplicatePolicySet() = default;
    constexpr TFileDuplicatePolicySet(std::initializer_list<TFileDuplicatePolicy> policies) {
        for (const TFileDuplicatePolicy p : policies)
            Include(p);
    }
    static constexpr TFileDuplicatePolicySet FromBits(std::uint16_t bits) {
        TFileDuplicatePolicySet set;
        set.FBits = bits;
        return set;
    }

    constexpr bool Has(TFileDuplicatePolicy p) const { return (FBits & Bit(p)) != 0; }
    constexpr bool HasAny(TFileDuplicatePolicySet other) const {
        return (FBits & other.FBits) != 0;
    }
    constexpr void Include(TFileDuplicatePolicy p) { FBits |= Bit(p); }
    constexpr void Exclude(TFileDuplicatePolicy p) { FBits &= static_cast<std::uint16_t>(~Bit(p)); }
    constexpr std::uint16_t Bits() const { return FBits; }
    constexpr bool operator==(const TFileDuplicatePolicySet&) const = default;

private:
    static constexpr std::uint16_t Bit(TFileDuplicatePolicy p) {
        return static_cast<std::uint16_t>(1u << p);
    }
    std::uint16_t FBits = 0;
};

// What the new candidate is, relative to the entry already present.
enum TFileCompareResult : std::uint8_t {
    FCR_Same,
    FCR_NameDiffer,
    FCR_Older,
    FCR_Newer,
    FCR_Smaller,
    FCR_Bigger,
};

// The policy as the project stores it: "ask" only alone, the conditional choices without
// "always", "never" and "ask", and "never" or "always" alone.
TFileDuplicatePolicySet NormaliseDuplicatePolicy(TFileDuplicatePolicySet policy);

// Which way the user settled the conflict at hand when asked; None leaves it to the answered
// policy set.
enum class TConflictChoice : std::uint8_t { None, KeepBoth, Replace, KeepExisting };

enum class TConflictDecision : std::uint8_t { GoOn, Refuse, Ask };
// Whether a policy settles a conflict with this comparison on its own, or the user is asked.
TConflictDecision DecideConflict(TFileDuplicatePolicySet policy, TFileCompareResult compare);

} // namespace pelvor
