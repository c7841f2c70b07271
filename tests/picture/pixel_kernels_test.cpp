// Every bound level of every kernel against the portable one: counts 0 to 300, lines at
// every offset within a vector, and the bytes around the line untouched.
#include <array>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "foundation/cpu_info.h"
#include "picture/kernels/pixel_kernels.h"
#include "tests/picture/picture_test_support.h"

namespace pelvor {
namespace pixel_kernels_test {

// The guard in front of the line is checked for its fixed value. Behind the line at least 65 bytes
// of the earlier pattern remain, and comparing the two buffers covers them.
constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

using Kernel = std::function<void(const TPixelKernels&, std::uint8_t* dst, std::int32_t count)>;

// run takes its count in elements, so a test line is count * bytesPerElement bytes long, at most
// 1200 for 4-byte pixels.
struct KernelCase {
    const char* name;
    int bytesPerElement;
    Kernel run;
};

const std::uint8_t* Source() {
    static const std::vector<std::uint8_t> source = [] {
        std::vector<std::uint8_t> bytes(4096);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = std::uint8_t(i * 37 + 11);
        return bytes;
    }();
    return source.data();
}

const KernelCase kCases[] = {
    {"FastMove", 1,
     [](const TPixelKernels& k, std::uint8_t* d, std::int32_t n) { k.FastMove(Source(), d, n); }},
    {"FastMoveAligned", 1,
     [](const TPixelKernels& k, std::uint8_t* d, std::int32_t n) {
         // The source is on a 16-byte boundary, and the copy runs only if the destination is too.
         // For other destinations this case writes nothing.
         alignas(16) static std::array<std::uint8_t, 1024> aligned;
         std::memcpy(aligned.data(), Source(), aligned.size());
         if (reinterpret_cast<std::uintptr_t>(d) % 16 == 0) k.FastMove(aligned.data(), d, n);
     }},
    {"FillPixels16", 2,
     [](const TPixelKernels& k, std::uint8_t* d, std::int32_t n) {
         k.FillPixels16(d, n, 0xBEEFBEEF);
     }},
    {"FillPixels24", 3,
     [](const TPixelKernels& k, std::uint8_t* d, std::int32_t n) {
         k.FillPixels24(d, n, 0xFF123456);
     }},
    {"FillPixels32", 4,
     [](const TPixelKernels& k, std::uint8_t* d, std::int32_t n) {
         k.FillPixels32(d, n, 0x89ABCDEF);
     }},
    {"SetPixelChannel32", 4,
     [](const TPixelKernels& k, std::uint8_t* d, std::int32_t n) {
         // The values start at 0x100 and so exceed a byte: every level has to treat the upper bits
         // as the portable kernel does.
         for (int channel = 0; channel < 4; ++channel)
             k.SetPixelChannel32(d, n, channel, 0x100u + 40u * channel);
     }},
};

TEST(PixelKernels, EveryLevelWritesThePortableBytesAndNothingElse) {
    const TPixelKernels plain = BindPixelKernels(0);
    // Level 0 is in the list as well, so the portable kernels also go through the guard check.
    for (const std::uint16_t level : test::PresentKernelLevels()) {
        const TPixelKernels bound = BindPixelKernels(level);
        for (const KernelCase& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << " at level " << level);
            // Counts below 40 run at all 16 offsets, longer ones at 0, 5, 10 and 15.
            for (std::int32_t count = 0; count <= 300; ++count)
                for (std::size_t offset = 0; offset < 16; offset += (count < 40 ? 1 : 5)) {
                    const std::size_t bytes = std::size_t(count) * c.bytesPerElement;
                    std::vector<std::uint8_t> expected(bytes + 2 * kGuard + 16);
                    for (std::size_t i = 0; i < expected.size(); ++i)
                        expected[i] = std::uint8_t(i * 7); // earlier contents, not zero
                    // Both buffers start out identical, so a difference after the runs comes from
                    // the kernels.
                    std::vector<std::uint8_t> actual = expected;
                    std::memset(expected.data() + offset, kGuardByte, kGuard);
                    std::memset(actual.data() + offset, kGuardByte, kGuard);
                    c.run(plain, expected.data() + offset + kGuard, count);
                    c.run(bound, actual.data() + offset + kGuard, count);
                    ASSERT_EQ(expected, actual) << "count " << count << " offset " << offset;
                    for (std::size_t i = 0; i < kGuard; ++i)
                        ASSERT_EQ(actual[offset + i], kGuardByte);
                }
        }
    }
}

TEST(PixelKernels, PortableResults) {
    // The portable kernels are the reference for the other levels, so they are checked here
    // against written-out bytes. The colour is stored low byte first, and byte 9 shows that the
    // third pixel does not spill into a fourth byte.
    const TPixelKernels k = BindPixelKernels(0);
    std::uint8_t line[16] = {};
    k.FillPixels24(line, 3, 0x00332211);
    const std::uint8_t rgb[9] = {0x11, 0x22, 0x33, 0x11, 0x22, 0x33, 0x11, 0x22, 0x33};
    EXPECT_EQ(std::memcmp(line, rgb, 9), 0);
    EXPECT_EQ(line[9], 0);
    std::uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The count is in pixels and the channel is a byte offset within each, so bytes 3 and 7
    // change.
    k.SetPixelChannel32(pixels, 2, 3, 0xEE);
    const std::uint8_t set[8] = {1, 2, 3, 0xEE, 5, 6, 7, 0xEE};
    EXPECT_EQ(std::memcmp(pixels, set, 8), 0);
}

TEST(PixelKernels, TheProcessWideTableIsTheBestLevelPresent) {
    const TPixelKernels best = BindPixelKernels(CpuInfo().SimdSet);
    // Equal function pointers show that both tables were bound to the same kernel; one entry
    // stands in for the table.
    EXPECT_EQ(PixelKernels().FillPixels32, best.FillPixels32);
}

} // namespace pixel_kernels_test
} // namespace pelvor
