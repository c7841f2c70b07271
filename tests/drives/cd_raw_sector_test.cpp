/*
 * Checks the handling of raw CD sectors: descrambling, the search for a sync pattern in a buffer,
 * and the regrouping of subchannel bits. The scrambler table ties the first two together, since
 * the search buffers are built by scrambling a header with it. The subchannel test stands apart
 * and needs neither.
 */
#include "drives/reading/cd_raw_sector.h"

#include <gtest/gtest.h>
#include <vector>

namespace pelvor {
namespace cd_raw_sector_test {

TEST(CdRawSectorTest, ScramblerStartsAsPublishedAndIsItsOwnInverse) {
    const auto& table = Ecma130Scrambler();
    EXPECT_EQ(table[0], 0x01);
    EXPECT_EQ(table[1], 0x80);
    EXPECT_EQ(table[2], 0x00);
    EXPECT_EQ(table[3], 0x60);

    std::vector<std::uint8_t> sector(kRawSectorSize);
    for (std::size_t i = 0; i < sector.size(); ++i)
        sector[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> original = sector;
    DescrambleRawSector(sector);
    EXPECT_EQ(std::vector(sector.begin(), sector.begin() + 12),
              std::vector(original.begin(), original.begin() + 12));
    // Without this check a descrambler that did nothing would also pass the round trip.
    EXPECT_NE(sector, original);
    DescrambleRawSector(sector);
    EXPECT_EQ(sector, original);
}

// A scrambled sector header of 00:02:16, mode 1, placed at `at`.
std::vector<std::uint8_t> BufferWithSync(std::size_t at) {
    std::vector<std::uint8_t> buffer(kRawSectorSize + 64, 0x55);
    const std::uint8_t sync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::copy(std::begin(sync), std::end(sync), buffer.begin() + at);
    const std::uint8_t header[4] = {0x00, 0x02, 0x16, 0x01};
    // XOR with the table scrambles the header, so the search must apply the same table to read it;
    // table byte 0 belongs to sector byte 12, just after the sync.
    for (int k = 0; k < 4; ++k)
        buffer[at + 12 + k] = header[k] ^ Ecma130Scrambler()[k];
    return buffer;
}

TEST(CdRawSectorTest, FindSectorSyncUpToOffset2336) {
    std::uint32_t offset = 0;
    std::int32_t frame = 0;
    std::uint8_t mode = 0;
    // Sync and header take 16 bytes, so 2336 is the last start that ends within 2352. BCD 00:02:16
    // is 2 * 75 + 16 = 166.
    ASSERT_TRUE(FindSectorSync(BufferWithSync(2336), offset, frame, mode));
    EXPECT_EQ(offset, 2336u);
    EXPECT_EQ(frame, 166);
    EXPECT_EQ(mode, 1);
    offset = 7;
    // The buffer still holds the whole header here, so the search range is the limit, and a failed
    // search leaves the offset as it was.
    EXPECT_FALSE(FindSectorSync(BufferWithSync(2337), offset, frame, mode));
    EXPECT_EQ(offset, 7u);
    const auto shortBuffer = BufferWithSync(0);
    EXPECT_FALSE(FindSectorSync(std::span(shortBuffer).first(2000), offset, frame, mode));
}

TEST(CdRawSectorTest, DeinterleaveSubchannel) {
    std::array<std::uint8_t, 96> source{};
    source.fill(0x80);
    std::array<std::uint8_t, 96> packed{};
    DeinterleaveSubchannel(source, packed);
    for (std::size_t i = 0; i < 96; ++i)
        EXPECT_EQ(packed[i], i < 12 ? 0xFF : 0x00) << i;

    // In place, one Q bit in the second source byte.
    std::array<std::uint8_t, 96> same{};
    // Bit 6 of source byte 1 is the second bit of its channel, hence 0x40 in byte 12, the first
    // byte of the second group of twelve.
    same[1] = 0x40;
    DeinterleaveSubchannel(same, same);
    for (std::size_t i = 0; i < 96; ++i)
        EXPECT_EQ(same[i], i == 12 ? 0x40 : 0x00) << i;
}

} // namespace cd_raw_sector_test
} // namespace pelvor
