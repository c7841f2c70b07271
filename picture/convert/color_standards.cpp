/*
 * Holds the factors of five colour standards and derives from them what a conversion needs.
 * RgbToYuvFixed turns one float matrix into 14-bit fixed point; RGBToYUVColor applies those rows
 * and leaves rounding and limiting to FixedToSample. YUVToRGBColor goes back in double precision
 * with the four-factor rows. The two range tables are function-local statics, built on the first
 * call and constant afterwards, so callers may keep the returned references.
 */
#include "picture/convert/color_standards.h"

#include <cmath>

namespace pelvor {

// clang-format off
const std::array<TRgbToYuvMatrix, kYUVStandardCount> RGBToYUVFullMatrix = {{
    {0.2126f, 0.7152f, 0.0722f, -0.115f, -0.386f, 0.5f, 0.5f, -0.454f, -0.046f},  // ITU 709
    {0.3f, 0.59f, 0.11f, -0.169f, -0.331f, 0.5f, 0.5f, -0.421f, -0.079f},         // FCC
    {0.299f, 0.587f, 0.114f, -0.169f, -0.331f, 0.5f, 0.5f, -0.419f, -0.0813f},    // ITU 624-4
    {0.299f, 0.587f, 0.114f, -0.169f, -0.331f, 0.5f, 0.5f, -0.419f, -0.0813f},    // SMPTE 170M
    {0.212f, 0.701f, 0.087f, -0.116f, -0.384f, 0.5f, 0.5f, -0.445f, -0.055f},     // SMPTE 240M
}};

// The range change is already in the factors: in the ITU 709 row 0.2126 * 219/255 = 0.18258588 for
// luma and 0.5 * 223/255 = 0.4372549 for chroma. The offsets 16 and 128 are added separately.
const std::array<TRgbToYuvMatrix, kYUVStandardCount> RGBToYUVStudioMatrix = {{
    {0.18258588f, 0.6142306f, 0.06200706f, -0.10056863f, -0.33756077f, 0.4372549f,
     0.4372549f, -0.39702746f, -0.04022745f},
    {0.25764707f, 0.5067059f, 0.09447059f, -0.14779216f, -0.28946275f, 0.4372549f,
     0.4372549f, -0.36816862f, -0.069086276f},
    {0.25678822f, 0.5041294f, 0.09790588f, -0.14779216f, -0.28946275f, 0.4372549f,
     0.4372549f, -0.3664196f, -0.07109765f},
    {0.25678822f, 0.5041294f, 0.09790588f, -0.14779216f, -0.28946275f, 0.4372549f,
     0.4372549f, -0.3664196f, -0.07083529f},
    {0.18207058f, 0.6020353f, 0.07471765f, -0.101443134f, -0.33581176f, 0.4372549f,
     0.4372549f, -0.38915685f, -0.04809804f},
}};

const std::array<TYuvToRgbFactors, kYUVStandardCount> YUVToRGBFullMatrix = {{
    {1.575f, 1.8558f, 0.18704f, 0.46783f},
    {1.4f, 1.78f, 0.33186f, 0.71186f},
    {1.402f, 1.772f, 0.34414f, 0.71414f},
    {1.402f, 1.772f, 0.34414f, 0.71414f},
    {1.57601f, 1.826f, 0.22662f, 0.47663f},
}};

// The full-range factors times 255/224, which undoes the narrower chroma span: 1.4 becomes
// 1.59375.
const std::array<TYuvToRgbFactors, kYUVStandardCount> YUVToRGBStudioMatrix = {{
    {1.79297f, 2.11263f, 0.21292f, 0.53258f},
    {1.59375f, 2.02634f, 0.37779f, 0.81038f},
    {1.59602f, 2.01723f, 0.39177f, 0.81297f},
    {1.59602f, 2.01723f, 0.39177f, 0.81297f},
    {1.79411f, 2.0787f, 0.25798f, 0.54259f},
}};
// clang-format on

namespace {

// The rule's result is cast without limiting, so a rule must stay within 0..255 for all 256
// inputs.
template <typename Rule> std::array<std::uint8_t, 256> MakeTable(Rule rule) {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = std::uint8_t(rule(i));
    return table;
}

// Limits before the cast, because converting an out-of-range double to a byte is undefined. The
// cast drops the fraction, so callers round first.
std::uint8_t Clamp255(double v) {
    return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

// Adding 0.5 before truncation rounds to nearest: 128 gives 109.93, then 110, then 126; 255 gives
// 219 + 16 = 235.
const std::array<std::uint8_t, 256>& FullToStudioY() {
    static const auto table =
        MakeTable([](int i) { return std::trunc(i * 219.0 / 255.0 + 0.5) + 16; });
    return table;
}

// 128 maps to itself, which keeps grey neutral; 0 gives -112.4, cut to -112, hence 16.
const std::array<std::uint8_t, 256>& FullToStudioUV() {
    // Chroma is truncated toward 128, so 255 gives 239 and the scale stays symmetric.
    static const auto table =
        MakeTable([](int i) { return std::trunc((i - 128) * 224.0 / 255.0) + 128; });
    return table;
}

// The standard indexes the matrix array unchecked, so it must be one of the enum's values.
TRgbToYuvFixed RgbToYuvFixed(TYUVStandard standard, bool fullScale) {
    const TRgbToYuvMatrix& m = (fullScale ? RGBToYUVFullMatrix : RGBToYUVStudioMatrix)[standard];
    constexpr double one = 1 << kRgbToYuvFractionBits;
    TRgbToYuvFixed fixed{};
    std::int32_t* rows[3] = {fixed.y, fixed.u, fixed.v};
    for (int r = 0; r < 3; ++r) {
        // Example, full-range SMPTE 170M luma: red 4899, blue 1868, row sum 16384, so green
        // becomes 9617. Rounding all three separately could miss the sum by a unit or more and
        // tint or dim white.
        const double red = m[3 * r], green = m[3 * r + 1], blue = m[3 * r + 2];
        rows[r][0] = std::int32_t(std::lround(red * one));
        rows[r][2] = std::int32_t(std::lround(blue * one));
        // Green takes what is left of the row's rounded sum.
        rows[r][1] =
            std::int32_t(std::lround((red + green + blue) * one)) - rows[r][0] - rows[r][2];
    }
    fixed.yOffset = fullScale ? 0 : 16 << kRgbToYuvFractionBits;
    fixed.cOffset = 128 << kRgbToYuvFractionBits;
    return fixed;
}

void RGBToYUVColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& Y, std::uint8_t& U,
                   std::uint8_t& V, bool FullScale) {
    // The factors are derived anew on each call; a loop over many pixels is cheaper with one
    // RgbToYuvFixed result.
    const TRgbToYuvFixed f = RgbToYuvFixed(YUVSTD_SMPTE_170M, FullScale);
    Y = FixedToSample(std::int64_t(f.y[0]) * R + f.y[1] * G + f.y[2] * B + f.yOffset);
    U = FixedToSample(std::int64_t(f.u[0]) * R + f.u[1] * G + f.u[2] * B + f.cOffset);
    V = FixedToSample(std::int64_t(f.v[0]) * R + f.v[1] * G + f.v[2] * B + f.cOffset);
}

void YUVToRGBColor(std::uint8_t Y, std::uint8_t U, std::uint8_t V, std::uint8_t& R, std::uint8_t& G,
                   std::uint8_t& B, bool FullScale) {
    const TYuvToRgbFactors& c =
        (FullScale ? YUVToRGBFullMatrix : YUVToRGBStudioMatrix)[YUVSTD_SMPTE_170M];
    // Studio luma below 16 counts as black, and 235 expands to 255. Higher values exceed 255 here
    // and are limited by Clamp255 below.
    const double luma = FullScale ? Y : (Y < 16 ? 0 : Y - 16) * double(255.0f / 219.0f);
    const double u = U - 128.0, v = V - 128.0;
    R = Clamp255(std::nearbyint(luma + c[0] * v));
    G = Clamp255(std::nearbyint(luma - c[2] * u - c[3] * v));
    B = Clamp255(std::nearbyint(luma + c[1] * u));
}

} // namespace pelvor
