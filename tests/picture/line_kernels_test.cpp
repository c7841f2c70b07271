// The chroma and deinterlacing line kernels at every level against their formulas: widths 1
// to 67, every shift pair, misaligned lines, and nothing written past the line.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "picture/kernels/chroma_lines.h"
#include "picture/kernels/pixel_kernels.h"
#include "tests/picture/picture_test_support.h"

namespace pelvor {
namespace line_kernels_test {

// Each line kernel is bound at every level present and compared, byte by byte, with a plain scalar
// formula written out in the test. Sources are pseudo-random with fixed seeds, so a failure
// repeats. Outputs go into a buffer whose surroundings hold a known byte; the guards are checked
// before the samples, and the start of the line moves with its width so that many alignments and
// tail lengths are met. Two tests differ: one checks a single block with known values, the other
// the multi-line chroma splitter, using planes of unequal stride.
constexpr int kGuard = 16;
constexpr std::uint8_t kGuardByte = 0xC3;

// Only the low eight bits of each random number are kept; the same seed gives the same bytes on
// every run.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = std::uint8_t(random());
    return bytes;
}

// A destination line of `count` bytes at `offset` in a guarded buffer.
struct GuardedLine {
    // The offset widens the front guard, and 16 guard bytes always follow the line. With count 5
    // and offset 5 the buffer has 42 bytes, the line takes 21 to 25, and the guards are 0 to 20
    // and 26 to 41.
    GuardedLine(int count, int offset)
        : bytes(std::size_t(count + offset) + 2 * kGuard, kGuardByte), start(kGuard + offset),
          count(count) {}
    std::uint8_t* data() { return bytes.data() + start; }
    bool GuardsKept() const {
        for (int i = 0; i < int(bytes.size()); ++i)
            if ((i < start || i >= start + count) && bytes[std::size_t(i)] != kGuardByte)
                return false;
        return true;
    }
    std::vector<std::uint8_t> bytes;
    int start, count;
};

TEST(LineKernels, SubSampleLineTakesTheTruncatedMeanOfEachBlock) {
    // The widest served block needs 67 * 4 = 268 bytes of a row, which fits the stride, and four
    // rows cover the tallest.
    const std::int32_t stride = 300;
    const std::vector<std::uint8_t> block = RandomBytes(std::size_t(stride) * 4, 5);
    for (const std::uint16_t level : test::PresentKernelLevels()) {
        const TPixelKernels kernels = BindPixelKernels(level);
        for (int xs = 0; xs < 5; ++xs)
            for (int ys = 0; ys < 5; ++ys)
                for (int width = 1; width <= 67; ++width) {
                    SCOPED_TRACE(testing::Message() << "level " << level << " shifts " << xs << ","
                                                    << ys << " width " << width);
                    // Only the low two bits of a shift count, so 4 behaves as 0.
                    const int x = xs & 3, y = ys & 3;
                    // Blocks of 1x1, 2x1, 1x2, 2x2, 4x1 and 4x4 are served. Other pairs, such as
                    // 4x2 or a width of 8, must leave the output untouched.
                    const bool served = (x <= 1 && y <= 1) || (x == 2 && (y == 0 || y == 2));
                    GuardedLine out(width, width % 16);
                    kernels.SubSampleLine(block.data(), out.data(), width, stride, xs, ys);
                    ASSERT_TRUE(out.GuardsKept());
                    for (int i = 0; i < width; ++i) {
                        if (!served) {
                            ASSERT_EQ(out.data()[i], kGuardByte) << "nothing written";
                            continue;
                        }
                        int sum = 0;
                        for (int k = 0; k < (1 << y); ++k)
                            for (int j = 0; j < (1 << x); ++j)
                                sum += block[std::size_t(k * stride + (i << x) + j)];
                        // Shifting the whole sum once truncates once; averaging in steps could
                        // lose more than this formula allows.
                        ASSERT_EQ(out.data()[i], sum >> (x + y)) << "output " << i;
                    }
                }
    }
}

TEST(LineKernels, SubSampleLineMeansAreTruncated) {
    const std::uint8_t row[4] = {200, 200, 10, 10};
    for (const std::uint16_t level : test::PresentKernelLevels()) {
        std::uint8_t out = 0;
        // One 4x1 block: 200 + 200 + 10 + 10 = 420, and 420 >> 2 = 105. The sum exceeds a byte, so
        // it has to be held in something wider.
        BindPixelKernels(level).SubSampleLine(row, &out, 1, 4, 2, 0);
        EXPECT_EQ(out, 105);
    }
}

TEST(LineKernels, SplitChromaPairsSeparatesEvenAndOddBytes) {
    // The extra byte allows for odd counts, which start reading at index 1: for 67 pairs the last
    // byte read is 134.
    const std::vector<std::uint8_t> pairs = RandomBytes(2 * 67 + 1, 6);
    for (const std::uint16_t level : test::PresentKernelLevels()) {
        const TPixelKernels kernels = BindPixelKernels(level);
        for (int count = 0; count <= 67; ++count) {
            SCOPED_TRACE(testing::Message() << "level " << level << " count " << count);
            // The two outputs start at different offsets, so a kernel cannot rely on both sharing
            // an alignment. At count 0 the whole buffer is guard.
            GuardedLine u(count, count % 16), v(count, (count + 5) % 16);
            kernels.SplitChromaPairs(pairs.data() + count % 2, u.data(), v.data(), count);
            ASSERT_TRUE(u.GuardsKept());
            ASSERT_TRUE(v.GuardsKept());
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(u.data()[i], pairs[std::size_t(count % 2 + 2 * i)]);
                ASSERT_EQ(v.data()[i], pairs[std::size_t(count % 2 + 2 * i + 1)]);
            }
        }
    }
}

TEST(LineKernels, SplitChromaLinesAdvancesEachPlaneByItsStride) {
    const std::vector<std::uint8_t> source = RandomBytes(3 * 40, 7);
    std::vector<std::uint8_t> u(3 * 24, 0), v(3 * 20, 0);
    // Three strides that differ from each other and from the 17 samples written expose a mixed-up
    // advance. The bytes after sample 16 of each plane line must stay 0.
    SplitChromaLines(source.data(), 40, u.data(), 24, v.data(), 20, 17, 3);
    for (int line = 0; line < 3; ++line)
        for (int i = 0; i < 24; ++i) {
            const std::uint8_t expectedU = i < 17 ? source[std::size_t(line * 40 + 2 * i)] : 0;
            EXPECT_EQ(u[std::size_t(line * 24 + i)], expectedU);
            if (i < 20) {
                const std::uint8_t expectedV =
                    i < 17 ? source[std::size_t(line * 40 + 2 * i + 1)] : 0;
                EXPECT_EQ(v[std::size_t(line * 20 + i)], expectedV);
            }
        }
    std::vector<std::uint8_t> untouched(8, 9);
    // Zero lines must write nothing, even with a nonzero width.
    SplitChromaLines(source.data(), 40, untouched.data(), 4, untouched.data() + 4, 4, 2, 0);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(8, 9));
}

TEST(LineKernels, DeinterlaceLineIsTheLimitedFiveTapFilter) {
    struct Limits {
        int lo, hi;
    };
    // The last pair reaches outside a byte and has to act as 0 to 255.
    const Limits limits[] = {{16, 235}, {16, 239}, {0, 255}, {-20, 400}};
    std::vector<std::vector<std::uint8_t>> lines;
    for (unsigned k = 0; k < 5; ++k)
        lines.push_back(RandomBytes(80, 10 + k));
    // Extremes: overshoot on both sides.
    for (int i = 0; i < 80; i += 7) {
        // Here the filter gives (-510 + 4) / 8, rounded down to -64, which the lower limit must
        // catch.
        lines[0][std::size_t(i)] = lines[4][std::size_t(i)] = 255;
        lines[1][std::size_t(i)] = lines[2][std::size_t(i)] = lines[3][std::size_t(i)] = 0;
    }
    for (int i = 3; i < 80; i += 7) {
        lines[0][std::size_t(i)] = lines[4][std::size_t(i)] = 0;
        // The opposite case gives (2550 + 4) / 8 = 319, above any upper limit. Starting at 3 with
        // the same step of 7 keeps these columns apart from the ones above.
        lines[1][std::size_t(i)] = lines[2][std::size_t(i)] = lines[3][std::size_t(i)] = 255;
    }
    for (const std::uint16_t level : test::PresentKernelLevels()) {
        const TPixelKernels kernels = BindPixelKernels(level);
        for (const Limits& limit : limits)
            for (int width = 0; width <= 67; ++width) {
                SCOPED_TRACE(testing::Message() << "level " << level << " limits " << limit.lo
                                                << ".." << limit.hi << " width " << width);
                const int skew = width % 3; // source lines misaligned too
                GuardedLine out(width, width % 16);
                kernels.DeinterlaceLine(lines[0].data() + skew, lines[1].data() + skew,
                                        lines[2].data() + skew, lines[3].data() + skew,
                                        lines[4].data() + skew, out.data(), width, limit.lo,
                                        limit.hi);
                ASSERT_TRUE(out.GuardsKept());
                const int lo = std::clamp(limit.lo, 0, 255), hi = std::clamp(limit.hi, 0, 255);
                for (int i = 0; i < width; ++i) {
                    auto at = [&](int k) {
                        return int(lines[std::size_t(k)][std::size_t(i + skew)]);
                    };
                    // The weights -1, 4, 2, 4, -1 add up to 8, so a flat area keeps its value; the
                    // final 4 rounds to nearest.
                    const int sum = -at(0) + 4 * at(1) + 2 * at(2) + 4 * at(3) - at(4) + 4;
                    // Integer division in C++ rounds towards zero, so negative sums are turned
                    // round to get the floor: -506 gives -64, not -63.
                    const int v = sum >= 0 ? sum / 8 : -((-sum + 7) / 8);
                    ASSERT_EQ(out.data()[i], std::clamp(v, lo, hi)) << "sample " << i;
                }
            }
    }
}

} // namespace line_kernels_test
} // namespace pelvor
