/*
 * Checks the conversions between drive rates and speed factors, in both directions, and the CD
 * variant that accepts several 1x rates.
 */
#include "drives/device/drive_speed.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace drive_speed_test {

TEST(DriveSpeedTest, FactorsAndRates) {
    // 0xFFFF pairs with factor -1 both ways; factor 255 also gives 0xFFFF.
    EXPECT_EQ(KBpsToSpeedFactor(0xFFFF, kCdSpeed1x), -1);
    EXPECT_EQ(KBpsToSpeedFactor(8467, kCdSpeed1x), 48);
    EXPECT_EQ(SpeedFactorToKBps(48, kCdSpeed1x), 8467);
    EXPECT_EQ(SpeedFactorToKBps(255, kCdSpeed1x), 0xFFFF);
    EXPECT_EQ(SpeedFactorToKBps(-1, kCdSpeed1x), 0xFFFF);
    EXPECT_EQ(KBpsToSpeedFactor(1385, 1385.0f), 1);
}

TEST(DriveSpeedTest, CdSpeedTriesEachOneXRate) {
    const struct {
        std::uint16_t rate;
        std::int32_t factor;
    } cases[] = {
        {0xFFFF, 0}, {1411, 8}, {7056, 40}, {1385, 8}, {1350, 8}, {1330, 8}, {1300, 0}, {265, 0},
    };
    // 1411 / 8 is about 176.4, 1350 / 8 only 168.75; 1300 fits no accepted 1x rate and gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(KBpsToCdSpeed(c.rate), c.factor) << c.rate;
}

} // namespace drive_speed_test
} // namespace pelvor
