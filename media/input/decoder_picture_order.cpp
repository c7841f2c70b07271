/*
 * Counting helpers over presentation times, which compare order and not distance.
 */
#include "media/input/decoder_picture_order.h"

#include <algorithm>
#include <limits>

namespace pelvor {

// Each picture is compared with all before it, so the cost is quadratic. For times 0, 3, 1, 2 the
// depth is 1: only 3 shows after a later-read picture.
std::size_t HeldBackDepth(std::span<const std::int64_t> shown) {
    std::size_t deepest = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        deepest = std::max(deepest, CountShown(shown.first(i), shown[i], true));
    return deepest;
}

// 17 behind is always a contradiction; 2 of 2 is one, 2 of 5 is not, and an empty side never is.
bool ContradictsDecoderOrder(std::size_t behind, std::size_t side) {
    return behind > std::size_t(kDecoderReorderDepth) || (behind > 0 && behind == side);
}

std::size_t CountShown(std::span<const std::int64_t> times, std::int64_t shown, bool later) {
    return std::size_t(std::count_if(times.begin(), times.end(), [&](std::int64_t time) {
        return later ? time > shown : time < shown;
    }));
}

// Takes a copy because it sorts. Equal times are no step: 40, 0, 40, 100 gives 40.
std::int64_t SmallestStep(std::vector<std::int64_t> shown) {
    std::sort(shown.begin(), shown.end());
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 1; i < shown.size(); ++i) {
        // Damaged times lie anywhere: a step past the largest number is none of the smallest.
        std::int64_t step = 0;
        if (shown[i] > shown[i - 1] && !__builtin_sub_overflow(shown[i], shown[i - 1], &step))
            smallest = std::min(smallest, step);
    }
    return smallest;
}

} // namespace pelvor
