#include "media/encoding/stray_picture_time.h"

#include <cmath>

namespace pelvor {

bool StepsPastGap(double step, double step_before) {
    // Far above a double's rounding of times within a day, far below a tick.
    constexpr double kRoundingOfSteps = 1e-9;
    return step > kPictureGapSteps * step_before * (1 + kRoundingOfSteps);
}

bool LeapsFrom(const TPictureLeap& before, double ts, double frame) {
    if (!(before.step > 0)) return false;
    const double step = ts - before.previous;
    return StepsPastGap(step, before.step) && step > 2 * frame && std::isfinite(step);
}

double LeapingPictureTime(const TPictureLeap& before, double leapt, double next) {
    const double leap = leapt - before.previous;
    if (!(next - before.previous < leap / 2)) return leapt;
    const double after_previous = before.previous + before.step;
    // A next picture behind the one before is out of place itself: it tells no room.
    if (after_previous < next || !(next > before.previous)) return after_previous;
    return (before.previous + next) / 2;
}

} // namespace pelvor
