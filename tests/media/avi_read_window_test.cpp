#include "media/demux/avi/avi_read_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
}

namespace pelvor {
namespace avi_read_window_test {

// A file in memory behind an AVIOContext that counts the bytes read from it.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::int64_t at = 0;
    std::int64_t read = 0;
};

int ReadMemory(void* opaque, std::uint8_t* out, int size) {
    auto& file = *static_cast<MemoryFile*>(opaque);
    const auto count = int(std::min<std::int64_t>(size, std::int64_t(file.bytes.size()) - file.at));
    if (count <= 0) return AVERROR_EOF;
    std::memcpy(out, file.bytes.data() + file.at, std::size_t(count));
    file.at += count;
    file.read += count;
    return count;
}

std::int64_t SeekMemory(void* opaque, std::int64_t offset, int whence) {
    auto& file = *static_cast<MemoryFile*>(opaque);
    if (whence == AVSEEK_SIZE) return std::int64_t(file.bytes.size());
    if (whence != SEEK_SET || offset < 0) return AVERROR(EINVAL);
    return file.at = offset;
}

class AviReadWindow : public ::testing::Test {
protected:
    // A file of `size` bytes none of which equals its neighbour's pattern by chance.
    void MakeFile(std::size_t size) {
        file.bytes.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            file.bytes[i] = std::uint8_t(i * 2654435761u >> 13);
        constexpr int kBuffer = 32 * 1024;
        pb = avio_alloc_context(static_cast<std::uint8_t*>(av_malloc(kBuffer)), kBuffer, 0, &file,
                                ReadMemory, nullptr, SeekMemory);
        ASSERT_NE(pb, nullptr);
    }
    void TearDown() override {
        if (pb) av_freep(&pb->buffer);
        avio_context_free(&pb);
    }
    // Reads a payload through the window and holds it against the file's bytes.
    void ExpectPayload(std::int64_t position, std::uint32_t size) {
        std::vector<std::uint8_t> out(size);
        ASSERT_TRUE(window.Read(*pb, position, size, out.data())) << position;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), file.bytes.begin() + position))
            << "payload at " << position << " of " << size;
    }

    MemoryFile file;
    AVIOContext* pb = nullptr;
    TAviReadWindow window;
};

// Payloads handed out in time order, a sound chunk read before the pictures that lie ahead
// of it in the file, over a file several times the window's size: every payload is the
// file's bytes, and each byte is read from the file once.
TEST_F(AviReadWindow, InterleavedPayloadsReadEachByteOnce) {
    MakeFile(40u << 20);
    std::vector<std::pair<std::int64_t, std::uint32_t>> payloads;
    for (std::int64_t at = 0; at + 300'000 < std::int64_t(file.bytes.size());) {
        const auto picture = std::uint32_t(40'000 + at % 97'000);
        const std::uint32_t sound = 4'608;
        // The sound of this picture's time lies after the next picture.
        payloads.push_back({at + picture + 50'000, sound});
        payloads.push_back({at, picture});
        payloads.push_back({at + picture, 50'000});
        at += picture + 50'000 + sound;
    }
    for (const auto& [position, size] : payloads)
        ExpectPayload(position, size);
    EXPECT_LE(file.read, std::int64_t(file.bytes.size()));
}

// A payload behind the window, one far past it and one larger than the window holds are
// read from a seek; a payload past the file's end is refused.
TEST_F(AviReadWindow, PayloadsOutsideTheWindowAreReadFromASeek) {
    MakeFile(30u << 20);
    const struct {
        std::int64_t position;
        std::uint32_t size;
    } payloads[] = {
        {20 << 20, 100'000},        // far ahead: the window starts there
        {20 << 20 | 4096, 200'000}, // inside it
        {1 << 20, 70'000},          // behind it
        {2 << 20, 6u << 20},        // larger than the window holds
        {(2 << 20) + 10, 1'000},    // inside the bytes the large one passed over
        {(30 << 20) - 500, 500},    // the file's last bytes
    };
    for (const auto& payload : payloads)
        ExpectPayload(payload.position, payload.size);
    std::vector<std::uint8_t> out(1000);
    EXPECT_FALSE(window.Read(*pb, (30 << 20) - 500, 1000, out.data()));
}

} // namespace avi_read_window_test
} // namespace pelvor
