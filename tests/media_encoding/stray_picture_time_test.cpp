// A picture that leaps far past the ones before waits for the next: where that one goes on
// from the leap (a pause), the picture keeps its time; where it comes back (a damaged
// stamp), the picture shows among its neighbours.
#include <gtest/gtest.h>

#include "media/encoding/stray_picture_time.h"

namespace pelvor::test {
namespace stray_picture_time_test {

TEST(StrayPictureTimeTest, ALeapIsFarPastTheStepBeforeAndTwoOutputFrames) {
    const struct {
        const char* name;
        TPictureLeap before;
        double ts, frame;
        bool leaps;
    } cases[] = {
        {"+30 s at a picture every 4 s", {64, 4}, 98, 4, true},
        {"+30 s at 25 pictures a second", {4, 0.04}, 34.04, 0.04, true},
        {"a steady step", {64, 4}, 68, 4, false},
        {"three steps", {64, 4}, 76, 1, false},
        // 0.48 - 0.44 and 0.60 - 0.48 in doubles: three ticks of 25 after one, a hair over.
        {"three ticks after one, as rounded", {0.48, 0.48 - 0.44}, 0.6, 0.04, false},
        {"four ticks after one", {0.48, 0.48 - 0.44}, 0.64, 0.04, true},
        {"within two output frames", {1, 0.04}, 1.2, 0.1, false},
        {"no step known yet", {64, 0}, 98, 4, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeapsFrom(c.before, c.ts, c.frame), c.leaps) << c.name;
}

TEST(StrayPictureTimeTest, TheNextPictureTellsAPauseFromADamagedStamp) {
    const struct {
        const char* name;
        TPictureLeap before;
        double leapt, next, shown;
    } cases[] = {
        {"the clock goes on from the leap: a pause", {64, 4}, 98, 102, 98},
        {"the next back on the old clock", {64, 4}, 98, 72, 68},
        {"at 25 pictures a second", {4, 0.04}, 34.04, 4.08, 4.04},
        {"the next sooner than a step", {64, 4}, 98, 66, 65},
        {"the next behind the one before", {64, 4}, 98, 60, 68},
        // Halfway back is no return: a slide show slowing down.
        {"the next past half the leap", {64, 4}, 98, 90, 98},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LeapingPictureTime(c.before, c.leapt, c.next), c.shown) << c.name;
}

} // namespace stray_picture_time_test
} // namespace pelvor::test
