/*
 * Checks the loads and stores in fixed byte order, and the reader and writer that keep within
 * their arrays and report through ok().
 */
#include "foundation/byte_order.h"

#include <array>
#include <gtest/gtest.h>

namespace pelvor {
namespace byte_order_test {

TEST(ByteOrderTest, LoadsAndStoresBothOrders) {
    std::array<std::uint8_t, 8> b{};
    StoreBE32(b.data(), 0x01020304);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(LoadBE32(b.data()), 0x01020304u);
    // The bytes 01 02 03 04 read from the low end put 04 on top, so mixed-up orders show.
    EXPECT_EQ(LoadLE32(b.data()), 0x04030201u);
    StoreLE64(b.data(), 0x1122334455667788ull);
    EXPECT_EQ(b[0], 0x88);
    EXPECT_EQ(LoadLE64(b.data()), 0x1122334455667788ull);
    StoreBE24(b.data(), 0xABCDEF);
    EXPECT_EQ(LoadBE24(b.data()), 0xABCDEFu);
}

TEST(ByteOrderTest, ReaderFailsPastTheEndAndStaysFailed) {
    const std::array<std::uint8_t, 5> b{0, 1, 2, 3, 4};
    ByteReader r(b);
    EXPECT_EQ(r.BE16(), 0x0001);
    EXPECT_EQ(r.BE16(), 0x0203);
    EXPECT_TRUE(r.ok());
    // Four of the five bytes are used, so a two-byte read cannot be met.
    EXPECT_EQ(r.BE16(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.U8(), 0); // the remaining byte is no longer handed out
    EXPECT_TRUE(r.Bytes(1).empty());
}

TEST(ByteOrderTest, ReaderRejectsOverflowingLengths) {
    const std::array<std::uint8_t, 4> b{};
    ByteReader r(b, 2);
    // 2 + SIZE_MAX wraps to 1: a bounds check that adds the length to a position of 2 would let
    // this through.
    EXPECT_TRUE(r.Bytes(SIZE_MAX).empty());
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(ByteReader(b, 5).ok());
}

TEST(ByteOrderTest, WriterStopsAtTheEnd) {
    std::array<std::uint8_t, 3> b{};
    ByteWriter w(b);
    w.BE16(0xBEEF);
    w.BE16(0x1234);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(b[0], 0xBE);
    EXPECT_EQ(b[2], 0); // the failed write left the buffer alone
}

} // namespace byte_order_test
} // namespace pelvor
