// A step more than three times the step before is a gap in the source's pictures; a step of
// exactly three, as rounded times give it, is none.
#include <gtest/gtest.h>

#include "media/encoding/picture_gap_steps.h"

namespace pelvor::test {
namespace picture_gap_steps_test {

TEST(PictureGapStepsTest, AGapIsPastThreeStepsOfTheOneBefore) {
    const struct {
        const char* name;
        double step, step_before;
        bool gap;
    } cases[] = {
        {"+30 s at a picture every 4 s", 34, 4, true},
        {"+30 s at 25 pictures a second", 30.04, 0.04, true},
        {"a steady step", 4, 4, false},
        {"three steps", 12, 4, false},
        // 0.48 - 0.44 and 0.60 - 0.48 in doubles: three ticks of 25 after one, a hair over.
        {"three ticks after one, as rounded", 0.6 - 0.48, 0.48 - 0.44, false},
        {"four ticks after one", 0.64 - 0.48, 0.48 - 0.44, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepsPastGap(c.step, c.step_before), c.gap) << c.name;
}

} // namespace picture_gap_steps_test
} // namespace pelvor::test
