// Sector reads of MediumReader: reads that follow one another are served from one read of
// the sectors ahead, with the same bytes, and a window that cannot be read falls back to the
// sector alone.
#include "storage/medium_reader.h"

#include <gtest/gtest.h>

#include "storage_test_support.h"

namespace pelvor {
namespace medium_reader_test {

using test::Bytes;
using test::MemoryStream;

constexpr std::uint32_t kSectors = 40;

MemoryStream NumberedSectors() {
    Bytes data;
    for (std::uint32_t k = 0; k < kSectors; ++k)
        data.insert(data.end(), MediumReader::kSectorSize, static_cast<std::uint8_t>(k));
    return MemoryStream(std::move(data));
}

TEST(MediumReaderTest, SectorsReadOneAfterAnotherKeepTheirBytes) {
    MemoryStream stream = NumberedSectors();
    MediumReader medium(stream);
    // Runs, jumps back into a window read before, and a run up to the medium's end.
    for (const std::uint32_t sector : {5u, 6u, 7u, 30u, 31u, 32u, 6u, 7u, 38u, 39u, 0u, 1u, 2u}) {
        Bytes buffer;
        ASSERT_TRUE(medium.ReadSector(buffer, sector)) << sector;
        EXPECT_EQ(buffer, Bytes(MediumReader::kSectorSize, static_cast<std::uint8_t>(sector)))
            << sector;
    }
    Bytes buffer;
    EXPECT_FALSE(medium.ReadSector(buffer, kSectors));
}

TEST(MediumReaderTest, AWindowThatCannotBeReadFallsBackToTheSector) {
    MemoryStream stream = NumberedSectors();
    stream.FailReadsFrom(10 * MediumReader::kSectorSize);
    MediumReader medium(stream);
    Bytes buffer;
    ASSERT_TRUE(medium.ReadSector(buffer, 8));
    ASSERT_TRUE(medium.ReadSector(buffer, 9));
    EXPECT_EQ(buffer, Bytes(MediumReader::kSectorSize, 9));
    EXPECT_FALSE(medium.ReadSector(buffer, 10));
}

} // namespace medium_reader_test
} // namespace pelvor
