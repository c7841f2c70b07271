// A stream's pace: the step it goes on by and how far its healthy packets lie off its line.
// A film's pulldown steps by two and three fields in turn; a steady stream does not stray; a
// slide show's stills make its steps differ by seconds, and a join's step back of a picture
// stays past its jitter.
#include <gtest/gtest.h>

#include <vector>

#include "media/input/stream_pace.h"

namespace pelvor::test {
namespace stream_pace_test {

TEST(StreamPace, JitterIsHowFarItsRecentStepsDifferAtMostHalfAStep) {
    constexpr double kField = 1001.0 / 60000;
    const struct {
        const char* name;
        std::vector<double> times;
        double step;
        double jitter;
    } cases[] = {
        {"nothing learnt", {5}, 0, 0},
        {"one step", {0, 0.04}, 0.04, 0},
        {"a steady stream", {0, 0.04, 0.08, 0.12}, 0.04, 0},
        {"a film's pulldown",
         {0, 2 * kField, 5 * kField, 7 * kField, 10 * kField},
         3 * kField,
         kField},
        {"a step back teaches nothing", {0, 0.04, 0.08, 0.02, 0.06}, 0.04, 0},
        {"a leap past the longest step teaches nothing", {0, 0.04, 100, 100.04}, 0.04, 0},
        {"a slide show's stills", {0, 0.5, 3.5, 4.0}, 0.5, 0.25},
    };
    for (const auto& c : cases) {
        TStreamPace pace;
        for (const double ts : c.times)
            pace.Learn(ts, 25);
        EXPECT_NEAR(pace.step(), c.step, 1e-9) << c.name;
        EXPECT_NEAR(pace.Jitter(), c.jitter, 1e-9) << c.name;
        EXPECT_EQ(pace.last(), c.times.back()) << c.name;
    }
}

} // namespace stream_pace_test
} // namespace pelvor::test
