// Resampling against libswscale: 1080p to 720p and 576p to 1080p, YUV420P, YUV422P, NV12
// and BGRA, bilinear, bicubic and Lanczos, on one thread and on the task pool. Prints the
// time ratio (ours / libswscale), each side's PSNR against the same kernel evaluated in
// double precision, and the task pool's speed-up over one thread. One-thread ratios compare
// CPU time, so that other work on a shared core does not count; the task pool's compare
// real time. Then the ready-made picture chain against ffmpeg's filter graph doing the same
// steps on one thread (format, pp=fd, transpose, eq, scale, pad, overlay).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "bench/picture/timed_runs.h"
#include "foundation/task_pool.h"
#include "picture/filters/gp_image_filter.h"
#include "picture/scale/resampler_context.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace {

struct Geometry {
    const char* name;
    int sw, sh, dw, dh;
};
const Geometry kGeometries[] = {{"1080p_to_720p", 1920, 1080, 1280, 720},
                                {"576p_to_1080p", 720, 576, 1920, 1080}};

// Pairs the project's own kernel with the libswscale flag of the same name. Both are passed on
// together in a Case, so a wrong pairing would compare two different filters and spoil both the
// time ratio and the PSNR.
struct Kernel {
    const char* name;
    EKernel kernel;
    int sws_flag;
};
const Kernel kKernels[] = {{"bilinear", EKernel::Linear, SWS_BILINEAR},
                           {"bicubic", EKernel::Cubic, SWS_BICUBIC},
                           {"lanczos", EKernel::Lanczos, SWS_LANCZOS}};

const EPixelFormat kFormats[] = {PFMT_YUV420P, PFMT_YUV422P, PFMT_NV12, PFMT_BGRA32};

// The generator has a fixed seed, so each call with the same size and format yields the same bytes
// and both sides resample an identical picture. The wave spans 28 to 228 and the noise adds -4 to
// 4, which keeps the values within 24 to 232. Here x counts bytes, not pixels, so the pattern runs
// across the interleaved channels of BGRA and NV12 chroma.
TZelPictureBase MakeSource(int w, int h, EPixelFormat format) {
    TZelPictureBase picture;
    picture.alloc(w, h, format, false, false);
    std::mt19937 random(1);
    for (int p = 0; p < 3 && picture.data[p]; ++p)
        for (int y = 0; y < picture.PlaneHeight(p); ++y)
            for (std::int64_t x = 0; x < picture.PlaneRowBytes(p); ++x)
                picture.data[p][std::int64_t(picture.linesize[p]) * y + x] = std::uint8_t(
                    std::clamp(int(128 + 100 * std::sin(x * 0.02) * std::cos(y * 0.03)) +
                                   int(random() % 9) - 4,
                               0, 255));
    return picture;
}

// Plane 0 resampled with the kernel in double precision (edges replicated).
std::vector<double> Reference(const TZelPictureBase& src, int dw, int dh,
                              const TZelKernelBase& kernel) {
    // Plane 0 of the planar formats and of NV12 is luma with one byte per pixel; BGRA holds four,
    // and each channel is filtered on its own.
    const int values = src.pixel_format == PFMT_BGRA32 ? 4 : 1;
    // Resamples one axis. With `rows` set, a tap selects a whole input row and `lines` is the row
    // width in pixels; otherwise a tap selects a pixel within a row and `lines` is the number of
    // rows. `values` is the channel count in both layouts.
    auto pass = [&](const std::vector<double>& in, int n_in, int n_out, int lines, bool rows) {
        std::vector<double> out(std::size_t(n_out) * std::size_t(lines) * values);
        // When shrinking, the kernel is stretched over the source so that it also works as a
        // low-pass filter. From 1080 to 720 the scale is 2/3, so a kernel width of 1 reaches 1.5
        // source samples to each side. When enlarging, the width stays as it is.
        const double scale = double(n_out) / n_in, support = kernel.Width() / std::min(scale, 1.0);
        for (int i = 0; i < n_out; ++i) {
            // Aligns pixel centres rather than pixel corners. From 1080 to 720, output 0 lies at
            // 0.5 * 1.5 - 0.5 = 0.25 in the source and output 1 at 1.75. Without the half-pixel
            // terms the reference would be shifted, and the PSNR would measure that shift.
            const double center = (i + 0.5) / scale - 0.5;
            std::vector<std::pair<int, double>> taps;
            double total = 0;
            for (int j = int(std::floor(center - support)); j <= int(std::ceil(center + support));
                 ++j) {
                // Distances shrink by the same factor by which the support grew, so the kernel is
                // still evaluated over its own range.
                const double d = (center - j) * std::min(scale, 1.0);
                const double w = kernel.Filter(float(d));
                // Taps beyond the picture fall on the edge sample but keep their own weight, so
                // one index may occur several times in the list.
                taps.emplace_back(std::clamp(j, 0, n_in - 1), w);
                total += w;
            }
            for (int line = 0; line < lines; ++line)
                for (int k = 0; k < values; ++k) {
                    double sum = 0;
                    for (const auto& [j, w] : taps)
                        sum += w * in[rows ? (std::size_t(j) * lines + line) * values + k
                                           : (std::size_t(line) * n_in + j) * values + k];
                    // Dividing by the sum of the weights keeps a flat area at its value, since
                    // sampled kernel weights need not add up to exactly 1.
                    out[rows ? (std::size_t(i) * lines + line) * values + k
                             : (std::size_t(line) * n_out + i) * values + k] = sum / total;
                }
        }
        return out;
    };
    std::vector<double> plane(std::size_t(src.width) * src.height * values);
    // Copies row by row through linesize, so that any padding at the row ends stays out of the
    // tightly packed array.
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width * values; ++x)
            plane[std::size_t(y) * src.width * values + x] =
                src.data[0][std::int64_t(src.linesize[0]) * y + x];
    // The vertical pass runs first, so the second pass gets `dh` rows that are still as wide as
    // the source. Values between the passes are neither rounded nor clamped, so overshoot from the
    // cubic and Lanczos kernels reaches the second pass intact.
    const auto rows = pass(plane, src.height, dh, src.width, true);
    return pass(rows, src.width, dw, dh, false);
}

double PsnrAgainst(const std::vector<double>& reference, const TZelPictureBase& picture) {
    const int values = picture.pixel_format == PFMT_BGRA32 ? 4 : 1;
    double errors = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width * values; ++x) {
            // The reference is clamped because an 8-bit picture cannot hold overshoot, but it is
            // not rounded. Even ideal rounding therefore counts as error: a mean square of about
            // 1/12 gives roughly 58.9 dB, a practical ceiling for ordinary content.
            const double e =
                picture.data[0][std::int64_t(picture.linesize[0]) * y + x] -
                std::clamp(reference[std::size_t(y) * picture.width * values + x], 0.0, 255.0);
            errors += e * e;
        }
    const double mse = errors / (double(picture.width) * picture.height * values);
    // An exact match would give an infinite ratio, so 99 stands in for it in the table.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Keyed by side and case name, without the thread suffix, so the one-thread and pool rows of a
// case show the same figure.
std::map<std::string, double> gPsnr;

// Each side's PSNR of a case, measured the first time it runs.
void KeepPsnr(const std::string& key, const TZelPictureBase& src, const TZelPictureBase& dst,
              EKernel kernel) {
    // The benchmark library may call a function several times while it settles on an iteration
    // count, and the reference is slow to compute. The first finished run of a case supplies the
    // figure for the later ones.
    if (gPsnr.count(key)) return;
    const auto filter = CreateKernel(std::int32_t(kernel));
    gPsnr[key] = PsnrAgainst(Reference(src, dst.width, dst.height, *filter), dst);
}

struct Case {
    Geometry geometry;
    Kernel kernel;
    EPixelFormat format;
    // Goes into both the registered benchmark names and the keys of gPsnr; main() rebuilds the
    // same string to find the results.
    std::string name() const {
        return std::string(geometry.name) + "/" + kernel.name + "/" + PixelFormatInfo(format).name;
    }
};

void BM_Ours(benchmark::State& state, Case c, bool pool) {
    const TZelPictureBase src = MakeSource(c.geometry.sw, c.geometry.sh, c.format);
    TZelPictureBase dst;
    dst.alloc(c.geometry.dw, c.geometry.dh, c.format, false, false);
    const auto kernel = CreateKernel(std::int32_t(c.kernel.kernel));
    TResampler_Context context(src.BoundsRect(), dst.BoundsRect(), kernel.get());
    context.SetMaxSlices(pool ? 0 : 1);
    // This untimed call finds out whether the format is served, and it also keeps the first pass
    // over the fresh destination out of the measurement.
    if (!context.Scale(src, dst)) {
        state.SkipWithError("the own resampler does not serve the format");
        return;
    }
    for (auto _ : state)
        context.Scale(src, dst);
    KeepPsnr("ours " + c.name(), src, dst, c.kernel.kernel);
}

void BM_Swscale(benchmark::State& state, Case c, bool pool) {
    const TZelPictureBase src = MakeSource(c.geometry.sw, c.geometry.sh, c.format);
    TZelPictureBase dst;
    dst.alloc(c.geometry.dw, c.geometry.dh, c.format, false, false);
    SwsContext* context = sws_alloc_context();
    const auto format = AVPixelFormat(src.ff_pixfmt());
    // The options have to be set before sws_init_context(), which builds the filters and the
    // threading from them.
    av_opt_set_int(context, "srcw", src.width, 0);
    av_opt_set_int(context, "srch", src.height, 0);
    av_opt_set_int(context, "src_format", format, 0);
    av_opt_set_int(context, "dstw", dst.width, 0);
    av_opt_set_int(context, "dsth", dst.height, 0);
    av_opt_set_int(context, "dst_format", format, 0);
    // Accurate rounding costs libswscale some speed, but without it the PSNR column would show its
    // faster, coarser arithmetic.
    av_opt_set_int(context, "sws_flags", c.kernel.sws_flag | SWS_ACCURATE_RND, 0);
    // The pool run gives libswscale as many threads as the task pool has executors, so both sides
    // work with the same parallelism.
    av_opt_set_int(context, "threads", pool ? GlobalTaskPool().nb_thread() : 1, 0);
    if (sws_init_context(context, nullptr, nullptr) < 0) {
        state.SkipWithError("libswscale refused the geometry");
        sws_freeContext(context);
        return;
    }
    for (auto _ : state)
        sws_scale(context, src.data, src.linesize, 0, src.height, dst.data, dst.linesize);
    sws_freeContext(context);
    KeepPsnr("libswscale " + c.name(), src, dst, c.kernel.kernel);
}

// 720 x 576 interlaced frames through the ready-made chain.
void BM_Chain(benchmark::State& state) {
    TZelPictureBase src = MakeSource(720, 576, PFMT_YUV420P);
    src.structure = IMAGESTRUCTURE_TOPFIELD;
    TGpImageFilter chain;
    chain.rotate().rotation = ROTATE_RIGHT;
    chain.equalize().set_contrast(1.1);
    chain.set_final_width(1280);
    chain.set_final_height(720);
    chain.set_padding_method("letterbox");
    // The alpha rises from 0 in the left column to 255 in the right one (column 100 gets 128), so
    // the overlay meets transparent, partial and opaque pixels.
    TBitmap32 png(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            png.ScanLine(y)[x] = (std::uint32_t(x * 255 / 199) << 24) | 0x00FF8040;
    chain.WaterMark().SetPng(png);
    TZelPictureBase out;
    for (auto _ : state)
        chain.AVProcess(src, out);
}

void RegisterAll() {
    for (const Geometry& g : kGeometries)
        for (const Kernel& k : kKernels)
            for (const EPixelFormat f : kFormats)
                for (const bool pool : {false, true}) {
                    const Case c{g, k, f};
                    // main() looks the results up by these exact names, so the prefixes and the
                    // "/1thread" and "/pool" endings must change in both places together.
                    const std::string suffix = c.name() + (pool ? "/pool" : "/1thread");
                    bench::RegisterTimed("ours/" + suffix, BM_Ours, c, pool);
                    bench::RegisterTimed("libswscale/" + suffix, BM_Swscale, c, pool);
                }
    bench::RegisterTimed("chain/720x576_frame", BM_Chain);
}

// Milliseconds per frame of ffmpeg's graph over 50 frames, its start-up included.
double FfmpegChainMilliseconds() {
    constexpr int kFrames = 50;
    const auto start = std::chrono::steady_clock::now();
    // The graph mirrors the settings in BM_Chain: a quarter turn, contrast 1.1 and a 1280x720
    // result. Its 405-pixel-wide picture is centred with about 437 pixels on each side.
    const auto result =
        test::RunPeer("ffmpeg -v error -f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "
                      "'color=c=orange@0.5:size=128x64,format=rgba' -frames:v " +
                      std::to_string(kFrames) +
                      " -threads 1 -filter_threads 1 -filter_complex "
                      "'[0:v]format=yuv420p,pp=fd,transpose=1,eq=contrast=1.1,scale=405:720,"
                      "pad=1280:720:(ow-iw)/2:0[v];[v][1:v]overlay=128:72:shortest=1' -f null -");
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A failed run gives -1, which main() prints as it is.
    return result.Status == 0 ? ms / kFrames : -1;
}

} // namespace
} // namespace pelvor

int main(int argc, char** argv) {
    using namespace pelvor;
    std::map<std::string, double> cpu_times;
    const auto times = bench::RunTimed(argc, argv, RegisterAll, &cpu_times);
    std::printf("\n%-44s %10s %10s %10s %10s\n", "resampling", "ours/sws", "PSNR ours", "PSNR sws",
                "1thr/pool");
    for (const Geometry& g : kGeometries)
        for (const Kernel& k : kKernels)
            for (const EPixelFormat f : kFormats)
                for (const char* threads : {"1thread", "pool"}) {
                    const Case c{g, k, f};
                    const std::string suffix = c.name() + "/" + threads;
                    // By default the library counts only the calling thread's CPU time, which
                    // would miss the work of the pool's other threads; hence real time for the
                    // pool rows. The std::string makes this a comparison of text, not of pointers.
                    const auto& clock = threads == std::string("pool") ? times : cpu_times;
                    const auto ours = clock.find("ours/" + suffix);
                    const auto theirs = clock.find("libswscale/" + suffix);
                    // Without a libswscale time there is nothing to divide by, so the row is left
                    // out.
                    if (theirs == clock.end()) continue;
                    if (ours == clock.end()) {
                        std::printf("%-44s %10s\n", suffix.c_str(), "not served");
                        continue;
                    }
                    // The speed-up takes real time for both runs, whichever clock the row itself
                    // uses: 12 ms on one thread and 3 ms on the pool print 4.00. It prints 0.00
                    // when either run is missing.
                    const auto one = times.find("ours/" + c.name() + "/1thread");
                    const auto pooled = times.find("ours/" + c.name() + "/pool");
                    std::printf("%-44s %10.2f %10.2f %10.2f %10.2f\n", suffix.c_str(),
                                ours->second / theirs->second, gPsnr["ours " + c.name()],
                                gPsnr["libswscale " + c.name()],
                                one == times.end() || pooled == times.end()
                                    ? 0.0
                                    : one->second / pooled->second);
                }
    std::printf("task pool: %d executors on %u processors (a pinned run has one core)\n",
                GlobalTaskPool().nb_thread(), std::thread::hardware_concurrency());
    const auto chain = times.find("chain/720x576_frame");
    // ffmpeg is started only when the chain benchmark has a result, so a filtered run does not
    // wait for it.
    if (chain != times.end())
        std::printf("\nchain per frame: %.2f ms; ffmpeg graph per frame (start-up included): "
                    "%.2f ms\n",
                    chain->second, FfmpegChainMilliseconds());
    return 0;
}
