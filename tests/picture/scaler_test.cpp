// The scaler: its table, libswscale rows against direct sws_scale calls on rectangles, the
// vendor library through its stand-ins, every fallback, and the own provider's copy,
// conversion and resampling routes.
#include <cstring>
#include <gtest/gtest.h>
#include <random>

extern "C" {
#include <libswscale/swscale.h>
}

#include "picture/core/av_owners.h"
#include "picture/scale/scaler.h"

namespace pelvor {
namespace scaler_test {

TZelPictureBase RandomPicture(int w, int h, EPixelFormat format, unsigned seed) {
    TZelPictureBase picture;
    EXPECT_TRUE(picture.alloc(w, h, format, false, false));
    std::mt19937 random(seed);
    for (int p = 0; p < 3 && picture.data[p]; ++p)
        for (int y = 0; y < picture.PlaneHeight(p); ++y)
            for (std::int64_t x = 0; x < picture.PlaneRowBytes(p); ++x)
                picture.data[p][std::int64_t(picture.linesize[p]) * y + x] =
                    std::uint8_t(64 + random() % 128);
    return picture;
}

// Rows are compared by PlaneRowBytes, so the padding up to linesize may differ. Plane count,
// height and row length come from a alone, which means b must have the same format and at least
// the same size. A fourth plane is not looked at.
bool SamePixels(const TZelPictureBase& a, const TZelPictureBase& b) {
    for (int p = 0; p < 3 && a.data[p]; ++p)
        for (int y = 0; y < a.PlaneHeight(p); ++y)
            if (std::memcmp(a.data[p] + std::int64_t(a.linesize[p]) * y,
                            b.data[p] + std::int64_t(b.linesize[p]) * y,
                            std::size_t(a.PlaneRowBytes(p))) != 0)
                return false;
    return true;
}

class ScalerTest : public ::testing::Test {
protected:
    void TearDown() override { BindScalerLibraries(); }
};

TEST_F(ScalerTest, TableRows) {
    EXPECT_STREQ(ScalerInfo(SCALER_ZEL_LANCZOS).name, "Windowed sinc Lanczos (ZEL)");
    // This number is the mode handed to the vendor library. VendorLibraryGetsTheRectangles finds
    // the same 16 in the pixels.
    EXPECT_EQ(ScalerInfo(SCALER_IPP_LANCZOS).enum_value, 16);
    EXPECT_EQ(ScalerInfo(SCALER_SWS_SPLINE).enum_value, SWS_SPLINE);
    // A fallback must end after one step: the alternative of a row belongs to the own provider,
    // and an own row names itself.
    for (int s = 0; s < kScalerCount; ++s) {
        const TScalerInformation& row = ScalerInfo(EScaler(s));
        EXPECT_EQ(ScalerInfo(row.alternative).provider, SCALER_PROVIDER_ZEL) << row.name;
        if (row.provider == SCALER_PROVIDER_ZEL) {
            EXPECT_EQ(row.alternative, EScaler(s));
        }
    }
    EXPECT_EQ(BindScalerLibraries(PELVOR_ZELSCALER_STAND_IN) & 6u, 6u);
    EXPECT_EQ(BindScalerLibraries(PELVOR_ZELSCALER_STAND_IN_INCOMPLETE), 4u);
    EXPECT_EQ(BindScalerLibraries("/nonexistent/libzelscaler.so", false), 0u);
}

// libswscale rows give what sws_scale gives for the rectangles themselves.
TEST_F(ScalerTest, SwsRowsEqualDirectCalls) {
    const TZelPictureBase src = RandomPicture(96, 80, PFMT_BGRA32, 1);
    // Right and Bottom are exclusive, so 64x48 pixels are scaled to 40x30. The offsets are even
    // because a YUV420P chroma sample covers two pixels each way: 16,10 in luma is 8,5 in chroma.
    const TPictureRect src_rect{8, 4, 8 + 64, 4 + 48};
    const TPictureRect dst_rect{16, 10, 16 + 40, 10 + 30};
    for (const EScaler scaler : {SCALER_SWS_BILINEAR, SCALER_SWS_LANCZOS, SCALER_SWS_POINT}) {
        for (const EPixelFormat out : {PFMT_BGRA32, PFMT_YUV420P}) {
            TZelPictureBase mine, theirs;
            ASSERT_TRUE(mine.alloc(80, 60, out, false, false));
            ASSERT_TRUE(theirs.alloc(80, 60, out, false, false));
            TZelScaler zel(src, src_rect, mine, dst_rect, scaler);
            ASSERT_TRUE(zel.Initialized());
            // Initialized alone would also hold after a fallback; this shows that the requested
            // row itself is in use.
            EXPECT_EQ(zel.Scaler(), scaler);
            ASSERT_TRUE(zel.scale(nullptr, nullptr));

            // The context gets the sizes of the rectangles, not of the pictures, so the filter
            // never sees pixels outside them.
            const TSwsContextPtr context(sws_getContext(
                src_rect.Width(), src_rect.Height(), AVPixelFormat(src.ff_pixfmt()),
                dst_rect.Width(), dst_rect.Height(), AVPixelFormat(theirs.ff_pixfmt()),
                ScalerInfo(scaler).enum_value, nullptr, nullptr, nullptr));
            ASSERT_NE(context, nullptr);
            // PixelOffset moves the plane pointers, so it is applied to copies. The copy d still
            // has to point into the planes of theirs, since the result is read from there.
            TZelPictureBase s = src, d = theirs;
            s.PixelOffset(src_rect.Left, src_rect.Top);
            d.PixelOffset(dst_rect.Left, dst_rect.Top);
            sws_scale(context.get(), s.data, s.linesize, 0, src_rect.Height(), d.data, d.linesize);
            EXPECT_TRUE(SamePixels(mine, theirs)) << ScalerInfo(scaler).name;
        }
    }
}

// Without a provider's library each row does exactly what its own alternative does.
TEST_F(ScalerTest, MissingProvidersFallBack) {
    const TZelPictureBase src = RandomPicture(64, 48, PFMT_YUV420P, 2);
    struct Binding {
        const char* library;
        bool sws;
    };
    // Two ways to lose the vendor library, a file that does not exist and one without its scale
    // function, must end the same. With sws false the libswscale rows have to fall back as well.
    for (const Binding binding : {Binding{"/nonexistent/libzelscaler.so", false},
                                  Binding{PELVOR_ZELSCALER_STAND_IN_INCOMPLETE, false}}) {
        BindScalerLibraries(binding.library, binding.sws);
        for (int s = SCALER_IPP_NN; s < kScalerCount; ++s) {
            const EScaler scaler = EScaler(s);
            TZelPictureBase fallen, own;
            ASSERT_TRUE(fallen.alloc(40, 30, PFMT_YUV420P, false, false));
            ASSERT_TRUE(own.alloc(40, 30, PFMT_YUV420P, false, false));
            TZelScaler one(src, fallen, scaler);
            TZelScaler other(src, own, ScalerInfo(scaler).alternative);
            ASSERT_TRUE(one.Initialized());
            // Scaler() names the row in use, not the one asked for.
            EXPECT_EQ(one.Scaler(), ScalerInfo(scaler).alternative);
            ASSERT_TRUE(one.scale(nullptr, nullptr));
            ASSERT_TRUE(other.scale(nullptr, nullptr));
            EXPECT_TRUE(SamePixels(fallen, own)) << ScalerInfo(scaler).name;
        }
    }
}

// The vendor library's context is made for the rectangles and called on them.
TEST_F(ScalerTest, VendorLibraryGetsTheRectangles) {
    ASSERT_EQ(BindScalerLibraries(PELVOR_ZELSCALER_STAND_IN) & 2u, 2u);
    const TZelPictureBase src = RandomPicture(64, 48, PFMT_BGRA32, 3);
    TZelPictureBase dst;
    ASSERT_TRUE(dst.alloc(50, 40, PFMT_BGRA32, false, false));
    // Zero differs from the mode 16, so an unmarked row can be told apart.
    dst.FillColor32(0);
    const TPictureRect rect{10, 5, 30, 25};
    TZelScaler scaler(src, {0, 0, 32, 24}, dst, rect, SCALER_IPP_LANCZOS);
    ASSERT_TRUE(scaler.Initialized());
    ASSERT_TRUE(scaler.scale(nullptr, nullptr));
    for (int y = 0; y < 40; ++y) {
        const bool marked = y >= rect.Top && y < rect.Bottom;
        EXPECT_EQ(dst.data[0][std::int64_t(dst.linesize[0]) * y + 4 * rect.Left], marked ? 16 : 0)
            << y;
    }
}

TEST_F(ScalerTest, OwnRoutes) {
    const TZelPictureBase src = RandomPicture(64, 300, PFMT_BGRA32, 4);
    // Kernels by row.
    TZelPictureBase small;
    ASSERT_TRUE(small.alloc(32, 20, PFMT_BGRA32, false, false));
    EXPECT_EQ(TZelScaler(src, small, SCALER_ZEL_MITCHELL).Kernel()->Name(), "Mitchell");
    EXPECT_EQ(TZelScaler(src, small, SCALER_ZEL_SPLINE).Kernel()->Name(), "B Spline");
    // An option is written as class, property and value; the kernel's name shows that -1 arrived.
    const std::vector<std::string> params = {"TZelCubicKernel.Coeff=-1"};
    TZelScaler cubic(src, small, SCALER_ZEL_CUBIC, &params);
    EXPECT_EQ(cubic.Kernel()->Name(), "Bicubic Coeff = -1.0");

    // Conversion only, sliced on the pool: the converter's own result.
    TZelPictureBase converted, expected;
    ASSERT_TRUE(converted.alloc(64, 300, PFMT_YUV420P, false, false));
    ASSERT_TRUE(expected.alloc(64, 300, PFMT_YUV420P, false, false));
    // Equal sizes leave nothing to resample, so no kernel is made although a Lanczos row is named.
    TZelScaler conversion(src, converted, SCALER_ZEL_LANCZOS);
    ASSERT_TRUE(conversion.Initialized());
    EXPECT_EQ(conversion.Kernel(), nullptr);
    ASSERT_TRUE(conversion.scale(nullptr, nullptr));
    // One call converts all 300 rows, so a seam between the slices of the other route would show
    // up as a difference.
    ASSERT_TRUE(
        TColorConverters::Converter(PFMT_BGRA32, PFMT_YUV420P)->Convert(src, expected, 0, 300));
    EXPECT_TRUE(SamePixels(converted, expected));

    // Conversion and resampling: resampled, then converted band by band.
    TZelPictureBase both, resampled, two_steps;
    ASSERT_TRUE(both.alloc(40, 150, PFMT_YUV420P, false, false));
    ASSERT_TRUE(resampled.alloc(40, 150, PFMT_BGRA32, false, false));
    ASSERT_TRUE(two_steps.alloc(40, 150, PFMT_YUV420P, false, false));
    TZelScaler combined(src, both, SCALER_ZEL_LINEAR);
    ASSERT_TRUE(combined.scale(nullptr, nullptr));
    TZelScaler first(src, resampled, SCALER_ZEL_LINEAR);
    ASSERT_TRUE(first.scale(nullptr, nullptr));
    // Source and destination are both 40x150, which makes this second pass a pure conversion of
    // the resampled picture.
    TZelScaler second(resampled, two_steps, SCALER_ZEL_LINEAR);
    ASSERT_TRUE(second.scale(nullptr, nullptr));
    EXPECT_TRUE(SamePixels(both, two_steps));

    // A caller's record keeps its own size; one without planes writes nothing.
    TZelPictureBase other_size = small;
    // The scaler works with the sizes it was constructed with, and the record passed to scale must
    // come back with its width of 7 untouched.
    other_size.width = 7;
    TZelScaler resize(src, small, SCALER_ZEL_LINEAR);
    ASSERT_TRUE(resize.scale(&src, &other_size));
    EXPECT_EQ(other_size.width, 7);
    TZelPictureBase no_planes;
    EXPECT_FALSE(resize.scale(&no_planes, nullptr));

    // No converter for the pair: not initialised.
    TZelPictureBase palette;
    palette.width = 8, palette.height = 8, palette.pixel_format = PFMT_HW;
    EXPECT_FALSE(TZelScaler(src, palette, SCALER_ZEL_LINEAR).Initialized());
}

} // namespace scaler_test
} // namespace pelvor
