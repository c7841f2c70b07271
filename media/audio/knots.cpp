/*
 * Builds the gain curve from arrays or from two end points and looks up the gain for a level. The
 * lookup stops at the first knot above the level, so it needs the knots in ascending order. build
 * sorts them itself, while build_linear keeps the order of its arguments.
 */
#include "media/audio/knots.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pelvor {

const PropertyTable& TKnot::Table() {
    static const PropertyTable table("TKnot", {
                                                  Prop("GaindB", &TKnot::GaindB, 0.0f),
                                                  Prop("LeveldB", &TKnot::LeveldB, 0.0f),
                                              });
    return table;
}

const PropertyTable& TKnotArray::Table() {
    static const PropertyTable table("TKnotArray", {});
    return table;
}

void TKnotArray::build(std::span<const float> levels, std::span<const float> gains) {
    if (gains.size() < levels.size()) return;
    Clear();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        TKnot& knot = Add();
        knot.LeveldB = levels[i];
        knot.GaindB = gains[i];
    }
    Sort();
}

void TKnotArray::build_linear(float src_lowest_level, float src_highest_level, float gain_at_lowest,
                              float gain_at_highest) {
    Clear();
    TKnot& low = Add();
    low.LeveldB = src_lowest_level;
    low.GaindB = gain_at_lowest;
    TKnot& high = Add();
    high.LeveldB = src_highest_level;
    high.GaindB = gain_at_highest;
}

// Only the two values move between items; the item objects stay at their index, so a TKnot pointer
// held across the call may show another point.
void TKnotArray::Sort() {
    std::vector<std::pair<float, float>> curve; // level, gain
    for (int i = 0; i < int(Count()); ++i)
        curve.emplace_back(Knots(i)->LeveldB, Knots(i)->GaindB);
    std::stable_sort(curve.begin(), curve.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < int(Count()); ++i) {
        Knots(i)->LeveldB = curve[std::size_t(i)].first;
        Knots(i)->GaindB = curve[std::size_t(i)].second;
    }
}

// With knots (-60, 20) and (-20, 0), level -40 gives 20 + (0 - 20) * 20 / 40 = 10.
float TKnotArray::target_gain(float level) const {
    const int count = int(Count());
    if (count == 0) return 0;
    for (int i = 0; i < count; ++i) {
        const TKnot& above = *Knots(i);
        // The strict test makes `below` the last of several knots with equal level, and keeps the
        // divisor of the interpolation above zero.
        if (!(above.LeveldB > level)) continue;
        if (i == 0) return above.GaindB;
        const TKnot& below = *Knots(i - 1);
        if (level == below.LeveldB) return below.GaindB;
        return below.GaindB + (above.GaindB - below.GaindB) * (level - below.LeveldB) /
                                  (above.LeveldB - below.LeveldB);
    }
    return Knots(count - 1)->GaindB;
}

} // namespace pelvor
