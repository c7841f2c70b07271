#include "media/input/timeline_step.h"

#include <algorithm>
#include <cmath>

namespace pelvor {

ETimelineStep ClassifyStep(double leap, const TStepBounds& bounds, std::span<const double> others) {
    const auto any_other = [&](auto jumped) {
        return std::any_of(others.begin(), others.end(), jumped);
    };
    if (leap > bounds.jump_threshold) {
        if (any_other([&](double other) { return other > bounds.jump_threshold; }))
            return ETimelineStep::ClockJump;
        return leap <= bounds.pause_allowance ? ETimelineStep::Pause : ETimelineStep::ClockJump;
    }
    if (leap < -bounds.repeat_allowance && any_other([&](double other) {
            return other < -bounds.repeat_allowance || other == INFINITY;
        }))
        return ETimelineStep::ClockJump;
    return ETimelineStep::Steady;
}

} // namespace pelvor
