// A Matroska file whose cues hold a million cue points, naming places inside the file or past
// it. FFmpeg's reader leaves cues written after the clusters for its first seek, and every
// reading from the start (the probe, a copy, a conversion) goes through the demux source
// without one: what it reads of such a file is what it reads of the file without them, and it
// hands out the same packets. Counted through the stream, never by a clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "media/demux_source.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"
#include "tests/media_conversion/matroska_elements.h"
#include "tests/storage/storage_test_support.h"

namespace pelvor::test {
namespace matroska_cues_bounds_test {

namespace fs = std::filesystem;

constexpr std::uint64_t kCues = 0x1C53BB6B;
constexpr std::uint64_t kSegment = 0x18538067;
constexpr std::size_t kCuePoints = 1'000'000;

// The bytes of a file in memory, counting what is read of them.
class CountedBytes : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    std::int32_t Read(void* buffer, std::int32_t count) override {
        const std::int32_t read = MemoryStream::Read(buffer, count);
        if (read > 0) bytes_read += read;
        return read;
    }
    std::int64_t bytes_read = 0;
};

// A second of small pictures and sound, as ffmpeg writes it: its cues after the clusters.
std::vector<char> HealthyFile(const fs::path& folder) {
    const fs::path file = folder / "healthy.mkv";
    PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=64x36:rate=25:duration=1 "
               "-f lavfi -i sine=f=440:r=48000:d=1 -c:v libx264 -preset ultrafast -c:a aac " +
               file.string());
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Append(std::vector<char>& bytes, std::initializer_list<std::uint8_t> values) {
    bytes.insert(bytes.end(), values.begin(), values.end());
}

// Writes `value` big-endian into the `count` bytes at `at`.
void Put(char* at, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        at[i] = char(value);
}

// Cue points of the video track a picture apart, each naming a cluster from `first_position`
// on, a cluster's size apart.
std::vector<char> CuePoints(std::uint64_t first_position) {
    constexpr std::uint8_t kPoint[] = {0xBB, 0x95, 0xB3, 0x84, 0, 0, 0, 0, 0xB7, 0x8D, 0xF7, 0x81,
                                       0x01, 0xF1, 0x88, 0,    0, 0, 0, 0, 0,    0,    0};
    constexpr std::size_t kTimeAt = 4, kPositionAt = 15;
    std::vector<char> cues(kCuePoints * sizeof kPoint);
    for (std::size_t i = 0; i < kCuePoints; ++i) {
        char* point = cues.data() + i * sizeof kPoint;
        std::copy(std::begin(kPoint), std::end(kPoint), point);
        Put(point + kTimeAt, i * 40, 4);
        Put(point + kPositionAt, first_position + i * 4096 % 65536, 8);
    }
    return cues;
}

struct Damaged {
    std::vector<char> bytes;
    std::size_t cue_bytes = 0;
};

// The file with its cues replaced by a million cue points (the segment's size unknown, as a
// file written live states it); positions from `first_position` on, a cluster's size apart.
Damaged WithManyCuePoints(std::vector<char> bytes, std::uint64_t first_position) {
    std::size_t cues_at = 0, cues_end = 0;
    for (const MatroskaElement& element : MatroskaElements(bytes)) {
        if (element.id == kSegment && element.body >= 8 && bytes[element.body - 8] == 0x01)
            std::fill(bytes.begin() + std::ptrdiff_t(element.body - 7),
                      bytes.begin() + std::ptrdiff_t(element.body), char(0xFF));
        if (element.id != kCues) continue;
        // Its id, before a size of one to eight bytes.
        for (std::size_t size_bytes = 1; size_bytes <= 8 && cues_at == 0; ++size_bytes)
            if (element.body >= size_bytes + 4 &&
                std::uint8_t(bytes[element.body - size_bytes - 4]) == 0x1C &&
                std::uint8_t(bytes[element.body - size_bytes - 1]) == 0x6B)
                cues_at = element.body - size_bytes - 4;
        cues_end = element.body + element.size;
    }
    EXPECT_GT(cues_at, 0u);
    const std::vector<char> cues = CuePoints(first_position);
    std::vector<char> element;
    Append(element, {0x1C, 0x53, 0xBB, 0x6B, 0x01, 0, 0, 0, 0, 0, 0, 0});
    Put(element.data() + 5, cues.size(), 7);
    element.insert(element.end(), cues.begin(), cues.end());
    Damaged damaged{{bytes.begin(), bytes.begin() + std::ptrdiff_t(cues_at)}, element.size()};
    damaged.bytes.insert(damaged.bytes.end(), element.begin(), element.end());
    damaged.bytes.insert(damaged.bytes.end(), bytes.begin() + std::ptrdiff_t(cues_end),
                         bytes.end());
    return damaged;
}

struct Reading {
    std::int64_t bytes_read = 0;
    std::size_t packets = 0;
};

Reading ReadEveryPacket(const std::vector<char>& bytes) {
    auto counted = std::make_unique<CountedBytes>(Bytes(bytes.begin(), bytes.end()));
    CountedBytes& stream = *counted;
    TDemuxOpenRequest request;
    request.file_name = "cues.mkv";
    request.stream = std::move(counted);
    std::unique_ptr<TDemuxSource> source;
    EXPECT_EQ(TDemuxSource::Open(std::move(request), source), 0);
    Reading reading;
    if (!source) return reading;
    for (TPacket packet; source->ReadPacket(packet) == 0;)
        ++reading.packets;
    reading.bytes_read = stream.bytes_read;
    return reading;
}

TEST(MatroskaCuesBounds, AMillionCuePointsAreNotReadFromTheStart) {
    ScratchFolder folder;
    const std::vector<char> healthy = HealthyFile(folder.path());
    const Reading healthy_reading = ReadEveryPacket(healthy);
    ASSERT_GT(healthy_reading.packets, 50u);
    const struct {
        const char* name;
        std::uint64_t first_position;
    } rows[] = {
        {"inside_the_file", 0},
        {"past_the_file", std::uint64_t(1) << 40},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Damaged damaged = WithManyCuePoints(healthy, row.first_position);
        ASSERT_GT(damaged.cue_bytes, 20 * kCuePoints);
        const Reading reading = ReadEveryPacket(damaged.bytes);
        EXPECT_EQ(reading.packets, healthy_reading.packets);
        EXPECT_LE(reading.bytes_read, healthy_reading.bytes_read + 64 * 1024);
    }
}

} // namespace matroska_cues_bounds_test
} // namespace pelvor::test
