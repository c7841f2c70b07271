/*
 * Remembers the latest jump of each programme, so that its streams, reporting their leaps one
 * after another, all shift by the first one's amount.
 */
#include "media/input/programme_clocks.h"

#include <algorithm>
#include <cmath>

namespace pelvor {

void TProgrammeClocks::Open(const std::vector<std::vector<int>>& programmes) {
    FProgrammeOf.clear();
    FLastJump.clear();
    FOffsets.clear();
    if (programmes.size() < 2) return;
    // A stream listed in two programmes stays with the earlier one.
    for (std::size_t p = 0; p < programmes.size(); ++p)
        for (const int stream : programmes[p])
            FProgrammeOf.try_emplace(stream, static_cast<int>(p));
}

double TProgrammeClocks::Offset(int stream) const {
    const auto found = FOffsets.find(stream);
    return found != FOffsets.end() ? found->second : 0;
}

double TProgrammeClocks::Jumped(int stream, double leap, double tolerance) {
    const auto programme = FProgrammeOf.find(stream);
    if (programme == FProgrammeOf.end()) return 0;
    TJump& jump = FLastJump[programme->second];
    // A stream already in `taken` is jumping anew, even by an equal leap.
    const bool follows =
        !jump.taken.empty() &&
        std::find(jump.taken.begin(), jump.taken.end(), stream) == jump.taken.end() &&
        std::abs(leap - jump.leap) <= tolerance;
    if (!follows) jump = {leap, {}};
    jump.taken.push_back(stream);
    // Leaps of 10, then 10.02 at tolerance 0.1, lower both streams' offsets by 10.
    return FOffsets[stream] -= jump.leap;
}

} // namespace pelvor
