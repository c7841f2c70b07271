// The portable loops: 32-bit sums, one value per step.
#include "picture/kernels/resample_loops.h"

namespace pelvor {
namespace {

// The vertical pass over Width pixels of `Values` bytes.
template <int Values>
void PlainHLine(const std::uint8_t* Src, std::int16_t* Dst, std::int32_t Width,
                const TFilterDescriptor* ClusterH) {
    const std::int32_t count = Width * Values;
    for (std::int32_t c = 0; c < count; ++c)
        Dst[c] = MixColumn(Src, c, *ClusterH);
}

// The horizontal pass: pixel i reads descriptor i / n_filter, column i % n_filter.
template <int Values>
void PlainVLine(const std::int16_t* Src, std::uint8_t* Dst, std::int32_t Width,
                const TFilterDescriptor* ClusterW, std::int32_t ClipL, std::int32_t ClipH) {
    for (std::int32_t i = 0; i < Width; ++i)
        for (int k = 0; k < Values; ++k)
            Dst[i * Values + k] = MixPixelValue(Src, ClusterW, i, k, ClipL, ClipH);
}

// Takes no part in weighting: the descriptor is ignored and each word of Src becomes one byte, so
// Src must already hold values on the pixel scale.
template <int Values>
void PlainVCopyLine(const std::int16_t* Src, std::uint8_t* Dst, std::int32_t Width,
                    const TFilterDescriptor*, std::int32_t ClipL, std::int32_t ClipH) {
    const std::int32_t count = Width * Values;
    for (std::int32_t c = 0; c < count; ++c)
        Dst[c] = ClampToByte(Src[c], ClipL, ClipH);
}

// 5:5:5 words: the fields from the top (bits 10-14, 5-9, 0-4).
constexpr int kFieldShift[3] = {10, 5, 0};
// The largest field, 31, times weights that add up to 64, the scale the rounding divides out
// again.
constexpr std::int32_t kMaxFieldSum = 31 * 64;

// Puts the word together low byte first, whatever the byte order of the machine. Bytes 0x34 0x12
// give 0x1234, whose fields are 4, 17 and 20; bit 15 is dropped.
std::int32_t FieldOf(const std::uint8_t* pixel, int k) {
    const std::int32_t word = pixel[0] | (pixel[1] << 8);
    return (word >> kFieldShift[k]) & 31;
}

// Weights may be negative, so a sum can leave the range on either side. Clamping it before the
// rounding keeps the result in 0 .. 31: a sum of 2100 becomes 1984 and then 31.
std::int32_t RoundField(std::int32_t sum) {
    return RoundWeighted(sum < 0 ? 0 : (sum > kMaxFieldSum ? kMaxFieldSum : sum));
}

// The reverse of FieldOf, with bit 15 left zero. The clamp matters because fields share one word:
// a 32 in the lowest field would set a bit of the middle one.
void StoreRgb15(std::uint8_t* Dst, const std::int32_t fields[3]) {
    std::int32_t word = 0;
    for (int k = 0; k < 3; ++k)
        word |= ((fields[k] < 0 ? 0 : (fields[k] > 31 ? 31 : fields[k])) << kFieldShift[k]);
    Dst[0] = std::uint8_t(word);
    Dst[1] = std::uint8_t(word >> 8);
}

// Fields are mixed one by one, since weighting the packed word would carry from one field into the
// next. Two bytes per pixel come in and three words go out, the layout both horizontal RGB15 loops
// read. Rows share their weights across the line, hence column 0 throughout.
void RGB15_HLine(const std::uint8_t* Src, std::int16_t* Dst, std::int32_t Width,
                 const TFilterDescriptor* ClusterH) {
    for (std::int32_t x = 0; x < Width; ++x)
        for (int k = 0; k < 3; ++k) {
            std::int32_t sum = 0;
            for (std::int32_t r = 0; r < ClusterH->max_tap; ++r)
                sum += ClusterH->Weight(r, 0) * FieldOf(Src + ClusterH->Position(r, 0) + 2 * x, k);
            Dst[3 * x + k] = std::int16_t(RoundField(sum));
        }
}

// Position counts words of the unpacked line, so adding k picks the field. With n_filter 4, pixel
// 6 takes column 2 of descriptor 1. The clip limits go unused, as fields are held to 0 .. 31
// instead.
void RGB15_VLine(const std::int16_t* Src, std::uint8_t* Dst, std::int32_t Width,
                 const TFilterDescriptor* ClusterW, std::int32_t, std::int32_t) {
    const std::int32_t lanes = ClusterW->n_filter;
    for (std::int32_t i = 0; i < Width; ++i) {
        const TFilterDescriptor& desc = ClusterW[i / lanes];
        const std::int32_t column = i % lanes;
        std::int32_t fields[3];
        for (int k = 0; k < 3; ++k) {
            std::int32_t sum = 0;
            for (std::int32_t r = 0; r < desc.max_tap; ++r)
                sum += desc.Weight(r, column) * Src[desc.Position(r, column) + k];
            fields[k] = RoundField(sum);
        }
        StoreRgb15(Dst + 2 * i, fields);
    }
}

// For lines that keep their width: the three words per pixel are only packed again, and StoreRgb15
// does the clamping.
void RGB15_VCopyLine(const std::int16_t* Src, std::uint8_t* Dst, std::int32_t Width,
                     const TFilterDescriptor*, std::int32_t, std::int32_t) {
    for (std::int32_t i = 0; i < Width; ++i) {
        const std::int32_t fields[3] = {Src[3 * i], Src[3 * i + 1], Src[3 * i + 2]};
        StoreRgb15(Dst + 2 * i, fields);
    }
}

// Count is in pairs, so Src holds twice as many words as each output.
void PlainSplitWordPairs(const std::int16_t* Src, std::int16_t* DstU, std::int16_t* DstV,
                         std::int32_t Count) {
    for (std::int32_t i = 0; i < Count; ++i) {
        DstU[i] = Src[2 * i];
        DstV[i] = Src[2 * i + 1];
    }
}

// Dst needs 2 x Count bytes and must not start at SrcU: the first step would overwrite SrcU[1]
// before it is read.
void PlainMergeBytePairs(const std::uint8_t* SrcU, const std::uint8_t* SrcV, std::uint8_t* Dst,
                         std::int32_t Count) {
    for (std::int32_t i = 0; i < Count; ++i) {
        Dst[2 * i] = SrcU[i];
        Dst[2 * i + 1] = SrcV[i];
    }
}

} // namespace

// The SSE2 split and merge loops call their entries here for the tail of a line, so those two must
// stay set. The RGB15 loops have no counterpart in the SSE2 and AVX2 tables.
const TResampleLoops kPlainResampleLoops = {
    .Planar_HProc = PlainHLine<1>,
    .Planar_VProc = PlainVLine<1>,
    .Planar_VCopyProc = PlainVCopyLine<1>,
    .RGB15_HProc = RGB15_HLine,
    .RGB15_VProc = RGB15_VLine,
    .RGB15_VCopyProc = RGB15_VCopyLine,
    .RGB24_HProc = PlainHLine<3>,
    .RGB24_VProc = PlainVLine<3>,
    .RGB24_VCopyProc = PlainVCopyLine<3>,
    .RGB32_HProc = PlainHLine<4>,
    .RGB32_VProc = PlainVLine<4>,
    .RGB32_VCopyProc = PlainVCopyLine<4>,
    .SplitWordPairs = PlainSplitWordPairs,
    .MergeBytePairs = PlainMergeBytePairs,
    .Planar_Lanes = 1,
    .RGB24_Lanes = 1,
    .RGB32_Lanes = 1,
};

} // namespace pelvor
