// Filling rectangles of a picture with one colour, in every layout of the format table.
#include <algorithm>
#include <cstring>

#include "picture/convert/color_standards.h"
#include "picture/core/picture_record.h"
#include "picture/core/pixel_format.h"
#include "picture/core/pixel_packing.h"
#include "picture/kernels/pixel_kernels.h"

namespace pelvor {
namespace {

// rows lines of count elements of one byte pattern, starting at first.
void FillElements(std::uint8_t* first, std::int64_t stride, std::int32_t rows, std::int32_t count,
                  const std::uint8_t* pattern, int patternBytes) {
    // A null first stands for a plane the picture does not have; it and a count of zero or less
    // write nothing.
    if (!first || count <= 0) return;
    const TPixelKernels& kernels = PixelKernels();
    // Holds up to 4 pattern bytes as they lie in memory, the form in which the kernels below take
    // an element. Longer patterns are read from pattern itself.
    std::uint32_t value = 0;
    std::memcpy(&value, pattern, std::min(patternBytes, 4));
    for (std::int32_t y = 0; y < rows; ++y, first += stride) {
        switch (patternBytes) {
        case 1:
            std::memset(first, pattern[0], std::size_t(count));
            break;
        case 2:
            // The 16-bit kernel takes the element in both halves of its 32-bit value, so $1234 is
            // passed as $12341234.
            kernels.FillPixels16(first, count, value | (value << 16));
            break;
        case 3:
            kernels.FillPixels24(first, count, value);
            break;
        case 4:
            kernels.FillPixels32(first, count, value);
            break;
        // Elements longer than 4 bytes, such as a pixel of four 16-bit channels, have no kernel
        // here and are copied one by one.
        default:
            for (std::int32_t i = 0; i < count; ++i)
                std::memcpy(first + std::int64_t(i) * patternBytes, pattern,
                            std::size_t(patternBytes));
        }
    }
}

// An 8-bit value as a sample of `bits` bits in the format's byte order; returns its bytes.
// YUV samples scale by a shift (studio 235 stays 235 << n); RGB, grey and alpha samples
// repeat their bits, so that 255 stays the top value.
int StoreSample(std::uint8_t* out, std::uint8_t value, int bits, bool be, bool yuv = false) {
    if (bits <= 8) {
        out[0] = value;
        return 1;
    }
    // For 10 bits the shift is 2: a YUV 235 becomes 235 << 2 = 940, while an RGB 255 becomes 1020
    // | 3 = 1023, the top 10-bit value. Shifting alone would leave RGB white at 1020.
    const int shift = bits - 8;
    const std::uint16_t sample =
        std::uint16_t(yuv ? value << shift : (value << shift) | (value >> (8 - shift)));
    out[be ? 0 : 1] = std::uint8_t(sample >> 8);
    out[be ? 1 : 0] = std::uint8_t(sample);
    return 2;
}

// Bit-packed pixels (several to a byte, the first pixel in the high bits).
void FillBits(TZelPictureBase& picture, const TPictureRect& r, std::uint8_t value) {
    const int bpp = picture.infos().bpp;
    const int perByte = 8 / bpp;
    const std::uint8_t mask = std::uint8_t((1 << bpp) - 1);
    for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
        std::uint8_t* line = picture.data[0] + std::int64_t(picture.linesize[0]) * y;
        for (std::int32_t x = r.Left; x < r.Right; ++x) {
            // The first pixel of a byte takes the highest bits: at 1 bit per pixel, x = 10 lies in
            // byte 1 with shift 8 - (2 + 1) = 5. Only the masked bits are replaced, so pixels
            // outside the rectangle that share the byte keep their value.
            const int shift = 8 - bpp * (x % perByte + 1);
            std::uint8_t& byte = line[x / perByte];
            byte = std::uint8_t((byte & ~(mask << shift)) | ((value & mask) << shift));
        }
    }
}

void FillPackedRGB(TZelPictureBase& picture, const TPictureRect& r, const std::uint8_t rgba[4]) {
    const TPixelFormatInformation& info = picture.infos();
    std::uint8_t pixel[8];
    const int bytes = PackRGBPixel(info, rgba, pixel);
    // A size of 0 bytes marks a format with several pixels to a byte; pixel[0] then holds the bare
    // pixel value, which FillBits shifts into place.
    if (bytes == 0) return FillBits(picture, r, pixel[0]);
    FillElements(picture.PixelAddress(0, r.Left, r.Top), picture.linesize[0], r.Height(), r.Width(),
                 pixel, bytes);
}

// One value per plane (planes 0-2 and the alpha plane) over the rectangle, chroma planes
// over the chroma samples that the rectangle touches.
void FillPlanes(TZelPictureBase& picture, const TPictureRect& r, const std::uint8_t values[4]) {
    const TPixelFormatInformation& info = picture.infos();
    const int sample = SampleBytes(info);
    for (int p = 0; p < 4; ++p) {
        // Planes 0 to 2 must exist in both the picture and the format. The alpha plane, index 3,
        // lies outside nb_planes and is filled whenever the picture has one.
        if (!picture.data[p] || (p < 3 && p >= info.nb_planes)) continue;
        TPictureRect area = r;
        std::uint8_t pattern[4];
        // Alpha is never scaled as YUV, even in a YUV picture: it takes the bit-repeating form, so
        // that an opaque 255 reaches the top value of the sample.
        const bool yuv = info.color_space != CS_RGB && p < 3;
        int patternBytes = StoreSample(pattern, values[p], info.cbits, info.be, yuv);
        if (p == 1 || p == 2) {
            // The start rounds down and the end rounds up, so a chroma sample that is only partly
            // covered is filled too. With a shift of 1, columns 3 to 5 (end excluded) give chroma
            // samples 1 to 3 (end excluded).
            area = {r.Left >> info.x_chroma_shift, r.Top >> info.y_chroma_shift,
                    ShiftUp(r.Right, info.x_chroma_shift), ShiftUp(r.Bottom, info.y_chroma_shift)};
            // One element is now a pair of samples, which replaces the single sample stored above.
            // patternBytes must grow with it, because both the start address and the fill step are
            // computed from it.
            if (info.nb_planes == 2) { // interleaved chroma: U, V for NV12, V, U for NV21
                const bool vFirst = picture.pixel_format == PFMT_NV21;
                StoreSample(pattern + (vFirst ? sample : 0), values[1], info.cbits, info.be, yuv);
                StoreSample(pattern + (vFirst ? 0 : sample), values[2], info.cbits, info.be, yuv);
                patternBytes = 2 * sample;
            }
        }
        std::uint8_t* first = picture.data[p] + std::int64_t(picture.linesize[p]) * area.Top +
                              std::int64_t(area.Left) * patternBytes;
        FillElements(first, picture.linesize[p], area.Height(), area.Width(), pattern,
                     patternBytes);
    }
}

// Packed YUV: whole groups of 1, 2 or 4 pixels; the chroma bytes of a group sit at the
// chroma channels' positions, the alpha byte at the alpha's, every other byte is luma.
void FillPackedYUV(TZelPictureBase& picture, const TPictureRect& r, const std::uint8_t yuva[4]) {
    const TPixelFormatInformation& info = picture.infos();
    const int groupPixels = 1 << info.x_chroma_shift;
    const int groupBytes = info.bpp * groupPixels / 8;
    std::uint8_t group[8];
    // Luma goes everywhere first because a group can hold several luma bytes while cpos names one
    // position per channel. The chroma and alpha bytes then overwrite their own places; cpos
    // counts in bits, hence the division by 8.
    std::memset(group, yuva[0], sizeof group);
    for (int k = 1; k < 4; ++k)
        if (info.cpos[k] != kChannelAbsent) group[info.cpos[k] / 8] = yuva[k];
    // The rectangle is widened to whole groups, since the pixels of a group share their chroma:
    // with groups of 2, columns 3 to 5 (end excluded) become groups 1 and 2, which are pixels 2 to
    // 5.
    const std::int32_t firstGroup = r.Left >> info.x_chroma_shift;
    const std::int32_t endGroup = ShiftUp(r.Right, info.x_chroma_shift);
    FillElements(picture.data[0] + std::int64_t(picture.linesize[0]) * r.Top +
                     std::int64_t(firstGroup) * groupBytes,
                 picture.linesize[0], r.Height(), endGroup - firstGroup, group, groupBytes);
}

void FillGray(TZelPictureBase& picture, const TPictureRect& r, std::uint8_t luma,
              std::uint8_t alpha) {
    const TPixelFormatInformation& info = picture.infos();
    if (info.bpp == 1) {
        // One-bit grey is cut at 128. In PFMT_MONOBLACK a set bit is white; in the other one-bit
        // format it is black, so the comparison yields 1 for white in the first and 1 for black in
        // the second.
        const bool white = luma >= 128;
        return FillBits(picture, r, (picture.pixel_format == PFMT_MONOBLACK) == white ? 1 : 0);
    }
    std::uint8_t pixel[4] = {};
    StoreSample(pixel, luma, info.cbits, info.be);
    if (info.cpos[3] != kChannelAbsent) pixel[info.cpos[3] / 8] = alpha;
    FillElements(picture.PixelAddress(0, r.Left, r.Top), picture.linesize[0], r.Height(), r.Width(),
                 pixel, info.bpp / 8);
}

} // namespace

void TZelPictureBase::FillRGB(const TPictureRect& fill_rect, std::uint8_t R, std::uint8_t G,
                              std::uint8_t B, std::uint8_t A) {
    // The helpers above do no bounds checks of their own, so each fill is clipped here before any
    // address is computed. A rectangle wholly outside the picture ends at the next line.
    const TPictureRect r = IntersectRects(fill_rect, BoundsRect());
    if (r.IsEmpty() || is_empty()) return;
    const TPixelFormatInformation& info = infos();
    switch (info.color_space) {
    case CS_RGB: {
        const std::uint8_t rgba[4] = {R, G, B, A};
        if (info.pixel_type == PT_PACKED) return FillPackedRGB(*this, r, rgba);
        if (info.pixel_type != PT_PLANAR) return;
        std::uint8_t planes[4] = {};
        // For planar RGB cpos is the index of the plane that holds a channel, so the values are
        // put in plane order, which is how FillPlanes reads them.
        for (int k = 0; k < 4; ++k)
            planes[info.cpos[k]] = rgba[k];
        return FillPlanes(*this, r, planes);
    }
    case CS_GRAY: {
        std::uint8_t Y, U, V;
        // Grey is computed with the same full-range flag as CS_YUVJ, not with the studio range
        // used for CS_YUV.
        RGBToYUVColor(R, G, B, Y, U, V, true);
        return FillGray(*this, r, Y, A);
    }
    case CS_YUV:
    case CS_YUVJ: {
        std::uint8_t yuva[4] = {0, 0, 0, A};
        RGBToYUVColor(R, G, B, yuva[0], yuva[1], yuva[2], info.color_space == CS_YUVJ);
        if (info.pixel_type == PT_PLANAR) return FillPlanes(*this, r, yuva);
        if (info.pixel_type == PT_PACKED) return FillPackedYUV(*this, r, yuva);
        return;
    }
    case CS_NONE:
        return;
    }
}

// The colour is $AARRGGBB: $80FF0000 fills with R = 255, G = B = 0 and A = 128.
void TZelPictureBase::FillColor32(const TPictureRect& fill_rect, TColor32 color) {
    FillRGB(fill_rect, std::uint8_t(color >> 16), std::uint8_t(color >> 8), std::uint8_t(color),
            std::uint8_t(color >> 24));
}

// The colour takes the way through RGB so that it works for each colour space FillRGB handles.
// full_scale describes the values passed in; the range written follows the picture's own format.
// The two conversions can shift a value slightly by rounding.
void TZelPictureBase::FillYUV(const TPictureRect& fill_rect, std::uint8_t Y, std::uint8_t U,
                              std::uint8_t V, std::uint8_t A, bool full_scale) {
    std::uint8_t R, G, B;
    YUVToRGBColor(Y, U, V, R, G, B, full_scale);
    FillRGB(fill_rect, R, G, B, A);
}

// Changes alpha and leaves the colour alone. Alpha inside packed pixels takes precedence over a
// separate alpha plane; a picture with neither is left as it is.
void TZelPictureBase::FillAlpha(const TPictureRect& fill_rect, std::uint8_t Alpha) {
    const TPictureRect r = IntersectRects(fill_rect, BoundsRect());
    if (r.IsEmpty() || is_empty()) return;
    const TPixelFormatInformation& info = infos();
    if (info.pixel_type == PT_PACKED && info.cpos[3] != kChannelAbsent &&
        !HasNarrowChannels(info)) {
        const int channel = info.cpos[3] / 8;
        std::uint8_t* row = PixelAddress(0, r.Left, r.Top);
        if (info.bpp == 32) {
            for (std::int32_t y = 0; y < r.Height(); ++y, row += linesize[0])
                PixelKernels().SetPixelChannel32(row, r.Width(), channel, Alpha);
            return;
        }
        // Other pixel sizes are stepped through one by one, with StoreSample writing one or two
        // bytes at the alpha position in the format's byte order.
        const int step = info.bpp / 8;
        for (std::int32_t y = 0; y < r.Height(); ++y, row += linesize[0])
            for (std::int32_t x = 0; x < r.Width(); ++x)
                StoreSample(row + std::int64_t(x) * step + channel, Alpha, info.cbits, info.be);
        return;
    }
    if (!has_alpha()) return;
    std::uint8_t pattern[2];
    const int bytes = StoreSample(pattern, Alpha, info.cbits, info.be);
    FillElements(PixelAddress(3, r.Left, r.Top), linesize[3], r.Height(), r.Width(), pattern,
                 bytes);
}

void TZelPictureBase::FillPaddingRGB(const TPictureRect& pad_rect, std::uint8_t R, std::uint8_t G,
                                     std::uint8_t B, std::uint8_t A) {
    // The top and bottom bands take the full width and so own the corners; the side bands cover
    // only the rows between. For a 100x80 picture and pad_rect {10, 20, 90, 60} these are rows
    // 0-19, rows 60-79, and columns 0-9 and 90-99 of rows 20-59.
    const TPictureRect bands[] = {
        {0, 0, width, pad_rect.Top},
        {0, pad_rect.Bottom, width, height},
        {0, pad_rect.Top, pad_rect.Left, pad_rect.Bottom},
        {pad_rect.Right, pad_rect.Top, width, pad_rect.Bottom},
    };
    for (const TPictureRect& band : bands)
        FillRGB(band, R, G, B, A); // clipped to the picture there
}

void TZelPictureBase::FillPaddingColor32(const TPictureRect& pad_rect, TColor32 color) {
    FillPaddingRGB(pad_rect, std::uint8_t(color >> 16), std::uint8_t(color >> 8),
                   std::uint8_t(color), std::uint8_t(color >> 24));
}

// Converts once and then pads in RGB, so the bands get the same colour that FillYUV would give.
void TZelPictureBase::FillPaddingYUV(const TPictureRect& pad_rect, std::uint8_t Y, std::uint8_t U,
                                     std::uint8_t V, std::uint8_t A, bool full_scale) {
    std::uint8_t R, G, B;
    YUVToRGBColor(Y, U, V, R, G, B, full_scale);
    FillPaddingRGB(pad_rect, R, G, B, A);
}

} // namespace pelvor
