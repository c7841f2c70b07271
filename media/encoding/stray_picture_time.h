// A decoded picture whose time leaps far past the pictures before it cannot tell alone what
// the leap is: a pause (a timelapse stopped for half a minute, a capture that sent nothing)
// goes on from the new time, a damaged stamp is one picture's, and the picture after it is
// back on the old clock. The encoder holds a leaping picture until the next one tells.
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

// The picture before a leap: its time and its step from the one before it.
struct TPictureLeap {
    double previous = 0;
    double step = 0;
};

// Whether a picture at `ts` leaps from `before` far enough to wait for the next picture: more
// than kPictureGapSteps of the step before and two output frames of `frame` seconds. A step
// not yet known (0) tells no leap.
bool LeapsFrom(const TPictureLeap& before, double ts, double frame);

// The time the picture that leapt to `leapt` shows at, once the next picture tells `next`:
// its own where `next` goes on from it (a pause); where `next` comes back nearer the pictures
// before than the leap (one damaged stamp), among them: a step after the one before, or
// halfway to the next picture when that comes sooner.
double LeapingPictureTime(const TPictureLeap& before, double leapt, double next);

} // namespace pelvor
