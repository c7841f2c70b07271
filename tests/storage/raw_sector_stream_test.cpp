// The user data of raw sectors read as one stream: any position and length, clones, a file
// cut short, and layouts that cannot hold user data.
#include <gtest/gtest.h>

#include "storage/raw_sector_stream.h"
#include "storage_test_support.h"

namespace pelvor {
namespace raw_sector_stream_test {

using namespace test;

constexpr std::size_t kRaw = 2352;
// User data starts 24 bytes into a sector, which leaves 2352 - 24 - 2048 = 280 filler bytes behind
// it.
constexpr std::size_t kOffset = 24;

class RawSectorStreamTest : public ::testing::Test {
protected:
    // Four raw sectors filled with 0xEE around their user data; the stream shows sectors 1-3.
    void SetUp() override {
        Bytes file(4 * kRaw, 0xEE);
        const Bytes user = Pattern(4 * 2048, 9);
        for (std::size_t s = 0; s < 4; ++s)
            std::copy_n(user.begin() + static_cast<std::ptrdiff_t>(s * 2048), 2048,
                        file.begin() + static_cast<std::ptrdiff_t>(s * kRaw + kOffset));
        // The stream starts at sector 1, so the user data of sector 0 is left out and 3 * 2048 =
        // 6144 bytes are expected.
        expected_.assign(user.begin() + 2048, user.end());
        path_ = folder_.file("data.bin");
        WriteFile(path_, file);
    }

    // The layout gives the sector size, the offset of the user data, the first sector and the
    // sector count. A test that changes the file on disk does so before calling this.
    std::unique_ptr<TRawSectorStream> Open(std::uint32_t sectors = 3) {
        std::shared_ptr<TZelFileStream> file = TZelFileStream::Create_to_read(path_);
        return std::make_unique<TRawSectorStream>(file, TRawSectorLayout{2352, 24, 1, sectors});
    }

    ScratchFolder folder_;
    std::string path_;
    Bytes expected_;
};

TEST_F(RawSectorStreamTest, ReadsGiveTheUserDataAtAnyPositionAndLength) {
    // Reads beyond the end are shortened: 500 bytes at 6000 give 6144 - 6000 = 144. The read of
    // 2050 bytes at 2047 touches three sectors, taking 1 + 2048 + 1 bytes.
    const struct {
        std::int64_t Position;
        std::int32_t Count;
        std::int32_t Got;
    } cases[] = {
        {0, 2048, 2048},    {0, 6144, 6144},  {100, 50, 50},     {2000, 100, 100},
        {2047, 2050, 2050}, {6000, 500, 144}, {6144, 10, 0},     {9000, 10, 0},
        {1, 6143, 6143},    {4096, 0, 0},     {0, 100000, 6144},
    };
    auto stream = Open();
    EXPECT_EQ(stream->GetSize(), 6144);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Position << "+" << c.Count);
        // At least one byte is allocated so that a read of zero bytes still passes a real buffer.
        Bytes buffer(static_cast<std::size_t>(std::max(c.Count, 1)));
        ASSERT_EQ(stream->ReadAt(c.Position, buffer.data(), c.Count), c.Got);
        // Position 9000 is past the expected data, so the iterator is held at its end, where zero
        // bytes are compared.
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.Got,
                               expected_.begin() + std::min<std::int64_t>(c.Position, 6144)));
    }
    // A negative position is an error, unlike a position past the end, which gives 0.
    EXPECT_EQ(stream->ReadAt(-1, expected_.data(), 1), -1);
}

TEST_F(RawSectorStreamTest, ClonesAndSequentialReadsKeepTheirOwnPositions) {
    auto stream = Open();
    Bytes first(3000);
    ASSERT_EQ(stream->Read(first.data(), 3000), 3000);
    // The clone starts at position 0 although the original already stands at 3000, and reading the
    // clone to its end does not move the original.
    std::unique_ptr<TStream> clone = stream->clone();
    Bytes cloned(6144);
    ASSERT_EQ(clone->Read(cloned.data(), 6144), 6144);
    EXPECT_EQ(cloned, expected_);
    Bytes rest(6144);
    // 6144 - 3000 = 3144 bytes remain for the original.
    ASSERT_EQ(stream->Read(rest.data(), 6144), 3144);
    rest.resize(3144);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, expected_);
    EXPECT_EQ(stream->Seek(-10, TSeekOrigin::soEnd), 6134);
    // The stream cannot be written to, and reports that with -1 instead of an exception.
    EXPECT_EQ(stream->Write(first.data(), 1), -1);
}

TEST_F(RawSectorStreamTest, AFileCutShortEndsWithItsLastByte) {
    // Sectors 1 and 2 are whole; 1000 bytes of sector 3's user data are left.
    std::filesystem::resize_file(path_, 3 * kRaw + kOffset + 1000);
    auto stream = Open();
    Bytes buffer(6144);
    // Two whole sectors and the remainder give 2048 + 2048 + 1000 = 5096 bytes, though the layout
    // still names three sectors.
    ASSERT_EQ(stream->ReadAt(0, buffer.data(), 6144), 5096);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 5096, expected_.begin()));
    EXPECT_EQ(stream->ReadAt(5000, buffer.data(), 1000), 96);
    EXPECT_EQ(stream->ReadAt(5096, buffer.data(), 10), 0);
}

TEST_F(RawSectorStreamTest, LayoutsWithoutRoomForUserDataAreRefused) {
    // The first layout is one byte short of 2048. In the second, 305 + 2048 = 2353 runs one byte
    // past the sector, and the third has a negative offset.
    const TRawSectorLayout layouts[] = {{2047, 0, 0, 1}, {2352, 305, 0, 1}, {2352, -1, 0, 1}};
    for (const TRawSectorLayout& layout : layouts)
        EXPECT_THROW(TRawSectorStream(TZelFileStream::Create_to_read(path_), layout), EStreamError)
            << layout.PhysicalSectorSize << " " << layout.PhysicalSectorOffset;
    EXPECT_THROW(TRawSectorStream(nullptr, TRawSectorLayout{}), EStreamError);
}

} // namespace raw_sector_stream_test
} // namespace pelvor
