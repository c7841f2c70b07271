// The blending kernels at every level against the straight-alpha "over" in double
// precision: opaque, transparent and half-covered destinations, every alpha that has a
// special meaning, main alphas and opacities beyond their ranges, counts 0 to 67 on
// misaligned lines with guard bytes around them.
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "picture/kernels/pixel_kernels.h"
#include "tests/picture/picture_test_support.h"

namespace pelvor {
namespace blend_kernels_test {

// A stray store of up to 16 bytes past either end of a line still lands inside the vector, where
// the guard checks see it.
constexpr int kGuard = 16;
constexpr std::uint8_t kGuardByte = 0x5A;
constexpr int kAlphas[] = {0, 1, 127, 128, 254, 255};
// -5 and 300 lie outside a byte and must act as 0 and 255; the alpha lambdas of the entry tables
// clamp them the same way before working out the effective alpha.
constexpr int kMainAlphas[] = {-5, 0, 1, 127, 128, 254, 255, 300};
// Opacity runs to 256, not 255: 256 leaves the mask value whole, while 255 already takes a little
// off. -1 and 1000 must act as 0 and 256.
constexpr int kOpacities[] = {-1, 0, 1, 128, 255, 256, 1000};

double Clamped(double v, double lo, double hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// round(a * m / scale): how a main alpha or an opacity enters.
int Scaled(int a, int m, double scale) {
    // Halves go up: mask 255 at opacity 128 of 256 is 127.5 and becomes 128. The result is a whole
    // alpha, so the kernels are held to rounding the product before they blend, not to carrying
    // the exact fraction into the blend.
    return int(std::floor(a * m / scale + 0.5));
}

// The source colour bytes with alpha a over dst (its alpha at alphaByte), unrounded.
void ReferenceOver(const std::uint8_t* source, const std::uint8_t* dst, int a, int alphaByte,
                   double out[4]) {
    const double A = a / 255.0, D = dst[alphaByte] / 255.0;
    // With an opaque destination outA is 1 and the colour is a plain mix. With a transparent one
    // outA equals A, the destination term drops out and the result is the source colour itself,
    // however small the alpha.
    const double outA = A + D * (1 - A);
    for (int k = 0; k < 4; ++k) {
        // Alpha 0 must leave all four bytes as they were, even the colour under a transparent
        // pixel. It is also the case that would divide 0 by 0 when the destination alpha is 0; any
        // other alpha makes outA at least 1/255.
        if (a == 0)
            out[k] = dst[k];
        else if (k == alphaByte)
            out[k] = outA * 255;
        else
            out[k] = (source[k] * A + dst[k] * D * (1 - A)) / outA;
    }
}

// What a destination line holds before the call: opaque, transparent, or mixed alphas.
enum class Cover { Opaque, Transparent, Mixed };

// The generator is seeded per call, so a failing case repeats with the same bytes. alphaByte is
// counted from the start of the buffer, not from the first pixel, so a caller with a shifted line
// has to shift it too; -1 matches no byte and gives plain random data whatever the cover.
std::vector<std::uint8_t> Line(std::size_t bytes, unsigned seed, Cover cover, int alphaByte) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> line(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        line[i] = std::uint8_t(random());
        if (int(i % 4) != alphaByte) continue;
        if (cover == Cover::Opaque) line[i] = 255;
        if (cover == Cover::Transparent) line[i] = 0;
        if (cover == Cover::Mixed && random() % 3 == 0) line[i] = 255;
    }
    return line;
}

// One call of a 32-bit entry: runs it on dst and gives the alpha each pixel should have
// been laid over with and the source colours, for the reference.
struct Entry32 {
    const char* name;
    int alphaByte;
    // The call; `argument` is the main alpha, the alpha or the opacity.
    std::function<void(const TPixelKernels&, const std::uint8_t* src, const std::uint8_t* mask,
                       std::uint8_t* dst, std::int32_t count, int argument)>
        run;
    // The effective alpha of pixel i.
    std::function<int(const std::uint8_t* srcPixel, std::uint8_t mask, int argument)> alpha;
    bool fromMask; // the source is the colour kColor
    const int* arguments;
    std::size_t argumentCount;
};

// Stored low byte first, the colour is 0x40, 0x80, 0xC0, 0. The zero top byte is not an alpha:
// ReferenceOver never reads the source at alphaByte and takes the alpha from its own parameter.
constexpr std::uint32_t kColor = 0x00C08040;
// One dummy value, so that entries without an argument still go through the argument loop once.
const int kNoArgument[] = {0};

// Each row pairs a kernel call with a separate rule for the alpha it should have used, which the
// test hands to ReferenceOver. MainAlphaBlend32 ignores the pixel's own alpha byte, while the Main
// variants of AlphaBlend32 multiply the two.
const Entry32 kEntries32[] = {
    {"AlphaBlend32", 3,
     [](const TPixelKernels& k, const std::uint8_t* s, const std::uint8_t*, std::uint8_t* d,
        std::int32_t n, int) { k.AlphaBlend32(s, d, n); },
     [](const std::uint8_t* p, std::uint8_t, int) { return int(p[3]); }, false, kNoArgument, 1},
    {"AlphaBlend32Lsb", 0,
     [](const TPixelKernels& k, const std::uint8_t* s, const std::uint8_t*, std::uint8_t* d,
        std::int32_t n, int) { k.AlphaBlend32Lsb(s, d, n); },
     [](const std::uint8_t* p, std::uint8_t, int) { return int(p[0]); }, false, kNoArgument, 1},
    {"MainAlphaBlend32", 3,
     [](const TPixelKernels& k, const std::uint8_t* s, const std::uint8_t*, std::uint8_t* d,
        std::int32_t n, int m) { k.MainAlphaBlend32(s, d, n, m); },
     [](const std::uint8_t*, std::uint8_t, int m) { return int(Clamped(m, 0, 255)); }, false,
     kMainAlphas, std::size(kMainAlphas)},
    {"AlphaBlend32Main", 3,
     [](const TPixelKernels& k, const std::uint8_t* s, const std::uint8_t*, std::uint8_t* d,
        std::int32_t n, int m) { k.AlphaBlend32Main(s, d, n, m); },
     [](const std::uint8_t* p, std::uint8_t, int m) {
         // Clamp first, then scale: main alpha 300 acts as 255 and gives back p[3], and 128 turns
         // a pixel alpha of 127 into 63.75, rounded to 64.
         return Scaled(p[3], int(Clamped(m, 0, 255)), 255);
     },
     false, kMainAlphas, std::size(kMainAlphas)},
    {"AlphaBlend32MainLsb", 0,
     [](const TPixelKernels& k, const std::uint8_t* s, const std::uint8_t*, std::uint8_t* d,
        std::int32_t n, int m) { k.AlphaBlend32MainLsb(s, d, n, m); },
     [](const std::uint8_t* p, std::uint8_t, int m) {
         return Scaled(p[0], int(Clamped(m, 0, 255)), 255);
     },
     false, kMainAlphas, std::size(kMainAlphas)},
    {"BlendColorMask32", 3,
     [](const TPixelKernels& k, const std::uint8_t*, const std::uint8_t* mask, std::uint8_t* d,
        std::int32_t n, int opacity) { k.BlendColorMask32(mask, d, n, kColor, opacity); },
     [](const std::uint8_t*, std::uint8_t m, int opacity) {
         // Divided by 256: mask 255 stays 255 at opacity 256 and drops to 254 at opacity 255.
         return Scaled(m, int(Clamped(opacity, 0, 256)), 256);
     },
     true, kOpacities, std::size(kOpacities)},
};

// Source pixels (and mask bytes) whose alphas run through kAlphas and some random ones.
std::vector<std::uint8_t> SourcePixels(int count, int alphaByte, unsigned seed) {
    std::vector<std::uint8_t> pixels = Line(std::size_t(count) * 4, seed, Cover::Mixed, alphaByte);
    for (int i = 0; i < count; ++i)
        if (i % 3 != 2) pixels[std::size_t(i) * 4 + alphaByte] = std::uint8_t(kAlphas[i % 6]);
    return pixels;
}

TEST(BlendKernels, ThirtyTwoBitEntriesLayTheSourceOverTheDestination) {
    for (const std::uint16_t level : test::PresentKernelLevels()) {
        const TPixelKernels kernels = BindPixelKernels(level);
        for (const Entry32& entry : kEntries32)
            for (std::size_t a = 0; a < entry.argumentCount; ++a)
                for (const Cover cover : {Cover::Opaque, Cover::Transparent, Cover::Mixed})
                    for (int count = 0; count <= 67; ++count) {
                        const int argument = entry.arguments[a];
                        const int offset = count % 4; // misaligned lines
                        SCOPED_TRACE(testing::Message()
                                     << entry.name << " level " << level << " argument " << argument
                                     << " cover " << int(cover) << " count " << count);
                        // One pixel more than is blended, so the vector is not empty at count 0
                        // and data() gives a real address.
                        const std::vector<std::uint8_t> source =
                            SourcePixels(count + 1, entry.alphaByte, unsigned(count));
                        std::vector<std::uint8_t> mask(std::size_t(count) + 1);
                        for (int i = 0; i < count; ++i)
                            mask[std::size_t(i)] = source[std::size_t(i) * 4 + entry.alphaByte];
                        // The alpha position is shifted with the line. With alphaByte 3 and offset
                        // 2 the first pixel starts at index 18 and its alpha is at 21; 21 % 4 is
                        // 1, as is (3 + 2) % 4. This works because kGuard is a multiple of 4.
                        std::vector<std::uint8_t> line =
                            Line(std::size_t(count) * 4 + 2 * kGuard + 4, unsigned(count) + 99,
                                 cover, (entry.alphaByte + offset) % 4);
                        std::memset(line.data(), kGuardByte, std::size_t(kGuard + offset));
                        std::memset(line.data() + kGuard + offset + 4 * count, kGuardByte,
                                    line.size() - std::size_t(kGuard + offset + 4 * count));
                        // The kernel blends in place, so the reference needs the destination as it
                        // was.
                        const std::vector<std::uint8_t> before = line;
                        std::uint8_t* dst = line.data() + kGuard + offset;
                        entry.run(kernels, source.data(), mask.data(), dst, count, argument);
                        for (int i = 0; i < count; ++i) {
                            std::uint8_t colour[4];
                            std::memcpy(colour,
                                        entry.fromMask
                                            ? reinterpret_cast<const std::uint8_t*>(&kColor)
                                            : &source[std::size_t(i) * 4],
                                        4);
                            const int alpha = entry.alpha(&source[std::size_t(i) * 4],
                                                          mask[std::size_t(i)], argument);
                            double expected[4];
                            ReferenceOver(colour, &before[std::size_t(kGuard + offset + 4 * i)],
                                          alpha, entry.alphaByte, expected);
                            // Half a unit allows only the nearest byte, or either one at an exact
                            // tie, and 1e-9 absorbs the error of the doubles. Where the expected
                            // value is whole, as for alpha 0, the byte must match exactly.
                            for (int k = 0; k < 4; ++k)
                                ASSERT_NEAR(dst[4 * i + k], expected[k], 0.5 + 1e-9)
                                    << "pixel " << i << " byte " << k << " alpha " << alpha;
                        }
                        for (int i = 0; i < kGuard + offset; ++i)
                            ASSERT_EQ(line[std::size_t(i)], kGuardByte);
                        for (std::size_t i = std::size_t(kGuard + offset + 4 * count);
                             i < line.size(); ++i)
                            ASSERT_EQ(line[i], kGuardByte);
                    }
    }
}

// The 8-bit entries: samples over opaque samples.
struct Entry8 {
    const char* name;
    std::function<void(const TPixelKernels&, const std::uint8_t* src, std::uint8_t* dst,
                       std::int32_t count, const std::uint8_t* alphas, int argument)>
        run;
    std::function<int(std::uint8_t alpha, int argument)> alpha;
    const int* arguments;
    std::size_t argumentCount;
};

// The destination has no alpha here, so the rows need just the mixing weight. MainAlphaBlend8
// takes no line of alphas and uses the main alpha alone.
const Entry8 kEntries8[] = {
    {"AlphaBlend8",
     [](const TPixelKernels& k, const std::uint8_t* s, std::uint8_t* d, std::int32_t n,
        const std::uint8_t* a, int) { k.AlphaBlend8(s, d, n, a); },
     [](std::uint8_t a, int) { return int(a); }, kNoArgument, 1},
    {"MainAlphaBlend8",
     [](const TPixelKernels& k, const std::uint8_t* s, std::uint8_t* d, std::int32_t n,
        const std::uint8_t*, int m) { k.MainAlphaBlend8(s, d, n, m); },
     [](std::uint8_t, int m) { return int(Clamped(m, 0, 255)); }, kMainAlphas,
     std::size(kMainAlphas)},
    {"AlphaBlend8Main",
     [](const TPixelKernels& k, const std::uint8_t* s, std::uint8_t* d, std::int32_t n,
        const std::uint8_t* a, int m) { k.AlphaBlend8Main(s, d, n, a, m); },
     [](std::uint8_t a, int m) { return Scaled(a, int(Clamped(m, 0, 255)), 255); }, kMainAlphas,
     std::size(kMainAlphas)},
};

TEST(BlendKernels, EightBitEntriesMixSamplesByTheirAlpha) {
    for (const std::uint16_t level : test::PresentKernelLevels()) {
        const TPixelKernels kernels = BindPixelKernels(level);
        for (const Entry8& entry : kEntries8)
            for (std::size_t a = 0; a < entry.argumentCount; ++a)
                for (int count = 0; count <= 67; ++count) {
                    const int argument = entry.arguments[a];
                    // Sixteen offsets shift the start through every position of a 16-byte block.
                    const int offset = count % 16;
                    SCOPED_TRACE(testing::Message()
                                 << entry.name << " level " << level << " argument " << argument
                                 << " count " << count);
                    // Seeds 7, 8 and 9 give samples, alphas and destination values different
                    // bytes; with alphaByte -1 the cover has no effect.
                    std::vector<std::uint8_t> source =
                        Line(std::size_t(count), 7, Cover::Mixed, -1);
                    std::vector<std::uint8_t> alphas =
                        Line(std::size_t(count), 8, Cover::Mixed, -1);
                    for (int i = 0; i < count; ++i)
                        if (i % 3 != 2) alphas[std::size_t(i)] = std::uint8_t(kAlphas[i % 6]);
                    std::vector<std::uint8_t> line(std::size_t(count + offset) + 2 * kGuard,
                                                   kGuardByte);
                    const std::vector<std::uint8_t> values =
                        Line(std::size_t(count), 9, Cover::Mixed, -1);
                    std::uint8_t* dst = line.data() + kGuard + offset;
                    std::copy(values.begin(), values.end(), dst);
                    entry.run(kernels, source.data(), dst, count, alphas.data(), argument);
                    for (int i = 0; i < count; ++i) {
                        const int alpha = entry.alpha(alphas[std::size_t(i)], argument);
                        // 255.0 makes the sum and the division double. Sample 200 over 100 at
                        // alpha 128 gives (25600 + 12700) / 255 = 150.2, so 150 is the one byte
                        // accepted.
                        const double expected = (source[std::size_t(i)] * alpha +
                                                 values[std::size_t(i)] * (255.0 - alpha)) /
                                                255;
                        ASSERT_NEAR(dst[i], expected, 0.5 + 1e-9) << "sample " << i;
                    }
                    for (int i = 0; i < kGuard + offset; ++i)
                        ASSERT_EQ(line[std::size_t(i)], kGuardByte);
                    for (std::size_t i = std::size_t(kGuard + offset + count); i < line.size(); ++i)
                        ASSERT_EQ(line[i], kGuardByte);
                }
    }
}

// Glyph coverage drawn on a transparent surface, then the surface laid over black: each
// pixel shows the colour weighted by coverage times opacity.
TEST(BlendKernels, GlyphsOnATransparentSurfaceShowTheirCoverageOverBlack) {
    for (const std::uint16_t level : test::PresentKernelLevels()) {
        const TPixelKernels kernels = BindPixelKernels(level);
        for (const int opacity : {256, 128}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " opacity " << opacity);
            constexpr int kCount = 256;
            std::vector<std::uint8_t> mask(kCount);
            for (int i = 0; i < kCount; ++i)
                mask[std::size_t(i)] = std::uint8_t(i);
            std::vector<std::uint8_t> surface(kCount * 4, 0);
            // The surface must end up holding unweighted white with the coverage in its alpha. A
            // colour already weighted by coverage would be weighted again by AlphaBlend32 below:
            // mask 128 would show about 64 instead of 128.
            kernels.BlendColorMask32(mask.data(), surface.data(), kCount, 0x00FFFFFF, opacity);
            std::vector<std::uint8_t> black(kCount * 4, 0);
            for (int i = 0; i < kCount; ++i)
                black[std::size_t(i) * 4 + 3] = 255;
            kernels.AlphaBlend32(surface.data(), black.data(), kCount);
            for (int i = 0; i < kCount; ++i) {
                // The exact value, while the kernels round twice, once for the alpha in the
                // surface and once in the blend. Mask 201 at opacity 128 is 100.5 here, but the
                // surface holds alpha 101 and 101 is shown, hence the wider tolerance of 1.
                const double coverage = 255.0 * i / 255 * opacity / 256;
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(black[std::size_t(i) * 4 + k], coverage, 1.0) << "mask " << i;
                ASSERT_EQ(black[std::size_t(i) * 4 + 3], 255);
            }
        }
    }
}

} // namespace blend_kernels_test
} // namespace pelvor
