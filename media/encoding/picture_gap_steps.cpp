#include "media/encoding/picture_gap_steps.h"

namespace pelvor {

bool StepsPastGap(double step, double step_before) {
    // Far above a double's rounding of times within a day, far below a tick.
    constexpr double kRoundingOfSteps = 1e-9;
    return step > kPictureGapSteps * step_before * (1 + kRoundingOfSteps);
}

} // namespace pelvor
