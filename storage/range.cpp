/*
 * Joins inclusive byte ranges and reduces a list of them, in place, to a sorted one.
 * NormalizeRanges sorts by start and then offers each range to Merge on the last kept one, so a
 * single pass finds the joins.
 */
#include "storage/range.h"

#include <algorithm>

namespace pelvor {

namespace {

void Join(TRange& self, const TRange& other) {
    self.Start_Pos = std::min(self.Start_Pos, other.Start_Pos);
    self.End_Pos = std::max(self.End_Pos, other.End_Pos);
}

// True when at most `magnet` positions lie between `first`'s end and `second`'s start.
bool WithinMagnet(const TRange& first, const TRange& second, std::int32_t magnet) {
    // For 0-4 and 7-9 with a magnet of 2 the test is 4 + 2 + 1 >= 7: positions 5 and 6 lie
    // between, so they join.
    return first.End_Pos + magnet + 1 >= second.Start_Pos;
}

} // namespace

bool TRange::Merge(const TRange& OtherRange, std::int32_t MagnetSize) {
    if (Empty()) {
        *this = OtherRange;
        return true;
    }
    if (OtherRange.Empty()) return true;
    if (Inside(OtherRange.Start_Pos) || OtherRange.Inside(Start_Pos)) {
        Join(*this, OtherRange);
        return true;
    }
    // Without a magnet, non-empty ranges join only on overlap: 0-4 and 5-9 stay two.
    if (MagnetSize <= 0) return false;
    const bool thisFirst = End_Pos < OtherRange.Start_Pos;
    const bool close = thisFirst ? WithinMagnet(*this, OtherRange, MagnetSize)
                                 : WithinMagnet(OtherRange, *this, MagnetSize);
    if (close) Join(*this, OtherRange);
    return close;
}

std::size_t NormalizeRanges(TRange_Array& Ranges, std::int32_t MagnetSize) {
    if (Ranges.size() >= 2) {
        std::sort(Ranges.begin(), Ranges.end(),
                  [](const TRange& a, const TRange& b) { return a.Start_Pos < b.Start_Pos; });
        std::size_t current = 0;
        for (std::size_t i = 1; i < Ranges.size(); ++i) {
            if (!Ranges[current].Merge(Ranges[i], MagnetSize)) Ranges[++current] = Ranges[i];
        }
        Ranges.resize(current + 1);
    }
    // Merge replaces or drops empty ranges, so one is left only when all were empty.
    if (Ranges.size() == 1 && Ranges.front().Empty()) Ranges.clear();
    return Ranges.size();
}

} // namespace pelvor
