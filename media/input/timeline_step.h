// What a stream's step off its line is, judged once for the whole file. The streams of one
// file share its clock: where the clock jumps (two recordings joined, a transport stream whose
// clock restarts) every stream jumps together, forward or back, and the file opens one new
// section for all; where one stream alone leaps while the others go on (a slide picture every
// few seconds beside continuous sound, a timelapse that pauses), it pauses and keeps its time.
// A slow stream's own pace cannot tell the two apart (a jump of a minute is 15 of its steps),
// nor can one stream tell a join of two recordings of one clock from sound given twice: the
// other streams can. Sound alone in its file has nothing to tell a repeat by: where it goes
// on from its step back, it plays on, as its peer plays it.
#pragma once

#include <span>

namespace pelvor {

enum class ETimelineStep {
    Steady,    // the stream goes on, or its section's own thresholds judge the step
    Pause,     // the stream alone leaps, within the pause its own pace allows
    ClockJump, // the file's clock jumped: one new section for every stream
};

struct TStepBounds {
    double pause_allowance; // the longest pause the stream's own pace allows
    double jump_threshold;  // the leap forward past which a step may be a jump of the clock
    double own_jitter = 0;  // how far the stream's healthy packets lie off its line (pulldown)
};

// The step back past which a stream's step may be the clock's: past the millisecond a
// container rounds a time to and the few a guessed packet length misses by, within the
// shortest picture or sound frame by which two joined recordings of one clock overlap.
constexpr double kJointStepBack = 0.015;

// The step back past which a stream whose healthy packets lie up to `own_jitter` off its line
// (a film's pulldown steps by two and three fields in turn: 16.7 ms) may meet the clock's:
// kJointStepBack, or past the jitter and the millisecond a container rounds a time to.
double JointStepBack(double own_jitter);

// Whether another stream's step back (`other_leap`) is taken at the same point as this one's
// (`leap`), both below 0: where the clock steps back, every stream goes on from the joined
// recording's start, so the two go on nearer each other (`apart`: seconds between where each
// goes on) than either stepped back. Streams whose damaged times step back here and there
// (sound going back and forth beside a picture now and then) go on far apart: each step is
// its own, echoed by no other, and no join.
bool EchoesStepBack(double leap, double other_leap, double apart);

// `leap`: seconds past the stream's expected next time (back: below 0); `others`: how far
// each other continuous stream of the file steps at the same point (its next packet read ahead
// against its own line, 0 within its own jitter; infinite for one that opened a later section
// already; NaN where none was read); `goes_on`: the stream's next packets go on from a step back
// rather than return to its line, which tells a stream alone in its file that the step was its
// clock's.
ETimelineStep ClassifyStep(double leap, const TStepBounds& bounds, std::span<const double> others,
                           bool goes_on = false);

} // namespace pelvor
