// When a step between two source pictures is a gap in the source rather than a slower rate.
#pragma once

namespace pelvor {

// A step between two source pictures this many times the step before is a gap in the
// source (a pause, a lost stretch, a damaged time), not a slower rate: a phone's rate varies
// by less.
constexpr double kPictureGapSteps = 3;

// Whether a step between two source pictures is more than kPictureGapSteps of the step
// before. Steps are differences of rounded times: a step of exactly three ticks after one
// tick may come out a hair over three, and is no gap.
bool StepsPastGap(double step, double step_before);

} // namespace pelvor
