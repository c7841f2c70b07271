/*
 * Maps ratings between stars and percent so that stars survive a round trip (4 gives 75, then 4)
 * but percent may not (30 gives 2, then 25).
 */
#include "picture/metadata/rating_scales.h"

namespace pelvor {

int StarsToPercent(int stars) {
    static constexpr int kPercentOfStars[] = {0, 1, 25, 50, 75, 99};
    if (stars == -1) return -1;
    return stars >= 0 && stars <= 5 ? kPercentOfStars[stars] : 0;
}

int PercentToStars(int percent) {
    if (percent == -1 || percent == 0) return percent;
    if (percent < 0 || percent > 100) return 0;
    if (percent < 25) return 1;
    if (percent < 50) return 2;
    if (percent < 75) return 3;
    if (percent < 90) return 4;
    return 5;
}

} // namespace pelvor
