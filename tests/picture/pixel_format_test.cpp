// The format table against FFmpeg's own pixel descriptors and plane sizes.
#include <gtest/gtest.h>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "picture/core/picture_record.h"

namespace pelvor {
namespace pixel_format_test {

// Where a packed component sits, in the table's terms: byte-sized components give their
// bit offset in memory, narrower ones the position of their lowest bit in the pixel value.
int PackedPosition(const AVPixFmtDescriptor& d, const AVComponentDescriptor& c, int bpp) {
    if (d.flags & AV_PIX_FMT_FLAG_BITSTREAM) return bpp - c.offset - c.depth; // bits from msb
    // Offsets of byte-sized components count bytes, so alpha at offset 3 of a 32-bit pixel sits at
    // bit 24.
    if (c.depth >= 8 && c.shift == 0) return c.offset * 8;
    if (bpp == 8) return c.shift;
    const bool be = d.flags & AV_PIX_FMT_FLAG_BE;
    const bool oneByte = c.shift + c.depth <= 8;
    const int byte = c.offset + (be && oneByte ? 1 : 0); // FFmpeg's rule for big-endian
    // A big-endian value has its high byte first in memory, so memory byte 0 is value byte 1. Red
    // in RGB565BE has offset -1 and shift 3: the correction gives byte 0, which is value byte 1,
    // and so bit 1 * 8 + 3 = 11. Green spans both bytes, and its shift of 5 is already the
    // position.
    const int valueByte = be ? 1 - byte : byte;
    return oneByte ? valueByte * 8 + c.shift : c.shift + (be ? 0 : c.offset * 8);
}

class FormatRow : public testing::TestWithParam<int> {};

TEST_P(FormatRow, MatchesFFmpegDescriptor) {
    const auto format = EPixelFormat(GetParam());
    const TPixelFormatInformation& info = PixelFormatInfo(format);
    const auto av = AVPixelFormat(info.ff_pixfmt);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(av);
    ASSERT_NE(d, nullptr);
    SCOPED_TRACE(d->name);
    if (info.pixel_type == PT_HW) {
        EXPECT_TRUE(d->flags & AV_PIX_FMT_FLAG_HWACCEL);
        return;
    }
    // A palette format's channels are those of its palette entries (A, R, G, B).
    if (info.pixel_type != PT_PALETTE) {
        EXPECT_EQ(info.nb_channels, d->nb_components);
    }
    EXPECT_EQ(info.x_chroma_shift, d->log2_chroma_w);
    EXPECT_EQ(info.y_chroma_shift, d->log2_chroma_h);
    // The padded count includes unused bits, so 15-bit RGB has to be listed as 16.
    EXPECT_EQ(info.bpp, av_get_padded_bits_per_pixel(d));
    EXPECT_EQ(info.be, (d->flags & AV_PIX_FMT_FLAG_BE) != 0);
    EXPECT_EQ(info.pixel_type == PT_PALETTE, (d->flags & AV_PIX_FMT_FLAG_PAL) != 0);
    EXPECT_EQ(info.pixel_type == PT_PLANAR, (d->flags & AV_PIX_FMT_FLAG_PLANAR) != 0);
    // The table files palette formats under CS_RGB, whether or not FFmpeg sets its RGB flag on
    // them.
    EXPECT_EQ(info.color_space == CS_RGB,
              (d->flags & AV_PIX_FMT_FLAG_RGB) != 0 || info.pixel_type == PT_PALETTE);
    // cbits has to equal the widest component, which is green's 6 for RGB565.
    int depth = 0;
    for (int k = 0; k < d->nb_components; ++k)
        depth = std::max(depth, d->comp[k].depth);
    EXPECT_EQ(info.cbits, depth);
    if (info.pixel_type == PT_PALETTE) return;
    // Components in the table's channel order: R, G, B, A / Y, Cb, Cr, A / Y, A.
    const bool gray = info.color_space == CS_GRAY;
    for (int k = 0; k < d->nb_components; ++k) {
        // Alpha has a fixed slot at index 3, so the second component of a grey format is looked up
        // there and not at index 1.
        const int channel = gray && k == 1 ? 3 : k;
        const AVComponentDescriptor& c = d->comp[k];
        SCOPED_TRACE(k);
        if (info.pixel_type == PT_PLANAR) {
            EXPECT_EQ(info.cpos[channel], c.plane);
        } else if (info.bpp > 1) {
            EXPECT_EQ(info.cpos[channel], PackedPosition(*d, c, info.bpp));
        }
    }
}

TEST_P(FormatRow, AllocMatchesFFmpegPlaneSizes) {
    const auto format = EPixelFormat(GetParam());
    const TPixelFormatInformation& info = PixelFormatInfo(format);
    if (info.pixel_type == PT_HW || info.pixel_type == PT_PALETTE) return; // no planes to size
    for (const int w : {1, 33, 100, 720}) {
        // The height is a multiple of the chroma block, 16 lines for a shift of 1 and 32 for a
        // shift of 2, so the rounding up of odd heights does not enter the comparison.
        const int h = 8 << info.y_chroma_shift;
        int lines[4] = {};
        ASSERT_GE(av_image_fill_linesizes(lines, AVPixelFormat(info.ff_pixfmt), w), 0);
        TZelPictureBase picture;
        // noAlign is needed here: FFmpeg computes the smallest strides, and padding to 16 bytes
        // would turn a stride of 33 into 48.
        ASSERT_TRUE(picture.alloc(w, h, format, false, true));
        std::ptrdiff_t steps[4] = {};
        std::size_t sizes[4] = {};
        for (int p = 0; p < 4; ++p)
            steps[p] = lines[p];
        ASSERT_GE(av_image_fill_plane_sizes(sizes, AVPixelFormat(info.ff_pixfmt), h, steps), 0);
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(testing::Message() << "width " << w << " plane " << p);
            EXPECT_EQ(picture.linesize[p], lines[p]);
            // A plane the format lacks has stride 0 on both sides, so its size matches as 0
            // whatever PlaneHeight returns.
            EXPECT_EQ(std::size_t(picture.linesize[p]) * std::size_t(picture.PlaneHeight(p)),
                      sizes[p]);
            if (lines[p] > 0) {
                EXPECT_LE(picture.PlaneRowBytes(p), lines[p]);
            }
        }
    }
}

// The rows that have an FFmpeg format.
std::vector<int> FFmpegRows() {
    std::vector<int> rows;
    for (int f = 0; f < kPixelFormatCount; ++f)
        if (PixelFormatInfo(EPixelFormat(f)).ff_pixfmt != AV_PIX_FMT_NONE) rows.push_back(f);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(FFmpegRows, FormatRow, testing::ValuesIn(FFmpegRows()),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name = PixelFormatInfo(EPixelFormat(info.param)).name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique. The leading row number keeps apart
                             // names that become equal once punctuation is stripped.
                             std::erase_if(name, [](char c) { return !std::isalnum(c); });
                             return std::to_string(info.param) + "_" + name;
                         });

TEST(PixelFormatFromAV, IsTheInverseOfTheTableWithItsExceptions) {
    for (int f = 1; f < kPixelFormatCount; ++f) {
        const TPixelFormatInformation& info = PixelFormatInfo(EPixelFormat(f));
        if (info.ff_pixfmt == AV_PIX_FMT_NONE) continue;
        // This goes by enum order: a format added between these two constants counts as kept out,
        // and PixelFormatFromAV must then return PFMT_NONE for it.
        const bool keptOut = f >= PFMT_ARGB444BE && f <= PFMT_ABGR444LE;
        // Outside that range an FFmpeg format may belong to one row only, since the lookup can
        // return just one of them.
        EXPECT_EQ(PixelFormatFromAV(info.ff_pixfmt), keptOut ? PFMT_NONE : EPixelFormat(f))
            << info.name;
    }
    // Alpha is a separate plane in the record, so the variant with alpha maps to the same format
    // as the one without.
    EXPECT_EQ(PixelFormatFromAV(AV_PIX_FMT_YUVA420P), PFMT_YUV420P);
    EXPECT_EQ(PixelFormatFromAV(AV_PIX_FMT_RGB444BE), PFMT_NONE);
    EXPECT_EQ(PixelFormatFromAV(AV_PIX_FMT_NONE), PFMT_NONE);
    EXPECT_EQ(PixelFormatFromAV(100000), PFMT_NONE);
    EXPECT_EQ(PixelFormatInfo(EPixelFormat(-3)).name, PixelFormatInfo(PFMT_NONE).name);
}

} // namespace pixel_format_test
} // namespace pelvor
