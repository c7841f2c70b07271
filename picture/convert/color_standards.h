// Colour standards: the coefficients between RGB and YUV for full-range (JPEG) and
// studio-range YUV, the tables from full to studio range, and the conversions of a single
// colour that the picture fills use.
#pragma once

#include <array>
#include <cstdint>

namespace pelvor {

enum TYUVStandard : std::int32_t {
    YUVSTD_ITU_709,
    YUVSTD_FCC,
    YUVSTD_ITU_624_4,
    YUVSTD_SMPTE_170M,
    YUVSTD_SMPTE_240M,
};

inline constexpr int kYUVStandardCount = YUVSTD_SMPTE_240M + 1;

// Rows Y, U (Cb), V (Cr), each the factors of R, G and B; U and V are centred on 128 and
// studio luma has 16 added.
using TRgbToYuvMatrix = std::array<float, 9>;
extern const std::array<TRgbToYuvMatrix, kYUVStandardCount> RGBToYUVFullMatrix;
extern const std::array<TRgbToYuvMatrix, kYUVStandardCount> RGBToYUVStudioMatrix;

// crv (V in R), cbu (U in B), cgu and cgv (U and V subtracted in G), applied to full-range
// luma (studio luma is expanded by 255/219 first).
using TYuvToRgbFactors = std::array<float, 4>;
extern const std::array<TYuvToRgbFactors, kYUVStandardCount> YUVToRGBFullMatrix;
extern const std::array<TYuvToRgbFactors, kYUVStandardCount> YUVToRGBStudioMatrix;

// Full-range samples to studio range: luma 0..255 to 16..235, chroma to 16..239.
const std::array<std::uint8_t, 256>& FullToStudioY();
const std::array<std::uint8_t, 256>& FullToStudioUV();

// The RGB-to-YUV matrix of a standard and range in fixed point, with kRgbToYuvFractionBits
// fraction bits. Each row's factors sum to the rounded sum of the row, so white and grey
// come out exactly (chroma 128). A sample is the sum of its products plus `offset` (luma
// offset or the 128 of chroma, already shifted), rounded once: (sum + round) >> bits.
inline constexpr int kRgbToYuvFractionBits = 14;
struct TRgbToYuvFixed {
    std::int32_t y[3], u[3], v[3]; // factors of R, G, B
    std::int32_t yOffset;          // (16 or 0) << bits
    std::int32_t cOffset;          // 128 << bits
    static constexpr std::int32_t round = 1 << (kRgbToYuvFractionBits - 1);
};
TRgbToYuvFixed RgbToYuvFixed(TYUVStandard standard, bool fullScale);

// One sum of fixed-point products to an 8-bit sample: rounded once, limited to 0..255.
inline std::uint8_t FixedToSample(std::int64_t sum, int extraShift = 0) {
    const std::int64_t v = (sum + (std::int64_t(TRgbToYuvFixed::round) << extraShift)) >>
                           (kRgbToYuvFractionBits + extraShift);
    return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One colour with the SMPTE 170M rows; FullScale: full-range YUV, else studio range.
void RGBToYUVColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& Y, std::uint8_t& U,
                   std::uint8_t& V, bool FullScale);
void YUVToRGBColor(std::uint8_t Y, std::uint8_t U, std::uint8_t V, std::uint8_t& R, std::uint8_t& G,
                   std::uint8_t& B, bool FullScale);

} // namespace pelvor
