/*
 * Checks conversions between minute:second:frame addresses and frame numbers, from binary and BCD
 * input and back.
 */
#include "drives/media/cd_address.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace cd_address_test {

TEST(CdAddressTest, MsfToFrame) {
    // At 75 frames a second 90:00:01 is 405001, and taking off 450000 gives -44999; 90:00:00
    // itself stays at 405000.
    const struct {
        std::uint8_t m, s, f;
        std::int32_t frame;
    } cases[] = {
        {0xFF, 0xFF, 0xFF, -1}, {0, 2, 0, 150},     {90, 0, 1, -44999},
        {89, 59, 74, 404999},   {90, 0, 0, 405000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MsfToFrame(c.m, c.s, c.f), c.frame) << int(c.m);
}

TEST(CdAddressTest, BcdAndBack) {
    EXPECT_EQ(BcdMsfToFrame(0x97, 0x00, 0x00), -13500);
    EXPECT_EQ(BcdMsfToFrame(0x00, 0x02, 0x16), 166);
    std::uint8_t m = 0, s = 0, f = 0;
    // Adding 450000 back gives 436500, which is 97 * 4500.
    FrameToMsf(-13500, m, s, f);
    EXPECT_EQ(m, 97);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(f, 0);
    FrameToMsf(404999, m, s, f);
    EXPECT_EQ(MsfToFrame(m, s, f), 404999);
}

} // namespace cd_address_test
} // namespace pelvor
