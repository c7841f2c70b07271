// Byte ranges of a stream, and the rules that keep a list of them sorted and merged.
#pragma once

#include <cstdint>
#include <vector>

namespace pelvor {

// Inclusive byte range; empty when End_Pos < Start_Pos. All comparisons are signed.
struct TRange {
    std::int64_t Start_Pos = 0;
    std::int64_t End_Pos = -1;

    bool Before(std::int64_t APos) const { return APos < Start_Pos; }
    bool After(std::int64_t APos) const { return End_Pos < APos; }
    bool Inside(std::int64_t APos) const { return Start_Pos <= APos && APos <= End_Pos; }
    bool Empty() const { return End_Pos < Start_Pos; }

    // Joins OtherRange into this one when they overlap, or when at most MagnetSize positions
    // lie between them; answers whether they were joined. Empty ranges always join.
    bool Merge(const TRange& OtherRange, std::int32_t MagnetSize);

    friend bool operator==(const TRange&, const TRange&) = default;
};

using TRange_Array = std::vector<TRange>;
using PRange = TRange*;

// Where bytes lie in a source stream (Org) and where they show in a derived stream (Dst).
struct TRange_Shift {
    TRange Org;
    TRange Dst;
};

using TRange_Shift_Array = std::vector<TRange_Shift>;

// Sorts the ranges by start and merges them with Merge; answers the new length. The result
// holds no empty range (a list of only empty ranges becomes empty).
std::size_t NormalizeRanges(TRange_Array& Ranges, std::int32_t MagnetSize);

} // namespace pelvor
