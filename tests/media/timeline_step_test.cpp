// A stream's step off its line judged against the file's other streams: a slow stream that
// leaps alone pauses, one whose file's other streams leap with it met a jump of the clock,
// and a leap past what its own pace allows is a jump whatever the others say; a step back
// the others take too is a join of two recordings of one clock, one they do not take is left
// to the section's own threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/input/timeline_step.h"

namespace pelvor::test {
namespace timeline_step_test {

constexpr double kUnknown = NAN;
constexpr double kOpenedLater = INFINITY; // the stream is in a later section already

TEST(TimelineStep, AStepIsJudgedByTheFilesOtherStreams) {
    // A picture every 4 s: a pause of 32 of its steps.
    const TStepBounds slow{128, 25};
    const TStepBounds fast{0, 25};
    // A film given pulldown: its pictures lie up to a field (16.7 ms) off its line.
    const TStepBounds film{0, 25, 0.0167};
    const struct {
        const char* name;
        double leap;
        TStepBounds bounds;
        std::vector<double> others;
        ETimelineStep step;
        bool goes_on = false;
    } cases[] = {
        {"a step within the threshold", 10, slow, {0.02}, ETimelineStep::Steady},
        {"a step within the threshold while the sound jumped",
         10,
         slow,
         {100},
         ETimelineStep::Steady},
        {"a slide picture pausing beside sound that goes on",
         100,
         slow,
         {0.02},
         ETimelineStep::Pause},
        {"a slide picture meeting the clock's jump the sound makes next",
         100,
         slow,
         {100},
         ETimelineStep::ClockJump},
        {"a slide picture after the sound jumped",
         100,
         slow,
         {kOpenedLater},
         ETimelineStep::ClockJump},
        {"one of two other streams jumps", 100, slow, {0.02, 100}, ETimelineStep::ClockJump},
        {"a stream alone in its file", 100, slow, {}, ETimelineStep::Pause},
        {"nothing read of the others", 100, slow, {kUnknown}, ETimelineStep::Pause},
        {"past the pause its pace allows", 200, slow, {0.02}, ETimelineStep::ClockJump},
        {"a fast stream's leap", 100, fast, {0.02}, ETimelineStep::ClockJump},
        // Back: two recordings of one clock joined, sound given twice at a cut.
        {"a join's step back the sound takes next", -3, fast, {-3}, ETimelineStep::ClockJump},
        {"a join's step back after the sound took it",
         -3,
         fast,
         {kOpenedLater},
         ETimelineStep::ClockJump},
        {"sound given twice while the pictures go on", -3, fast, {0.04}, ETimelineStep::Steady},
        {"a join overlapping by a frame", -0.056, fast, {-0.04}, ETimelineStep::ClockJump},
        {"sound given twice by a frame", -0.056, fast, {0.0}, ETimelineStep::Steady},
        {"times rounded to the millisecond", -0.001, fast, {-0.001}, ETimelineStep::Steady},
        {"a step back alone in its file", -3, fast, {}, ETimelineStep::Steady},
        {"a join of sound alone, going on from its step back",
         -0.016,
         fast,
         {},
         ETimelineStep::ClockJump,
         true},
        {"sound going on beside pictures that do not step back",
         -0.016,
         fast,
         {0.0},
         ETimelineStep::Steady,
         true},
        {"a step back beside a stream not read", -3, fast, {kUnknown}, ETimelineStep::Steady},
        {"a film's pulldown step after the sound joined the next recording",
         -0.0167,
         film,
         {kOpenedLater},
         ETimelineStep::Steady},
        {"a film's pulldown step as the sound steps back",
         -0.0167,
         film,
         {-3},
         ETimelineStep::Steady},
        {"a film join overlapping by a picture",
         -0.0334,
         film,
         {kOpenedLater},
         ETimelineStep::ClockJump},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyStep(c.leap, c.bounds, c.others, c.goes_on), c.step) << c.name;
}

TEST(TimelineStep, AStepBackIsAJoinWhereTheStreamsGoOnTogether) {
    const struct {
        const char* name;
        double leap;
        double other_leap;
        double apart;
        bool echoed;
    } cases[] = {
        {"two recordings of one clock joined", -2, -2, 0.02, true},
        {"a join whose first recording's sound ended early", -2, -1.5, 0.03, true},
        {"a join overlapping by a frame", -0.056, -0.04, 0.02, true},
        {"sound stepping back a frame where a picture steps back elsewhere", -0.072, -0.44, 0.79,
         false},
        {"a picture stepping back beside sound stepping back elsewhere", -0.857, -0.048, 0.72,
         false},
        {"streams going on apart, the later first", -0.3, -1.3, -0.35, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EchoesStepBack(c.leap, c.other_leap, c.apart), c.echoed) << c.name;
}

} // namespace timeline_step_test
} // namespace pelvor::test
