#include "media/input/timeline_step.h"

#include <algorithm>
#include <cmath>

namespace pelvor {

double JointStepBack(double own_jitter) {
    constexpr double kContainerRounding = 0.001;
    return std::max(kJointStepBack, own_jitter + kContainerRounding);
}

bool EchoesStepBack(double leap, double other_leap, double apart) {
    return std::abs(apart) < std::min(-leap, -other_leap);
}

ETimelineStep ClassifyStep(double leap, const TStepBounds& bounds, std::span<const double> others,
                           bool goes_on) {
    const auto any_other = [&](auto jumped) {
        return std::any_of(others.begin(), others.end(), jumped);
    };
    if (leap > bounds.jump_threshold) {
        if (any_other([&](double other) { return other > bounds.jump_threshold; }))
            return ETimelineStep::ClockJump;
        return leap <= bounds.pause_allowance ? ETimelineStep::Pause : ETimelineStep::ClockJump;
    }
    // Two recordings of one clock joined step back together by as little as the frame or two
    // they overlap; sound given twice at a cut steps back while the pictures go on.
    if (leap < -JointStepBack(bounds.own_jitter) &&
        (any_other([&](double other) { return other < -kJointStepBack || other == INFINITY; }) ||
         (others.empty() && goes_on)))
        return ETimelineStep::ClockJump;
    return ETimelineStep::Steady;
}

} // namespace pelvor
