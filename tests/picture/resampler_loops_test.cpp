// The resampling loops of every present level against a 32-bit scalar reference: random
// tables of 1 to 48 taps, odd widths, and guard bytes around every destination.
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "picture/kernels/resample_loops.h"
#include "picture/scale/resample_kernels.h"
#include "tests/picture/picture_test_support.h"

namespace pelvor {
namespace resampler_loops_test {

constexpr std::uint8_t kResampleGuard = 0xA5;
// Counts elements of the guarded buffer, so around the 16-bit lines it makes 64 bytes on either
// side.
constexpr std::int32_t kResampleGuardBytes = 32;

// Random weights summing to 64 whose magnitudes add up to at most 128.
std::vector<std::int32_t> RandomWeights(std::mt19937& random, std::int32_t taps) {
    std::vector<std::int32_t> w(std::size_t(taps), 0);
    std::int32_t budget = 32; // negative weight allowed
    for (auto& v : w) {
        const std::int32_t neg = std::min<std::int32_t>(budget, std::int32_t(random() % 6));
        v = -neg;
        budget -= neg;
    }
    std::int32_t sum = 0;
    for (auto v : w)
        sum += v;
    for (std::int32_t left = 64 - sum; left > 0; --left)
        ++w[random() % std::size_t(taps)];
    return w;
}

// A table of `count` filters, `lanes` per descriptor, positions index x mult below limit.
TFilterBank RandomBank(std::mt19937& random, std::int32_t count, std::int32_t taps,
                       std::int32_t lanes, std::int32_t mult, std::int32_t limit) {
    // Positions are drawn independently, so they may repeat and come in any order, unlike the
    // neighbouring taps of a real kernel.
    TFilterBank bank;
    EXPECT_TRUE(bank.alloc(count, taps, lanes));
    for (std::int32_t i = 0; i < count; ++i) {
        TFilterDescriptor& desc = bank.filters()[i / lanes];
        const std::int32_t column = i % lanes;
        const auto weights = RandomWeights(random, taps);
        for (std::int32_t r = 0; r < taps; ++r) {
            // Each tap row holds the positions of all lanes, then their weights. With 8 lanes, tap
            // 1 of column 3 has its position at 16 + 3 = 19 and its weight at 27.
            desc.pos_weight[2 * lanes * r + column] =
                std::int32_t(random() % std::size_t(limit)) * mult;
            desc.pos_weight[2 * lanes * r + lanes + column] = weights[std::size_t(r)];
        }
        desc.max_tap = taps;
    }
    return bank;
}

// Divides by 64 to the nearest whole number with halves going up, for negative sums too: 96 gives
// 2 and -96 gives -1.
std::int32_t RoundLoopSum(std::int32_t sum) {
    return (sum + 32) >> 6;
}
std::uint8_t ClampLoopValue(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return std::uint8_t(std::min(hi, std::max(lo, v)));
}

// The levels this processor has, AVX2 included (it has resampling loops of its own).
std::vector<std::uint16_t> ResampleLevels() {
    std::vector<std::uint16_t> levels = test::PresentKernelLevels();
    if (CpuInfo().Has(SIMD_AVX2)) levels.push_back(SIMD_SSE2 | SIMD_AVX2);
    return levels;
}

// Member pointers let one test body drive the loops of all three pixel layouts. The scaled and
// unscaled column procedures share a type, so the test can choose between them in one expression.
struct Packing {
    const char* name;
    THLineProc TResampleLoops::*h;
    TVLineProc TResampleLoops::*v;
    TVLineProc TResampleLoops::*vcopy;
    std::int32_t TResampleLoops::*lanes;
    std::int32_t TResampleLoops::*run_step; // null: the loops read no runs
    std::int32_t values;                    // bytes per pixel
};

const Packing kPackings[] = {
    {"planar", &TResampleLoops::Planar_HProc, &TResampleLoops::Planar_VProc,
     &TResampleLoops::Planar_VCopyProc, &TResampleLoops::Planar_Lanes,
     &TResampleLoops::Planar_RunStep, 1},
    {"24-bit", &TResampleLoops::RGB24_HProc, &TResampleLoops::RGB24_VProc,
     &TResampleLoops::RGB24_VCopyProc, &TResampleLoops::RGB24_Lanes, nullptr, 3},
    {"32-bit", &TResampleLoops::RGB32_HProc, &TResampleLoops::RGB32_VProc,
     &TResampleLoops::RGB32_VCopyProc, &TResampleLoops::RGB32_Lanes, &TResampleLoops::RGB32_RunStep,
     4},
};

TEST(ResamplerLoops, EveryLevelMatchesTheReference) {
    for (const std::uint16_t level : ResampleLevels()) {
        const TResampleLoops loops = BindResampleLoops(level);
        for (const Packing& packing : kPackings) {
            SCOPED_TRACE(std::string(packing.name) + " level " + std::to_string(level));
            // Seeding again for each packing makes a failure repeatable and starts all levels from
            // the same sequence.
            std::mt19937 random(7);
            for (std::int32_t taps : {1, 2, 3, 5, 8, 13, 16, 17, 32, 48}) {
                for (std::int32_t width : {1, 3, 7, 8, 15, 17, 33, 101}) {
                    const std::int32_t values = width * packing.values;
                    // The 5 extra bytes separate the rows and make the stride odd for 4-byte
                    // pixels, so row starts fall on varying alignments.
                    const std::int32_t stride = values + 5;
                    std::vector<std::uint8_t> src(std::size_t(stride * 40));
                    for (auto& b : src)
                        b = std::uint8_t(random());
                    // Rows pass.
                    TFilterBank rows = RandomBank(random, 1, taps, 1, stride, 40);
                    std::vector<std::int16_t> line(std::size_t(values + 2 * kResampleGuardBytes),
                                                   0x5A5A);
                    (loops.*packing.h)(src.data(), line.data() + kResampleGuardBytes, width,
                                       rows.filters());
                    const TFilterDescriptor& d = rows.filters()[0];
                    for (std::int32_t c = 0; c < values; ++c) {
                        std::int32_t sum = 0;
                        for (std::int32_t r = 0; r < taps; ++r)
                            sum += d.Weight(r, 0) * src[std::size_t(d.Position(r, 0) + c)];
                        // The intermediate line is compared without clamping: values below 0 or
                        // above 255 must survive this pass, because limits are applied when the
                        // columns pass stores bytes.
                        ASSERT_EQ(line[std::size_t(kResampleGuardBytes + c)], RoundLoopSum(sum))
                            << taps << " " << width;
                    }
                    ASSERT_EQ(line[kResampleGuardBytes - 1], 0x5A5A);
                    ASSERT_EQ(line[std::size_t(kResampleGuardBytes + values)], 0x5A5A);

                    // Columns pass and the unscaled store, from an intermediate line.
                    std::vector<std::int16_t> mid(static_cast<std::size_t>(values));
                    // Values run from -200 to 499, beyond what the rows pass yields from these
                    // weights (-127 to 383). A sum can reach 96 * 499 + 32 * 200 = 54304, more
                    // than a signed 16-bit value holds.
                    for (auto& v : mid)
                        v = std::int16_t(std::int32_t(random() % 700) - 200);
                    const std::int32_t lanes = loops.*packing.lanes;
                    // An odd count leaves the last descriptor partly filled whenever it has more
                    // than one lane, so the loops must stop inside a group.
                    const std::int32_t out_width = width * 2 - 1;
                    // Positions are multiples of the pixel size and point at a pixel's first
                    // value; the reference adds k to reach the others.
                    TFilterBank columns =
                        RandomBank(random, out_width, taps, lanes, packing.values, width);
                    // Scaled from the taps, scaled from the runs when the loops read
                    // them (a line too short for them keeps none), stored unscaled.
                    for (const int pass : {0, 1, 2}) {
                        const bool scaled = pass < 2;
                        // The runs are added to the same bank, so the pass without them has to
                        // come first. For a packing with no run step, pass 1 repeats pass 0.
                        if (pass == 1 && packing.run_step) {
                            ASSERT_TRUE(BuildFilterRuns(columns, packing.values, width,
                                                        loops.*packing.run_step));
                        }
                        // The unscaled store writes one pixel per source pixel, so its length is
                        // width and not out_width.
                        const std::int32_t n = scaled ? out_width : width;
                        std::vector<std::uint8_t> out(
                            std::size_t(n * packing.values + 2 * kResampleGuardBytes),
                            kResampleGuard);
                        (loops.*(scaled ? packing.v : packing.vcopy))(
                            mid.data(), out.data() + kResampleGuardBytes, n, columns.filters(), 16,
                            235);
                        for (std::int32_t i = 0; i < n; ++i)
                            for (std::int32_t k = 0; k < packing.values; ++k) {
                                std::int32_t v = 0;
                                if (!scaled) {
                                    v = mid[std::size_t(i * packing.values + k)];
                                } else {
                                    // The reference reads the position and weight table in both
                                    // scaled passes, so runs are checked against the taps they
                                    // were made from.
                                    const TFilterDescriptor& desc = columns.DescriptorOf(i);
                                    std::int32_t sum = 0;
                                    for (std::int32_t r = 0; r < taps; ++r)
                                        sum += desc.Weight(r, i % lanes) *
                                               mid[std::size_t(desc.Position(r, i % lanes) + k)];
                                    v = RoundLoopSum(sum);
                                }
                                ASSERT_EQ(
                                    out[std::size_t(kResampleGuardBytes + i * packing.values + k)],
                                    ClampLoopValue(v, 16, 235))
                                    << "pass " << pass << " pixel " << i;
                            }
                        ASSERT_EQ(out[kResampleGuardBytes - 1], kResampleGuard);
                        ASSERT_EQ(out[std::size_t(kResampleGuardBytes + n * packing.values)],
                                  kResampleGuard);
                    }
                }
            }
        }
    }
}

// Vertical weights whose magnitudes add up to more than 128 overflow 16-bit sums: every
// level still writes the 32-bit result.
TEST(ResamplerLoops, VerticalSumsBeyondSixteenBits) {
    TFilterBank rows;
    ASSERT_TRUE(rows.alloc(1, 3, 1));
    TFilterDescriptor& d = rows.filters()[0];
    d.max_tap = 3;
    // The weights add up to 64 but their magnitudes to 320. The middle tap alone gives 192 * 255 =
    // 48960, beyond 32767. Column 0 comes to 48960 - 64 * 80 = 43840, stored as 685.
    const std::int32_t taps[3][2] = {{0, -64}, {40, 192}, {80, -64}}; // position, weight
    for (std::int32_t r = 0; r < 3; ++r) {
        d.pos_weight[2 * r] = taps[r][0];
        d.pos_weight[2 * r + 1] = taps[r][1];
    }
    std::vector<std::uint8_t> src(120);
    // The bright block covers exactly what the middle tap can read, from 40 on. The outer taps
    // read the ramps, so a wrong column or row shows in the result. The last byte read is 80 + 36
    // = 116 of 120.
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = i >= 40 && i < 80 ? 255 : std::uint8_t(i);
    for (const std::uint16_t level : ResampleLevels()) {
        std::vector<std::int16_t> line(37);
        BindResampleLoops(level).Planar_HProc(src.data(), line.data(), 37, &d);
        for (std::int32_t c = 0; c < 37; ++c)
            ASSERT_EQ(line[std::size_t(c)], RoundLoopSum(-64 * c + 192 * 255 - 64 * (80 + c)))
                << "level " << level << " column " << c;
    }
}

struct RealTableCase {
    std::int32_t sw, sh, dw, dh;
    EKernel kernel;
};

// Both passes over a whole plane with tables built as the resampler context builds them.
std::vector<std::uint8_t> ResampleWithLoops(const TResampleLoops& loops, const Packing& packing,
                                            const RealTableCase& c,
                                            const std::vector<std::uint8_t>& src) {
    // The packing must have a run step, since it is dereferenced below; the caller skips the
    // 24-bit one.
    const auto kernel = CreateKernel(std::int32_t(c.kernel));
    // The row table steps by stride and holds one filter per descriptor, so filter y is simply
    // descriptor y. The column table steps by the pixel size and takes its lane count from the
    // bound loops, so it has to be built anew for each level.
    const std::int32_t values = packing.values, stride = c.sw * values;
    TFilterBank rows, columns;
    EXPECT_TRUE(
        BuildFilterBank(0, c.sh - 1, c.dh, float(c.dh) / float(c.sh), *kernel, stride, 1, rows));
    EXPECT_TRUE(BuildFilterBank(0, c.sw - 1, c.dw, float(c.dw) / float(c.sw), *kernel, values,
                                loops.*packing.lanes, columns));
    EXPECT_TRUE(BuildFilterRuns(columns, values, c.sw, loops.*packing.run_step));
    // One intermediate line is enough: each output row combines source rows into it and then
    // resamples it across before the next row overwrites it.
    std::vector<std::int16_t> line(static_cast<std::size_t>(stride));
    std::vector<std::uint8_t> out(std::size_t(c.dw * values * c.dh));
    for (std::int32_t y = 0; y < c.dh; ++y) {
        (loops.*packing.h)(src.data(), line.data(), c.sw, &rows.filters()[y]);
        (loops.*packing.v)(line.data(), out.data() + std::size_t(y * c.dw * values), c.dw,
                           columns.filters(), 16, 235);
    }
    return out;
}

// The vector levels write the bytes of the portable loops for real kernels on odd sizes.
TEST(ResamplerLoops, VectorLevelsEqualPortableOnOddSizes) {
    // The first cases have source or output lines of 1 and 3 pixels, and 719 by 5 to 1283 by 3
    // enlarges the width while reducing the height.
    const RealTableCase kCases[] = {
        {1, 1, 3, 7, EKernel::Lanczos},
        {3, 7, 1, 1, EKernel::Cubic},
        {3, 7, 719, 575, EKernel::Linear},
        {719, 575, 361, 287, EKernel::Cubic},
        {719, 5, 1283, 3, EKernel::Lanczos},
        // Upscales read windows: a line of exactly one window, then widths that end
        // inside a group, for runs of 2, 4 and 8 taps.
        {17, 2, 47, 2, EKernel::Linear},
        {360, 3, 961, 3, EKernel::Linear},
        {719, 3, 1923, 2, EKernel::Cubic},
        {361, 2, 1281, 3, EKernel::Lanczos},
    };
    const TResampleLoops plain = BindResampleLoops(0);
    for (const RealTableCase& c : kCases)
        for (const Packing& packing : kPackings) {
            if (!packing.run_step) continue;
            SCOPED_TRACE(std::string(packing.name) + " " + std::to_string(c.sw) + "x" +
                         std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                         std::to_string(c.dh));
            std::mt19937 random(11);
            std::vector<std::uint8_t> src(std::size_t(c.sw * c.sh * packing.values));
            for (auto& b : src)
                b = std::uint8_t(random());
            // Level 0 gives the expected bytes once per case and packing, and the levels are then
            // held to exact equality, with no tolerance.
            const auto expected = ResampleWithLoops(plain, packing, c, src);
            for (const std::uint16_t level : ResampleLevels())
                ASSERT_EQ(ResampleWithLoops(BindResampleLoops(level), packing, c, src), expected)
                    << "level " << level;
        }
}

// Upscaled lines carry windows for all but their last groups, and every windowed
// element's offset and weight pairs give back its run.
TEST(ResamplerLoops, UpscaleTablesCarryWindows) {
    for (const EKernel kind : {EKernel::Linear, EKernel::Cubic, EKernel::Lanczos}) {
        for (const auto& [sw, dw] : {std::pair{720, 1920}, std::pair{360, 961}}) {
            SCOPED_TRACE(std::to_string(int(kind)) + " " + std::to_string(sw));
            const auto kernel = CreateKernel(std::int32_t(kind));
            TFilterBank columns;
            ASSERT_TRUE(
                BuildFilterBank(0, sw - 1, dw, float(dw) / float(sw), *kernel, 1, 1, columns));
            ASSERT_TRUE(BuildFilterRuns(columns, 1, sw, 8));
            // Runs and windows are described for the whole line in the first descriptor and
            // indexed by element from there.
            const TFilterDescriptor& first = columns.filters()[0];
            const std::int32_t taps = first.run_taps;
            // Allows up to 8 groups at the end of the line to go without a window: 1920 outputs
            // make 240 groups, of which at least 232 must have one.
            EXPECT_GE(first.window_groups, dw / 8 - 8);
            for (std::int32_t g = 0; g < first.window_groups; ++g)
                for (std::int32_t l = 0; l < 8; ++l) {
                    const std::int32_t e = 8 * g + l;
                    ASSERT_EQ(first.window_base[g] + first.window_offsets[e], first.run_start[e]);
                    // A group's weights are stored by tap pairs, 16 values per pair with two
                    // neighbours for each element. With 4 taps, group 1, lane 3, tap 2 is at 32 +
                    // 16 + 6 = 54 and must equal run weight 11 * 4 + 2 = 46.
                    for (std::int32_t t = 0; t < taps; ++t)
                        ASSERT_EQ(first.window_weights[8 * taps * g + 16 * (t / 2) + 2 * l + t % 2],
                                  first.run_weights[std::size_t(e * taps + t)])
                            << "element " << e << " tap " << t;
                }
        }
    }
}

// Interleaved chroma: every level splits word pairs and merges byte pairs as the portable
// loops do, for counts around the vector widths.
TEST(ResamplerLoops, ChromaPairsSplitAndMerge) {
    const TResampleLoops plain = BindResampleLoops(0);
    std::mt19937 random(5);
    for (const std::uint16_t level : ResampleLevels()) {
        const TResampleLoops loops = BindResampleLoops(level);
        for (const std::int32_t count : {0, 1, 7, 8, 9, 15, 16, 17, 33}) {
            SCOPED_TRACE("level " + std::to_string(level) + " count " + std::to_string(count));
            // Words take the full 16-bit range, so a split that saturates or narrows them would
            // show.
            std::vector<std::int16_t> words(std::size_t(2 * count));
            for (auto& w : words)
                w = std::int16_t(random());
            // The extra element stays 7 unless a loop writes past count. It is part of the
            // comparison with the portable result, as is the guard byte after the merged pairs
            // below.
            std::vector<std::int16_t> u(std::size_t(count) + 1, 7), v(std::size_t(count) + 1, 7);
            auto expected_u = u, expected_v = v;
            loops.SplitWordPairs(words.data(), u.data(), v.data(), count);
            plain.SplitWordPairs(words.data(), expected_u.data(), expected_v.data(), count);
            EXPECT_EQ(u, expected_u);
            EXPECT_EQ(v, expected_v);

            std::vector<std::uint8_t> bytes_u, bytes_v;
            for (std::int32_t i = 0; i < count; ++i) {
                bytes_u.push_back(std::uint8_t(random()));
                bytes_v.push_back(std::uint8_t(random()));
            }
            std::vector<std::uint8_t> merged(std::size_t(2 * count) + 1, kResampleGuard);
            auto expected = merged;
            loops.MergeBytePairs(bytes_u.data(), bytes_v.data(), merged.data(), count);
            plain.MergeBytePairs(bytes_u.data(), bytes_v.data(), expected.data(), count);
            EXPECT_EQ(merged, expected);
        }
    }
}

// 5:5:5 words: fields taken from the top down, bit 15 of the source ignored and of the
// output left clear, sums clamped to 0..31.
TEST(ResamplerLoops, Rgb15Fields) {
    const TResampleLoops loops = BindResampleLoops(0);
    TFilterBank rows;
    ASSERT_TRUE(rows.alloc(1, 2, 1));
    TFilterDescriptor& d = rows.filters()[0];
    d.max_tap = 2;
    // Rows of one position and one weight: row 0 (offset 0) weight -32, row 1 (offset 4) 96.
    d.pos_weight[0] = 0, d.pos_weight[1] = -32;
    d.pos_weight[2] = 4, d.pos_weight[3] = 96;
    // Words are stored low byte first. Row 1 holds 0xFC1F, with bit 15 set and fields 31, 0, 31,
    // and then 0x03E0, with fields 0, 31, 0.
    const std::uint8_t src[8] = {0xFF, 0xFF, 0x00, 0x00, 0x1F, 0xFC, 0xE0, 0x03};
    std::int16_t line[6] = {};
    // Two pixels become six words, one per field. This rows pass clamps as it goes: the middle
    // field of pixel 0 is (-992 + 32) >> 6 = -15 and is written as 0.
    loops.RGB15_HProc(src, line, 2, &d);
    // Pixel 0: 96 x (31, 0, 31) - 32 x 31 each: (31, 0, 31) after clamping; pixel 1:
    // 96 x (0, 31, 0): (0, 31, 0) clamped to 1984.
    EXPECT_EQ(std::vector<std::int16_t>(line, line + 6),
              (std::vector<std::int16_t>{31, 0, 31, 0, 31, 0}));
    std::uint8_t out[4] = {};
    // The unscaled store is given no filter table. The limits 0 and 255 lie outside the field
    // range, so they change nothing here.
    loops.RGB15_VCopyProc(line, out, 2, nullptr, 0, 255);
    // The fields 31, 0, 31 pack to (31 << 10) | 31 = 0x7C1F with bit 15 clear, although the source
    // word had it set.
    EXPECT_EQ(out[0] | (out[1] << 8), 0x7C1F);
    EXPECT_EQ(out[2] | (out[3] << 8), 0x03E0);
}

} // namespace resampler_loops_test
} // namespace pelvor
