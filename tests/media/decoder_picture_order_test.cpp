// The measures of pictures' presentation times the reader's rules share.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "media/input/decoder_picture_order.h"

namespace pelvor {
namespace decoder_picture_order_test {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

TEST(DecoderPictureOrder, TheSmallestStepIsBetweenDistinctTimesInOrder) {
    const struct {
        const char* shape;
        std::vector<std::int64_t> shown;
        std::int64_t smallest;
    } cases[] = {
        {"decoding order, B pictures before their reference", {0, 3600, 1200, 2400}, 1200},
        {"a time repeated is no step", {0, 0, 3000, 3000, 4000}, 1000},
        {"one picture", {42}, kLargest},
        {"no picture", {}, kLargest},
        // Damaged times at both ends of the clock: their distance is past the largest number.
        {"times at both ends of the clock", {-kLargest, kLargest, kLargest - 5}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(SmallestStep(c.shown), c.smallest);
    }
}

} // namespace decoder_picture_order_test
} // namespace pelvor
