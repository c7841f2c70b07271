// Colour conversion of 1080p frames against libswscale (point sampling, accurate rounding,
// full chroma, the same threads): YUV420P to BGRA, and BGRA and RGB24 to YUV420P, on one
// thread and in stripes on the task pool. Prints each pair's time ratio (ours / libswscale)
// and each side's PSNR against the colour equations in double precision.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "bench/picture/timed_runs.h"
#include "foundation/task_pool.h"
#include "picture/convert/color_converter.h"
#include "tests/picture/conversion_reference.h"

namespace pelvor {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
// Goes to the libswscale contexts and to the reference equations, so the peer is measured against
// the standard it was told to use. Our converters are given no standard here.
constexpr TYUVStandard kStandard = YUVSTD_SMPTE_170M;

// Smooth gradients with some noise, like a frame of video.
TZelPictureBase MakeSource(EPixelFormat format) {
    // The picture is first made as BGRA whatever the format asked for, so the sources of all pairs
    // show the same image.
    TZelPictureBase rgb;
    rgb.alloc(kWidth, kHeight, PFMT_BGRA32, false, false);
    std::mt19937 random(1);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* line = rgb.PixelAddress(0, 0, y);
        for (int x = 0; x < kWidth; ++x) {
            const int noise = int(random() % 9) - 4;
            // Noise is -4 to 4, so the clamp is needed at the edges: at x = 1919 the gradient
            // gives 254, and 4 more would be 258, which would wrap to 2 in a byte.
            line[4 * x + 0] = std::uint8_t(std::clamp(x * 255 / kWidth + noise, 0, 255));
            line[4 * x + 1] = std::uint8_t(std::clamp(y * 255 / kHeight + noise, 0, 255));
            line[4 * x + 2] = std::uint8_t(std::clamp((x + y) * 255 / (kWidth + kHeight), 0, 255));
            line[4 * x + 3] = 255;
        }
    }
    if (format == PFMT_BGRA32) return rgb;
    TZelPictureBase picture;
    picture.alloc(kWidth, kHeight, format, false, false);
    // RGB24 is reordered by hand, without a converter: k = 0 takes byte 2 of the BGRA pixel, which
    // is red.
    if (format == PFMT_RGB24) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 3; ++k)
                    picture.PixelAddress(0, x, y)[k] = rgb.PixelAddress(0, x, y)[2 - k];
        return picture;
    }
    // The YUV420P source comes from our own converter. Its rounding does not favour a side,
    // because both convert this same picture and the PSNR is taken against its stored values.
    TColorConverters::Converter(PFMT_BGRA32, format)->Convert(rgb, picture, 0, kHeight);
    return picture;
}

// An exact match would divide by zero, so it answers 99 instead. As a measure, a mean squared
// error of 1 gives 10 * log10(65025), about 48.13 dB.
double Psnr(double squaredErrors, std::int64_t samples) {
    const double mse = squaredErrors / double(samples);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// PSNR of a YUV420P to BGRA result against the equations.
double PsnrToRgb(const TZelPictureBase& src, const TZelPictureBase& dst) {
    double errors = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double rgb[3];
            // All three planes are addressed with full-size x and y, so the four pixels of a 2 x 2
            // block share one chroma sample, without interpolation.
            test::ReferenceYuvToRgb(kStandard, false, src.PixelAddress(0, x, y)[0],
                                    src.PixelAddress(1, x, y)[0], src.PixelAddress(2, x, y)[0],
                                    rgb);
            const std::uint8_t* pixel = dst.PixelAddress(0, x, y);
            for (int k = 0; k < 3; ++k) {
                // The reference is in R, G, B order and the pixel in B, G, R, hence 2 - k. The
                // equations can leave 0 to 255 for some YUV values; the clamp keeps what a byte
                // cannot hold from counting as error.
                const double e = pixel[2 - k] - std::clamp(rgb[k], 0.0, 255.0);
                errors += e * e;
            }
        }
    return Psnr(errors, std::int64_t(kWidth) * kHeight * 3);
}

// PSNR of an RGB to YUV420P result against the equations (chroma: block means).
double PsnrToYuv(const TZelPictureBase& src, const TZelPictureBase& dst) {
    double errors = 0;
    for (int y = 0; y < kHeight; y += 2)
        for (int x = 0; x < kWidth; x += 2) {
            double chroma[3] = {};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const std::uint8_t* p = src.PixelAddress(0, x + i, y + j);
                    // The channel positions are in bits, so dividing by 8 gives byte offsets. This
                    // lets the same loop read BGRA and RGB24 sources.
                    const auto& c = src.infos().cpos;
                    double yuv[3];
                    test::ReferenceRgbToYuv(kStandard, false, p[c[0] / 8], p[c[1] / 8], p[c[2] / 8],
                                            yuv);
                    const double e = dst.PixelAddress(0, x + i, y + j)[0] - yuv[0];
                    errors += e * e;
                    // Each of the four pixels adds a quarter, so the sum is the unrounded block
                    // mean that the single stored chroma sample is compared with.
                    chroma[1] += yuv[1] / 4;
                    chroma[2] += yuv[2] / 4;
                }
            for (int k = 1; k < 3; ++k) {
                const double e = dst.PixelAddress(k, x, y)[0] - std::clamp(chroma[k], 0.0, 255.0);
                errors += e * e;
            }
        }
    // Four luma and two chroma samples per block make 1.5 samples per pixel, 3110400 for the
    // frame.
    return Psnr(errors, std::int64_t(kWidth) * kHeight * 3 / 2);
}

struct Pair {
    const char* name;
    EPixelFormat src, dst;
};
const Pair kPairs[] = {
    {"YUV420P_to_BGRA", PFMT_YUV420P, PFMT_BGRA32},
    {"BGRA_to_YUV420P", PFMT_BGRA32, PFMT_YUV420P},
    {"RGB24_to_YUV420P", PFMT_RGB24, PFMT_YUV420P},
};

// Keyed by side and pair without the thread mode. The one-thread and pool runs write the same
// entry, so the later one stays and both table rows show it.
std::map<std::string, double> gPsnr;

// Sorts by destination alone: whatever is not BGRA is measured as YUV420P, so a pair with another
// destination needs its own branch.
double PairPsnr(const Pair& pair, const TZelPictureBase& src, const TZelPictureBase& dst) {
    return pair.dst == PFMT_BGRA32 ? PsnrToRgb(src, dst) : PsnrToYuv(src, dst);
}

// Ours: one stripe, or stripes of whole 4-line groups, one per pool thread.
void BM_Ours(benchmark::State& state, Pair pair, bool pool) {
    const TZelPictureBase src = MakeSource(pair.src);
    TZelPictureBase dst;
    dst.alloc(kWidth, kHeight, pair.dst, false, false);
    const TColorConverterPtr converter = TColorConverters::Converter(pair.src, pair.dst);
    ITaskPool& tasks = GlobalTaskPool();
    for (auto _ : state) {
        if (!pool) {
            converter->Convert(src, dst, 0, kHeight);
            continue;
        }
        tasks.ScheduleSlicedTask(
            [&](ITask&, std::int32_t index, std::int32_t count) {
                const std::int32_t groups = kHeight / 4;
                const std::int32_t first = groups * index / count * 4;
                const std::int32_t last = groups * (index + 1) / count * 4;
                converter->Convert(src, dst, first, last - first);
            },
            0, false);
    }
    // Worked out after the timed loop, so the slow double precision pass is not in the time.
    gPsnr[std::string("ours ") + pair.name] = PairPsnr(pair, src, dst);
}

void BM_Swscale(benchmark::State& state, Pair pair, bool pool) {
    const TZelPictureBase src = MakeSource(pair.src);
    TZelPictureBase dst;
    dst.alloc(kWidth, kHeight, pair.dst, false, false);
    // The context is made outside the timed loop, with as many threads as our pool has, or one, to
    // match the run it is compared with.
    SwsContext* context =
        test::MakeSwsContext(src, dst, kStandard, pool ? GlobalTaskPool().nb_thread() : 1);
    if (!context) {
        state.SkipWithError("libswscale does not take the pair");
        return;
    }
    for (auto _ : state)
        test::SwsScale(context, src, dst);
    sws_freeContext(context);
    gPsnr[std::string("libswscale ") + pair.name] = PairPsnr(pair, src, dst);
}

void RegisterAll() {
    // Three pairs, two thread modes and two sides give 12 benchmarks. The suffixes are spelled
    // again in main and must stay the same there.
    for (const Pair& pair : kPairs)
        for (const bool pool : {false, true}) {
            const std::string suffix = std::string(pair.name) + (pool ? "/pool" : "/1thread");
            bench::RegisterTimed("ours/" + suffix, BM_Ours, pair, pool);
            bench::RegisterTimed("libswscale/" + suffix, BM_Swscale, pair, pool);
        }
}

} // namespace
} // namespace pelvor

int main(int argc, char** argv) {
    using namespace pelvor;
    const auto times = bench::RunTimed(argc, argv, RegisterAll);
    std::printf("\n%-30s %12s %12s %12s\n", "1080p conversion", "ours/sws", "PSNR ours",
                "PSNR sws");
    for (const Pair& pair : kPairs)
        for (const char* threads : {"1thread", "pool"}) {
            const std::string suffix = std::string(pair.name) + "/" + threads;
            const auto ours = times.find("ours/" + suffix);
            const auto theirs = times.find("libswscale/" + suffix);
            // A pair shows up only when both sides have a time, for instance not when one of them
            // was filtered out.
            if (ours == times.end() || theirs == times.end()) continue;
            std::printf("%-30s %12.2f %12.2f %12.2f\n", suffix.c_str(),
                        ours->second / theirs->second, gPsnr["ours " + std::string(pair.name)],
                        gPsnr["libswscale " + std::string(pair.name)]);
        }
    return 0;
}
