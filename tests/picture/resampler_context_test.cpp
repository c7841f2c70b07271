// The resampler context: testsrc2 frames against libswscale with the matching kernel,
// slicing, odd sizes, clipping, the blend modes and a set-up that follows the frames.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <thread>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "foundation/sync_event.h"
#include "foundation/task_pool.h"
#include "picture/core/av_owners.h"
#include "picture/kernels/blend_arithmetic.h"
#include "picture/scale/resampler_context.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace resampler_context_test {

// One testsrc2 frame of ffmpeg in a format, as an owned picture.
TZelPictureBase TestFrame(int w, int h, EPixelFormat format) {
    test::ScratchFolder folder;
    const std::string name = av_get_pix_fmt_name(AVPixelFormat(PixelFormatInfo(format).ff_pixfmt));
    const auto result =
        test::RunPeer("ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + std::to_string(w) + "x" +
                      std::to_string(h) + ",format=" + name + "' -frames:v 1 -f rawvideo " +
                      test::Quote(folder / "frame.raw"));
    EXPECT_EQ(result.Status, 0) << result.Output;
    std::ifstream file(folder.file("frame.raw"), std::ios::binary);
    const std::vector<std::uint8_t> raw(std::istreambuf_iterator<char>(file), {});
    TZelPictureBase picture;
    EXPECT_TRUE(picture.alloc(w, h, format, false, false));
    // The raw file has no line padding while the picture may, so rows are copied one at a time and
    // this offset runs on through all planes.
    std::size_t at = 0;
    for (int p = 0; p < 3 && picture.data[p]; ++p) {
        const std::int64_t row = picture.PlaneRowBytes(p);
        for (int y = 0; y < picture.PlaneHeight(p); ++y, at += std::size_t(row)) {
            // A short or missing file ends the copy here instead of reading past the buffer; the
            // check of the exit status above is what reports a failed run.
            if (at + std::size_t(row) > raw.size()) return picture;
            std::memcpy(picture.data[p] + std::int64_t(picture.linesize[p]) * y, raw.data() + at,
                        std::size_t(row));
        }
    }
    return picture;
}

// The planes of a picture through libswscale to a size, with the given kernel flag.
TZelPictureBase SwsScaled(const TZelPictureBase& src, int w, int h, int flag) {
    TZelPictureBase dst;
    EXPECT_TRUE(dst.alloc(w, h, src.pixel_format, false, false));
    const auto format = AVPixelFormat(src.ff_pixfmt());
    // Source and destination formats are equal, so libswscale only resizes. The accurate rounding
    // and full chroma flags keep its faster approximations out of the comparison.
    const TSwsContextPtr context(
        sws_getContext(src.width, src.height, format, w, h, format,
                       flag | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr,
                       nullptr, nullptr));
    EXPECT_NE(context, nullptr);
    sws_scale(context.get(), src.data, src.linesize, 0, src.height, dst.data, dst.linesize);
    return dst;
}

// Resamples the whole source to a whole w by h picture of the same format, which makes the result
// directly comparable with SwsScaled or with another slice count. The kernel stays the caller's:
// some tests pass the address of a local, so it must not be deleted.
TZelPictureBase Scaled(const TZelPictureBase& src, int w, int h, TZelKernelBase* kernel,
                       int slices = 0) {
    TZelPictureBase dst;
    EXPECT_TRUE(dst.alloc(w, h, src.pixel_format, false, false));
    TResampler_Context context(src.BoundsRect(), dst.BoundsRect(), kernel);
    context.SetMaxSlices(slices);
    EXPECT_TRUE(context.Scale(src, dst));
    return dst;
}

struct Difference {
    double psnr;
    int max_error;
};

// Works on bytes, not pixels, over the rows without their padding; a separate alpha plane (plane
// 3) is not compared. b must have at least the rows and row bytes of a. A max_error of 0 means
// that the compared bytes are equal, which is how several tests below use it.
Difference Compare(const TZelPictureBase& a, const TZelPictureBase& b) {
    double squares = 0;
    std::int64_t count = 0;
    int worst = 0;
    for (int p = 0; p < 3 && a.data[p]; ++p)
        for (int y = 0; y < a.PlaneHeight(p); ++y)
            for (std::int64_t x = 0; x < a.PlaneRowBytes(p); ++x) {
                const int d = a.data[p][std::int64_t(a.linesize[p]) * y + x] -
                              b.data[p][std::int64_t(b.linesize[p]) * y + x];
                squares += d * d;
                worst = std::max(worst, std::abs(d));
                ++count;
            }
    const double mse = squares / double(count);
    // Identical planes would divide by zero, so they get 99 dB; a mean square error of 1 gives
    // about 48.1 dB.
    return {mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse), worst};
}

struct KernelCase {
    EKernel kernel;
    int sws_flag;
    double min_psnr;
    // Largest difference of a single byte; 255 for the FastBox entry excludes nothing, leaving
    // that case to its PSNR bound.
    int max_error;
};

// The bounds measured on these frames; the kernels differ in their parameters (libswscale's
// bicubic takes C = 0.6, its spline is a natural spline, its Gaussian another width).
const KernelCase kKernelCases[] = {
    {EKernel::FastBox, SWS_POINT, 30, 255},  {EKernel::Linear, SWS_BILINEAR, 38, 40},
    {EKernel::Cubic, SWS_BICUBIC, 38, 40},   {EKernel::Lanczos, SWS_LANCZOS, 38, 40},
    {EKernel::Gaussian, SWS_GAUSS, 28, 100}, {EKernel::Spline, SWS_SPLINE, 28, 100},
};

TEST(ResamplerContext, MatchesLibswscale) {
    for (const EPixelFormat format : {PFMT_YUV420P, PFMT_NV12, PFMT_BGRA32, PFMT_RGB24}) {
        const TZelPictureBase src = TestFrame(320, 240, format);
        for (const KernelCase& c : kKernelCases) {
            for (const auto& [w, h] : {std::pair{176, 144}, std::pair{640, 480}}) {
                const auto kernel = CreateKernel(std::int32_t(c.kernel));
                SCOPED_TRACE(kernel->Name() + " " + PixelFormatInfo(format).name + " to " +
                             std::to_string(w));
                const Difference d =
                    Compare(Scaled(src, w, h, kernel.get()), SwsScaled(src, w, h, c.sws_flag));
                EXPECT_GE(d.psnr, c.min_psnr);
                EXPECT_LE(d.max_error, c.max_error);
            }
        }
    }
}

TEST(ResamplerContext, OneSliceEqualsMany) {
    for (const EPixelFormat format : {PFMT_YUV420P, PFMT_BGRA32}) {
        const TZelPictureBase src = TestFrame(320, 240, format);
        TZelLanczosKernel kernel;
        // 963 rows do not divide by 4 and give 482 chroma rows, so four slices cannot all be
        // equal. A slice that filtered without the source rows beyond its own edge would differ
        // from the single pass.
        TZelPictureBase one = Scaled(src, 500, 963, &kernel, 1);
        TZelPictureBase many = Scaled(src, 500, 963, &kernel, 4);
        EXPECT_EQ(Compare(one, many).max_error, 0) << PixelFormatInfo(format).name;
    }
}

// Odd sizes and offsets: every sample of the destination rectangle written (two guard
// values give the same output), nothing outside it.
TEST(ResamplerContext, OddSizesWriteEverySampleOnce) {
    for (const EPixelFormat format :
         {PFMT_YUV420P, PFMT_YUV410P, PFMT_RGB24, PFMT_RGB555LE, PFMT_BGRA32}) {
        SCOPED_TRACE(PixelFormatInfo(format).name);
        const TZelPictureBase src = TestFrame(97, 61, format);
        // A 53 x 35 rectangle whose left and top are multiples of 4, the chroma step of YUV410P,
        // so its first chroma sample is not shared with pixels outside. Right and bottom are odd:
        // in that format chroma columns 1 to 14 and rows 2 to 10 are expected.
        const TPictureRect rect{4, 8, 4 + 53, 8 + 35};
        TZelPictureBase outputs[2];
        for (int g = 0; g < 2; ++g) {
            ASSERT_TRUE(outputs[g].alloc(71, 55, format, false, false));
            for (int p = 0; p < 3 && outputs[g].data[p]; ++p)
                std::memset(outputs[g].data[p], g ? 0x5A : 0xA5,
                            std::size_t(outputs[g].linesize[p]) *
                                std::size_t(outputs[g].PlaneHeight(p)));
            TZelCubicKernel kernel;
            TResampler_Context context(src.BoundsRect(), rect, &kernel);
            ASSERT_TRUE(context.Scale(src, outputs[g]));
        }
        const TZelPictureBase& a = outputs[0];
        for (int p = 0; p < 3 && a.data[p]; ++p) {
            const bool chroma = p > 0;
            const int xs = chroma ? a.infos().x_chroma_shift : 0,
                      ys = chroma ? a.infos().y_chroma_shift : 0;
            // Bytes for one pixel, to turn a byte position into a pixel column: in RGB24 the
            // rectangle's columns 4 to 56 are bytes 12 to 170 of a row.
            const int bytes = a.infos().pixel_type == PT_PLANAR ? 1 : a.infos().bpp / 8;
            for (int y = 0; y < a.PlaneHeight(p); ++y)
                for (int x = 0; x < a.PlaneRowBytes(p); ++x) {
                    const int px = x / bytes;
                    // The rectangle is rounded outwards to the chroma grid, so a chroma sample
                    // only partly covered counts as inside.
                    const bool inside =
                        px >= (rect.Left >> xs) && px < ((rect.Right + (1 << xs) - 1) >> xs) &&
                        y >= (rect.Top >> ys) && y < ((rect.Bottom + (1 << ys) - 1) >> ys);
                    const auto one = a.data[p][std::int64_t(a.linesize[p]) * y + x];
                    const auto other = outputs[1].data[p][std::int64_t(a.linesize[p]) * y + x];
                    if (inside) {
                        ASSERT_EQ(one, other) << "plane " << p << " at " << x << "," << y;
                    } else {
                        ASSERT_TRUE(one == 0xA5 && other == 0x5A)
                            << "plane " << p << " at " << x << "," << y;
                    }
                }
        }
    }
}

// A YUV420P picture's planes as NV12: luma copied, U and V interleaved, padding kept.
TZelPictureBase Nv12Of(const TZelPictureBase& yuv) {
    TZelPictureBase nv12;
    EXPECT_TRUE(nv12.alloc(yuv.width, yuv.height, PFMT_NV12, yuv.has_alpha(), false));
    for (int y = 0; y < yuv.height && yuv.has_alpha(); ++y)
        std::memcpy(nv12.data[3] + std::int64_t(nv12.linesize[3]) * y,
                    yuv.data[3] + std::int64_t(yuv.linesize[3]) * y, std::size_t(yuv.width));
    for (int y = 0; y < yuv.height; ++y)
        std::memcpy(nv12.data[0] + std::int64_t(nv12.linesize[0]) * y,
                    yuv.data[0] + std::int64_t(yuv.linesize[0]) * y, std::size_t(yuv.width));
    // Pair x takes bytes 2x and 2x + 1: U comes from plane 1 and V from plane 2, so x = 3 fills
    // bytes 6 and 7.
    for (int y = 0; y < yuv.PlaneHeight(1); ++y)
        for (int x = 0; x < yuv.PlaneWidth(1); ++x)
            for (int k = 0; k < 2; ++k)
                nv12.data[1][std::int64_t(nv12.linesize[1]) * y + 2 * x + k] =
                    yuv.data[1 + k][std::int64_t(yuv.linesize[1 + k]) * y + x];
    return nv12;
}

// The same size and seed give the same picture, which tests use for twin destinations and
// untouched copies. Alpha is drawn after the other planes, so asking for it does not change luma
// or chroma.
TZelPictureBase RandomYuv420(int w, int h, std::uint32_t seed, bool alpha = false) {
    TZelPictureBase picture;
    EXPECT_TRUE(picture.alloc(w, h, PFMT_YUV420P, alpha, false));
    std::mt19937 random(seed);
    for (int p = 0; p < 4 && picture.data[p]; ++p)
        for (int y = 0; y < picture.PlaneHeight(p); ++y)
            for (int x = 0; x < picture.PlaneWidth(p); ++x)
                picture.data[p][std::int64_t(picture.linesize[p]) * y + x] = std::uint8_t(random());
    return picture;
}

// NV12's U, V pairs are resampled value by value as YUV420P's two planes are: the same
// bytes, nothing written outside the rectangle, whatever the direction, the width change
// (none: the unscaled store), an odd rectangle or a blend, with a main alpha or an alpha
// plane (whose chroma blocks, on an odd row or column, must not reach past its edges).
TEST(ResamplerContext, Nv12PairsEqualSeparatePlanes) {
    struct Nv12Case {
        // sw and sh size the source picture, dw and dh the destination picture; the rectangles may
        // be smaller than these, so that writes outside can be seen.
        int sw, sh;
        TPictureRect src_rect, dst_rect;
        int dw, dh;
        EKernel kernel;
        std::int32_t main_alpha;
        bool alpha_plane = false;
    };
    // The fifth and ninth cases keep the width (64 and 9) while the height changes; the last maps
    // 7 x 4 onto 7 x 4, unscaled, at the odd origin 1,3. A new case must keep its rectangles
    // inside the pictures.
    const Nv12Case kCases[] = {
        {1, 1, {0, 0, 1, 1}, {0, 0, 3, 7}, 3, 7, EKernel::Linear, 255},
        {3, 7, {0, 0, 3, 7}, {0, 0, 1, 1}, 1, 1, EKernel::Cubic, 255},
        {37, 23, {0, 0, 37, 23}, {0, 0, 101, 61}, 101, 61, EKernel::Lanczos, 255},
        {101, 61, {0, 0, 101, 61}, {0, 0, 37, 23}, 37, 23, EKernel::Lanczos, 255},
        {64, 48, {0, 0, 64, 48}, {0, 0, 64, 97}, 64, 97, EKernel::Linear, 255},
        {97, 61, {5, 3, 96, 58}, {3, 1, 180, 70}, 190, 75, EKernel::Cubic, 255},
        {97, 61, {0, 0, 97, 61}, {0, 0, 200, 41}, 200, 41, EKernel::Linear, 100},
        {9, 7, {0, 0, 9, 7}, {3, 1, 10, 5}, 11, 6, EKernel::Linear, 255, true},
        {9, 7, {0, 0, 9, 7}, {3, 1, 12, 6}, 13, 7, EKernel::Cubic, 255, true},
        {7, 4, {0, 0, 7, 4}, {1, 3, 8, 7}, 9, 8, EKernel::Linear, 255, true},
    };
    for (const Nv12Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " +
                     std::to_string(c.dst_rect.Width()) + "x" +
                     std::to_string(c.dst_rect.Height()));
        TZelPictureBase planar_src = RandomYuv420(c.sw, c.sh, 3, c.alpha_plane);
        TZelPictureBase pairs_src = Nv12Of(planar_src);
        // Both destinations start from the same random samples, in the two layouts. Blends
        // therefore mix with equal backgrounds, and the comparison can run over the whole picture,
        // where a byte written outside the rectangle by the NV12 path alone shows as a difference.
        TZelPictureBase planar_dst = RandomYuv420(c.dw, c.dh, 4);
        TZelPictureBase pairs_dst = Nv12Of(planar_dst);
        for (TZelPictureBase* src : {&planar_src, &pairs_src}) {
            src->blend_mode = c.alpha_plane        ? BM_ALPHAOVER
                              : c.main_alpha < 255 ? BM_ALPHAMASTER
                                                   : BM_ALPHAIGNORE;
            src->main_alpha = c.main_alpha;
        }
        const auto kernel = CreateKernel(std::int32_t(c.kernel));
        TResampler_Context planar(c.src_rect, c.dst_rect, kernel.get());
        TResampler_Context pairs(c.src_rect, c.dst_rect, kernel.get());
        ASSERT_TRUE(planar.Scale(planar_src, planar_dst));
        ASSERT_TRUE(pairs.Scale(pairs_src, pairs_dst));
        const TZelPictureBase expected = Nv12Of(planar_dst);
        for (int p = 0; p < 2; ++p)
            for (int y = 0; y < expected.PlaneHeight(p); ++y)
                ASSERT_EQ(std::memcmp(expected.data[p] + std::int64_t(expected.linesize[p]) * y,
                                      pairs_dst.data[p] + std::int64_t(pairs_dst.linesize[p]) * y,
                                      std::size_t(expected.PlaneRowBytes(p))),
                          0)
                    << "plane " << p << " row " << y;
    }
}

// Bands go to whichever worker is free, the calling thread included: each is reported
// once, they cover the rectangle's rows without gaps or overlaps, start on the requested
// alignment, and give the bytes of one worker doing every row (chroma rows included).
TEST(ResamplerContext, EveryBandReportedOnce) {
    struct BandCase {
        int dh, alignment, max_slices;
    };
    const TZelPictureBase src = RandomYuv420(720, 577, 9);
    for (const BandCase c :
         {BandCase{1080, 1, 8}, BandCase{333, 16, 8}, BandCase{961, 2, 3}, BandCase{250, 64, 4}}) {
        SCOPED_TRACE(std::to_string(c.dh) + " rows aligned on " + std::to_string(c.alignment));
        // Wide enough that even the shortest is worth more than one worker.
        TZelPictureBase banded = RandomYuv420(1920, c.dh, 1), whole = RandomYuv420(1920, c.dh, 1);
        TResampler_Context context(src.BoundsRect(), banded.BoundsRect());
        context.SetMaxSlices(c.max_slices);
        context.SetSliceAlignment(c.alignment);
        std::mutex lock;
        std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> bands; // index: rows
        std::int32_t reported_count = 0;
        ASSERT_TRUE(context.Scale(
            src, banded,
            [&](std::int32_t index, std::int32_t count, std::int32_t start, std::int32_t rows) {
                // Bands may end on several threads at once, so the map and the count are shared
                // under this lock. emplace refuses an index already present, which is how a
                // repeated report is found.
                std::lock_guard guard(lock);
                EXPECT_TRUE(bands.emplace(index, std::pair{start, rows}).second)
                    << "band " << index << " twice";
                reported_count = count;
            }));
        // Read without the lock: every report has to be over before Scale returns. There may be
        // more bands than slices, as a free worker can take another.
        EXPECT_EQ(std::int32_t(bands.size()), reported_count);
        EXPECT_GE(reported_count, context.SliceCount());
        EXPECT_GT(context.SliceCount(), 1);
        // The map is ordered by index, so the walk checks that each band starts where the one
        // before ended, whatever order they finished in. Only starts need the alignment: 333 rows
        // on a step of 16 leave 13 at the end.
        std::int32_t next_row = 0;
        for (const auto& [index, rows] : bands) {
            EXPECT_EQ(rows.first, next_row) << "band " << index;
            EXPECT_EQ(rows.first % c.alignment, 0) << "band " << index;
            next_row = rows.first + rows.second;
        }
        EXPECT_EQ(next_row, c.dh);

        TResampler_Context one(src.BoundsRect(), whole.BoundsRect());
        one.SetMaxSlices(1);
        ASSERT_TRUE(one.Scale(src, whole));
        EXPECT_EQ(Compare(banded, whole).max_error, 0);
    }
}

// Every executor of the task pool busy with other work: the calling thread resamples every
// band itself instead of waiting for them, and writes the bytes of one worker.
TEST(ResamplerContext, FinishesWhileEveryExecutorIsBusy) {
    ITaskPool& pool = GlobalTaskPool();
    // A manual-reset event stays set, so one Set lets every blocked slice through; with automatic
    // reset only one waiter would go on.
    TSyncEvent release(TEventReset::Manual);
    std::atomic<std::int32_t> blocked{0};
    // One blocking slice for each executor. The lambda holds references to locals, so the task has
    // to finish before this test returns.
    const ITaskPtr blockers = pool.ScheduleSlicedTask(
        [&](ITask&, std::int32_t, std::int32_t) {
            ++blocked;
            release.Wait();
        },
        pool.nb_thread(), true);
    // Scaling starts only once all these slices are running, so no executor is free to take a
    // band.
    while (blocked < pool.nb_thread())
        std::this_thread::yield();

    const TZelPictureBase src = RandomYuv420(720, 576, 2);
    TZelPictureBase banded = RandomYuv420(1280, 1080, 1), whole = RandomYuv420(1280, 1080, 1);
    TResampler_Context context(src.BoundsRect(), banded.BoundsRect());
    context.SetMaxSlices(4);
    // Runs on a thread of its own, which lets this one give up after 30 seconds and release the
    // executors instead of hanging if Scale waits for them.
    auto scaled = std::async(std::launch::async, [&] { return context.Scale(src, banded); });
    const bool in_time = scaled.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // This comes before the assertions, because an early return with the executors still waiting
    // would destroy the event and the counter they refer to.
    release.Set();
    blockers->waitfor(INFINITE_WAIT);
    ASSERT_TRUE(in_time) << "the resampler waited for busy executors";
    ASSERT_TRUE(scaled.get());
    TResampler_Context one(src.BoundsRect(), whole.BoundsRect());
    one.SetMaxSlices(1);
    ASSERT_TRUE(one.Scale(src, whole));
    EXPECT_EQ(Compare(banded, whole).max_error, 0);
}

TEST(ResamplerContext, GeometryAndSlices) {
    // Left, top, right, bottom: a destination zero columns wide. There is nothing to write, and
    // Scale counts that as success.
    TResampler_Context zero({0, 0, 10, 10}, {0, 0, 0, 10});
    EXPECT_TRUE(zero.Empty());
    TZelPictureBase a, b;
    ASSERT_TRUE(a.alloc(16, 16, PFMT_YUV420P, false, false));
    ASSERT_TRUE(b.alloc(16, 16, PFMT_YUV420P, false, false));
    EXPECT_TRUE(zero.Scale(a, b));

    struct SliceCase {
        // threads is the limit given to SetMaxSlices and slices the count expected after Scale:
        // 720 x 576 stays at 1 with 8 allowed, while the same source enlarged to 1280 x 720 gets
        // 4.
        int w, h, dw, dh, threads, slices;
    };
    // A slice also needs enough pixels to be worth an executor: a whole PAL frame stays on
    // the calling thread.
    for (const SliceCase c :
         {SliceCase{640, 480, 320, 200, 4, 1}, SliceCase{1920, 1080, 1280, 720, 4, 4},
          SliceCase{720, 576, 720, 576, 8, 1}, SliceCase{720, 576, 1280, 720, 8, 4},
          SliceCase{1920, 1080, 1920, 1080, 8, 8}}) {
        TZelPictureBase src, dst;
        ASSERT_TRUE(src.alloc(c.w, c.h, PFMT_YUV420P, false, false));
        ASSERT_TRUE(dst.alloc(c.dw, c.dh, PFMT_YUV420P, false, false));
        TResampler_Context context(src.BoundsRect(), dst.BoundsRect());
        context.SetMaxSlices(c.threads);
        ASSERT_TRUE(context.Scale(src, dst));
        EXPECT_EQ(context.SliceCount(), c.slices) << c.dh;
    }

    // Clipping: a source half outside its picture maps its inside half.
    TPictureRect src_clip{0, 0, 100, 100}, dst_clip{0, 0, 200, 200};
    float sx = 0, sy = 0;
    // 200 source columns map to 200 destination columns, a factor of 1. The picture starts at 0,
    // so 100 columns are cut on the left and the destination's left edge moves from 0 to 100; the
    // clip's bottom of 200 shrinks to the rectangle's 100.
    EXPECT_TRUE(ClipRects({-100, 0, 100, 100}, {0, 0, 200, 100}, src_clip, dst_clip, sx, sy));
    EXPECT_EQ(src_clip, (TPictureRect{0, 0, 100, 100}));
    EXPECT_EQ(dst_clip, (TPictureRect{100, 0, 200, 100}));
    EXPECT_FLOAT_EQ(sx, 1);
    EXPECT_FALSE(ClipRects({0, 0, 0, 100}, {0, 0, 200, 100}, src_clip, dst_clip, sx, sy));
}

// Blend modes over a grey destination: a main alpha of 128 without alpha plane blends
// every plane with 128; a YUV destination keeps luma within 16..235 and chroma within
// 16..239.
TEST(ResamplerContext, BlendsAndStudioRange) {
    TZelPictureBase src, dst;
    ASSERT_TRUE(src.alloc(64, 64, PFMT_YUV444P, false, false));
    ASSERT_TRUE(dst.alloc(32, 32, PFMT_YUV444P, false, false));
    auto fill = [](TZelPictureBase& picture, std::uint8_t value) {
        for (int p = 0; p < 3; ++p)
            std::memset(picture.data[p], value,
                        std::size_t(picture.linesize[p]) * std::size_t(picture.height));
    };
    fill(src, 200);
    fill(dst, 100);
    src.blend_mode = BM_ALPHAOVER;
    src.main_alpha = 128;
    // The source is flat, so halving its size keeps 200 and only the blend is measured: half of
    // 200 and half of 100 make 150.
    TResampler_Context context(src.BoundsRect(), dst.BoundsRect());
    ASSERT_TRUE(context.Scale(src, dst));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(dst.data[p][5 * dst.linesize[p] + 5], 150) << p;

    fill(src, 255);
    // The main alpha is still 128 and the destination 150, so a blend would come to about 202 and
    // stay under the limit; 235 and 239 show an unblended 255 that was clipped. The same context
    // has to notice the changed mode.
    src.blend_mode = BM_ALPHAIGNORE;
    ASSERT_TRUE(context.Scale(src, dst));
    EXPECT_EQ(dst.data[0][3 * dst.linesize[0] + 3], 235);
    EXPECT_EQ(dst.data[1][3 * dst.linesize[1] + 3], 239);
}

// An alpha plane laid over an unscaled rectangle: rows wholly opaque or clear skip the
// arithmetic, and must give the bytes of the blend all the same. Rows one sample short of
// uniform (either end) and chroma blocks whose two rows differ are blended; an odd width
// gives a last chroma block of one column.
TEST(ResamplerContext, UniformAlphaRowsGiveTheBlendedBytes) {
    enum Kind { Opaque, Clear, OpaqueButLast, ClearButFirst, Mixed };
    // Rows go in pairs, one pair for each chroma row: both opaque, both clear, opaque over clear,
    // nearly opaque, nearly clear, random, clear over opaque. The count must stay even, since the
    // chroma check below divides the height by 2.
    const Kind kinds[] = {Opaque, Opaque,        Clear, Clear, Opaque, Clear, OpaqueButLast,
                          Opaque, ClearButFirst, Clear, Mixed, Mixed,  Clear, Opaque};
    const int width = 37, height = int(std::size(kinds));
    for (const int main_alpha : {255, 200}) {
        SCOPED_TRACE(main_alpha);
        TZelPictureBase src = RandomYuv420(width, height, 3, true);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* a = src.data[3] + std::int64_t(src.linesize[3]) * y;
            if (kinds[y] == Mixed) continue;
            std::memset(a, kinds[y] == Opaque || kinds[y] == OpaqueButLast ? 255 : 0, width);
            // These rows differ from a uniform one by a single step at one end, so a check that
            // stops short of the last sample or skips the first would take the shortcut wrongly.
            if (kinds[y] == OpaqueButLast) a[width - 1] = 254;
            if (kinds[y] == ClearButFirst) a[0] = 1;
        }
        src.blend_mode = BM_ALPHAOVER;
        src.main_alpha = std::uint8_t(main_alpha);
        TZelPictureBase dst = RandomYuv420(width, height, 4, true);
        // Scale blends in place, so the expected values need the destination as it was; the same
        // seed recreates it.
        const TZelPictureBase before = RandomYuv420(width, height, 4, true);
        TResampler_Context context(src.BoundsRect(), dst.BoundsRect());
        ASSERT_TRUE(context.Scale(src, dst));

        const auto at = [](const TZelPictureBase& p, int plane, int x, int y) {
            return p.data[plane][std::int64_t(p.linesize[plane]) * y + x];
        };
        // The expected value uses the library's own blend arithmetic, so this test checks which
        // samples take a shortcut, not the rounding of the blend. With a main alpha of 200 even an
        // opaque row is not a plain copy.
        const auto mix = [&](int s, int d, int a) {
            return blend::Mix(s, d, blend::ScaleAlpha(a, main_alpha));
        };
        for (const int plane : {0, 3})
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const int s = plane == 3 ? at(src, 3, x, y) : at(src, 0, x, y);
                    ASSERT_EQ(at(dst, plane, x, y),
                              mix(s, at(before, plane, x, y), at(src, 3, x, y)))
                        << "plane " << plane << " at " << x << ", " << y;
                }
        for (const int plane : {1, 2})
            for (int y = 0; y < height / 2; ++y)
                for (int x = 0; x < (width + 1) / 2; ++x) {
                    int sum = 0;
                    // The weight of a chroma sample is the mean alpha of its 2 x 2 block, rounded
                    // down: opaque over clear gives 510 >> 2 = 127. In the last block (x = 18)
                    // column 37 does not exist, so column 36 counts twice.
                    for (int r = 0; r < 2; ++r)
                        for (int c = 0; c < 2; ++c)
                            sum += at(src, 3, std::min(2 * x + c, width - 1), 2 * y + r);
                    ASSERT_EQ(at(dst, plane, x, y),
                              mix(at(src, plane, x, y), at(before, plane, x, y), sum >> 2))
                        << "plane " << plane << " at " << x << ", " << y;
                }
    }
}

// A new pixel format or new line sizes rebuild the tables instead of reading with the
// first frame's.
TEST(ResamplerContext, FollowsNewLineSizes) {
    TZelPictureBase narrow, wide, out_a, out_b;
    const TZelPictureBase frame = TestFrame(64, 48, PFMT_YUV420P);
    ASSERT_TRUE(narrow.copy(frame));
    ASSERT_TRUE(wide.alloc(64, 48, PFMT_YUV420P, false, false));
    // The same picture with twice the line sizes.
    std::vector<std::uint8_t> planes[3];
    std::uint8_t* data[4] = {};
    int linesize[4] = {};
    for (int p = 0; p < 3; ++p) {
        linesize[p] = frame.linesize[p] * 2;
        // The gap at each line's end is zero. With the first frame's line size, row 1 would be
        // read from the gap after row 0 and come out as zeros, which makes stale tables visible in
        // the result.
        planes[p].assign(std::size_t(linesize[p]) * std::size_t(frame.PlaneHeight(p)), 0);
        for (int y = 0; y < frame.PlaneHeight(p); ++y)
            std::memcpy(planes[p].data() + std::int64_t(linesize[p]) * y,
                        frame.data[p] + std::int64_t(frame.linesize[p]) * y,
                        std::size_t(frame.PlaneRowBytes(p)));
        // data holds raw pointers into these vectors, so they must not be resized or destroyed
        // before wide has been scaled.
        data[p] = planes[p].data();
    }
    wide.MapAvPicture(data, linesize, 64, 48, PFMT_YUV420P);
    ASSERT_TRUE(out_a.alloc(40, 30, PFMT_YUV420P, false, false));
    ASSERT_TRUE(out_b.alloc(40, 30, PFMT_YUV420P, false, false));
    TResampler_Context context(frame.BoundsRect(), out_a.BoundsRect());
    ASSERT_TRUE(context.Scale(narrow, out_a));
    ASSERT_TRUE(context.Scale(wide, out_b));
    EXPECT_EQ(Compare(out_a, out_b).max_error, 0);
}

} // namespace resampler_context_test
} // namespace pelvor

namespace pelvor {
namespace resampler_context_test {

// Packed rows blended with a main alpha, and pixel pairs, stay inside the destination
// rectangle's rows; 5:5:5 words keep bit 15 clear.
TEST(ResamplerContext, PackedRowsStayInside) {
    struct Case {
        EPixelFormat format;
        EBlendingMode mode;
    };
    for (const Case c : {Case{PFMT_RGB24, BM_ALPHAMASTER}, Case{PFMT_RGB555LE, BM_ALPHAMASTER},
                         Case{PFMT_YUYV422, BM_ALPHAIGNORE}, Case{PFMT_BGRA32, BM_ALPHAMASTER}}) {
        SCOPED_TRACE(PixelFormatInfo(c.format).name);
        TZelPictureBase src, dst;
        ASSERT_TRUE(src.alloc(40, 30, c.format, false, false));
        ASSERT_TRUE(dst.alloc(32, 16, c.format, false, false));
        std::memset(src.data[0], 0xFF, std::size_t(src.linesize[0]) * 30);
        // Source bytes are all 0xFF, so a written byte moves away from 0x11: in RGB24 at half
        // weight it lands near 0x88. The marker covers the line padding too.
        std::memset(dst.data[0], 0x11, std::size_t(dst.linesize[0]) * 16);
        src.blend_mode = c.mode;
        src.main_alpha = 128;
        const TPictureRect rect{0, 0, 20, 15};
        TResampler_Context context(src.BoundsRect(), rect);
        ASSERT_TRUE(context.Scale(src, dst));
        const int bytes = PixelFormatInfo(c.format).bpp / 8;
        for (int y = 0; y < 16; ++y) {
            const std::uint8_t* row = dst.data[0] + std::int64_t(dst.linesize[0]) * y;
            for (int x = 0; x < dst.linesize[0]; ++x) {
                const bool inside = y < rect.Bottom && x < rect.Right * bytes;
                // This checks both ways: each byte inside must have changed and each byte outside,
                // padding included, must not. The rectangle leaves 12 columns on the right and one
                // row at the bottom.
                ASSERT_EQ(row[x] == 0x11, !inside) << x << "," << y;
            }
            if (c.format != PFMT_RGB555LE || y >= rect.Bottom) continue;
            // The words are little-endian, so bit 15 is the top bit of the second byte. The source
            // words are 0xFFFF and have it set, so a plain copy would carry it over.
            for (int x = 0; x < rect.Right; ++x)
                ASSERT_EQ(row[2 * x + 1] & 0x80, 0) << x << "," << y;
        }
    }
}

} // namespace resampler_context_test
} // namespace pelvor
