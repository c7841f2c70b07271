// Chroma kernels, YUV routes and blending on 1080p frames against libyuv and libswscale:
// SplitChromaLines (libyuv SplitUVPlane), SubSampleLine over 2 x 2 blocks (libyuv box
// scaling to half size), NV12, YUYV and YUV422P to YUV420P (libyuv NV12ToI420, YUY2ToI420,
// I422ToI420, and sws_scale), BGRA over BGRA (libyuv ARGBBlend, which works on
// premultiplied colour: a comparison of speed only) and BGRA to RGB24 (libyuv ARGBToRGB24,
// sws_scale). Prints each case's time ratio (ours / peer).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <libyuv.h>

#include "bench/picture/timed_runs.h"
#include "picture/convert/color_converter.h"
#include "picture/kernels/chroma_lines.h"
#include "picture/kernels/pixel_kernels.h"
#include "tests/picture/conversion_reference.h"

namespace pelvor {
namespace {

// Both sizes are even, so the halved chroma planes come out at exactly 960 x 540 with no odd
// column or row to round.
constexpr int kWidth = 1920, kHeight = 1080;

// The fixed seed gives the same bytes in every run, so times can be compared between runs. Planes
// 0 to 2 are asked for in every format, so a plane that a format lacks has to answer zero height
// or zero row bytes.
TZelPictureBase RandomPicture(EPixelFormat format) {
    TZelPictureBase picture;
    picture.alloc(kWidth, kHeight, format, false, false);
    std::mt19937 random(7);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < picture.PlaneHeight(p); ++y)
            for (std::int64_t x = 0; x < picture.PlaneRowBytes(p); ++x)
                picture.data[p][std::int64_t(picture.linesize[p]) * y + x] = std::uint8_t(random());
    return picture;
}

// Hands out one shared frame per format, made on first request. The references stay good while
// other formats are added, because a std::map does not move its elements. The lookup comes before
// emplace so that a known format does not cost a new random frame.
const TZelPictureBase& Source(EPixelFormat format) {
    static std::map<EPixelFormat, TZelPictureBase> pictures;
    auto found = pictures.find(format);
    if (found == pictures.end()) found = pictures.emplace(format, RandomPicture(format)).first;
    return found->second;
}

// One YUV420P frame serves as output for every case that writes this format, ours and the peers'
// alike, so both sides write to the same memory. Its content is left over from whichever case ran
// last.
TZelPictureBase& Destination() {
    static TZelPictureBase picture = [] {
        TZelPictureBase p;
        p.alloc(kWidth, kHeight, PFMT_YUV420P, false, false);
        return p;
    }();
    return picture;
}

// BGRA frames: an opaque destination and a source of every alpha.
TZelPictureBase& Bgra(bool source) {
    // Both frames come from the same seed, so they start with equal bytes; they differ once the
    // alpha of the first is set to 255 below. The blend cases write their result into the first
    // one.
    static TZelPictureBase pictures[2] = {RandomPicture(PFMT_BGRA32), RandomPicture(PFMT_BGRA32)};
    // A static with an initializer runs its lambda once, on the first call, and after the frames
    // above exist. Later calls skip the loop, so it does not weigh on the timed runs.
    static const bool opaque = [] {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pictures[0].PixelAddress(0, x, y)[3] = 255;
        return true;
    }();
    (void)opaque;
    return pictures[source ? 1 : 0];
}

// One libswscale context per source format, made once.
SwsContext* Sws(EPixelFormat format) {
    // A context is bound to the formats and sizes of the two frames it was made from. Source
    // format is enough as the key because the other side is the shared YUV420P frame in each of
    // them.
    static std::map<EPixelFormat, SwsContext*> contexts;
    auto found = contexts.find(format);
    if (found == contexts.end())
        found = contexts
                    .emplace(format,
                             test::MakeSwsContext(Source(format), Destination(), YUVSTD_SMPTE_170M))
                    .first;
    return found->second;
}

// Converts the whole frame in one call on the calling thread. The first call for a format finds an
// empty pointer in the map and fetches the converter; later calls pay for a map lookup, as
// SwsRoute does through Sws.
void Route(EPixelFormat format) {
    static std::map<EPixelFormat, TColorConverterPtr> converters;
    TColorConverterPtr& converter = converters[format];
    if (!converter) converter = TColorConverters::Converter(format, PFMT_YUV420P);
    converter->Convert(Source(format), Destination(), 0, kHeight);
}

// A separate output frame, since RGB24 needs one plane of three bytes per pixel and the frame from
// Destination is laid out as YUV420P.
TZelPictureBase& Rgb24() {
    static TZelPictureBase picture = [] {
        TZelPictureBase p;
        p.alloc(kWidth, kHeight, PFMT_RGB24, false, false);
        return p;
    }();
    return picture;
}

void BgraToRgb24() {
    static const TColorConverterPtr converter =
        TColorConverters::Converter(PFMT_BGRA32, PFMT_RGB24);
    converter->Convert(Source(PFMT_BGRA32), Rgb24(), 0, kHeight);
}

void SwsRoute(EPixelFormat format) {
    test::SwsScale(Sws(format), Source(format), Destination());
}

// The name is both the prefix of the benchmark's registered name and the peer column of the final
// table.
struct Peer {
    const char* name;
    std::function<void()> run;
};

// One row group of the table: our code and the peers that do the same job on the same frames. The
// name has to be unique, because the times are found again by it.
struct Case {
    const char* name;
    std::function<void()> ours;
    std::vector<Peer> peers;
};

// RegisterAll and main both walk this one list, which keeps the registered names and the looked-up
// names in step. The lambdas capture nothing and fetch their frames when they run, so building the
// list makes no picture.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"SplitChromaLines",
         [] {
             // Plane 1 of NV12 holds U and V bytes in turn, 960 pairs in each of 540 rows. They
             // are parted into planes 1 and 2 of the output; luma is not touched.
             const TZelPictureBase& s = Source(PFMT_NV12);
             TZelPictureBase& d = Destination();
             SplitChromaLines(s.data[1], s.linesize[1], d.data[1], d.linesize[1], d.data[2],
                              d.linesize[2], kWidth / 2, kHeight / 2);
         },
         {{"libyuv",
           [] {
               const TZelPictureBase& s = Source(PFMT_NV12);
               TZelPictureBase& d = Destination();
               libyuv::SplitUVPlane(s.data[1], s.linesize[1], d.data[1], d.linesize[1], d.data[2],
                                    d.linesize[2], kWidth / 2, kHeight / 2);
           }}}},
        {"SubSampleLine_2x2",
         [] {
             const TZelPictureBase& s = Source(PFMT_YUV444P);
             TZelPictureBase& d = Destination();
             const TSubSampleProc subSample = PixelKernels().SubSampleLine;
             // Output row r is made from source rows 2r and 2r + 1. The last one, r = 539, starts
             // at row 1078 and so ends on row 1079, the last of the frame. The full-size plane 0
             // serves as plain input bytes here.
             for (int r = 0; r < kHeight / 2; ++r)
                 subSample(s.data[0] + std::int64_t(s.linesize[0]) * 2 * r,
                           d.data[1] + std::int64_t(d.linesize[1]) * r, kWidth / 2, s.linesize[0],
                           1, 1);
         },
         {{"libyuv",
           [] {
               const TZelPictureBase& s = Source(PFMT_YUV444P);
               TZelPictureBase& d = Destination();
               // At exactly half size the box filter averages each 2 x 2 block, which makes it the
               // counterpart of the line kernel above.
               libyuv::ScalePlane(s.data[0], s.linesize[0], kWidth, kHeight, d.data[1],
                                  d.linesize[1], kWidth / 2, kHeight / 2, libyuv::kFilterBox);
           }}}},
        {"NV12_to_YUV420P",
         [] { Route(PFMT_NV12); },
         {{"libyuv",
           [] {
               const TZelPictureBase& s = Source(PFMT_NV12);
               TZelPictureBase& d = Destination();
               libyuv::NV12ToI420(s.data[0], s.linesize[0], s.data[1], s.linesize[1], d.data[0],
                                  d.linesize[0], d.data[1], d.linesize[1], d.data[2], d.linesize[2],
                                  kWidth, kHeight);
           }},
          {"libswscale", [] { SwsRoute(PFMT_NV12); }}}},
        {"YUYV_to_YUV420P",
         [] { Route(PFMT_YUYV422); },
         {{"libyuv",
           [] {
               const TZelPictureBase& s = Source(PFMT_YUYV422);
               TZelPictureBase& d = Destination();
               libyuv::YUY2ToI420(s.data[0], s.linesize[0], d.data[0], d.linesize[0], d.data[1],
                                  d.linesize[1], d.data[2], d.linesize[2], kWidth, kHeight);
           }},
          {"libswscale", [] { SwsRoute(PFMT_YUYV422); }}}},
        {"YUV422P_to_YUV420P",
         [] { Route(PFMT_YUV422P); },
         {{"libyuv",
           [] {
               const TZelPictureBase& s = Source(PFMT_YUV422P);
               TZelPictureBase& d = Destination();
               libyuv::I422ToI420(s.data[0], s.linesize[0], s.data[1], s.linesize[1], s.data[2],
                                  s.linesize[2], d.data[0], d.linesize[0], d.data[1], d.linesize[1],
                                  d.data[2], d.linesize[2], kWidth, kHeight);
           }},
          {"libswscale", [] { SwsRoute(PFMT_YUV422P); }}}},
        {"BGRA_to_RGB24",
         [] { BgraToRgb24(); },
         {{"libyuv",
           [] {
               const TZelPictureBase& s = Source(PFMT_BGRA32);
               TZelPictureBase& d = Rgb24();
               // libyuv's "RGB24" is B, G, R in memory: its RAW is R, G, B.
               libyuv::ARGBToRAW(s.data[0], s.linesize[0], d.data[0], d.linesize[0], kWidth,
                                 kHeight);
           }},
          {"libswscale",
           [] {
               // Sws cannot be used for this pair because its contexts write to the YUV420P frame.
               // This one is made in the first run and kept for the later ones.
               static SwsContext* context =
                   test::MakeSwsContext(Source(PFMT_BGRA32), Rgb24(), YUVSTD_SMPTE_170M);
               test::SwsScale(context, Source(PFMT_BGRA32), Rgb24());
           }}}},
        {"BGRA_over_BGRA",
         [] {
             const TZelPictureBase& s = Bgra(true);
             TZelPictureBase& d = Bgra(false);
             // The kernel is fetched once per frame, outside the row loop. Rows are addressed one
             // by one, so padding at the end of a line is not blended.
             const auto blend = PixelKernels().AlphaBlend32;
             for (int y = 0; y < kHeight; ++y)
                 blend(s.PixelAddress(0, 0, y), d.PixelAddress(0, 0, y), kWidth);
         },
         {{"libyuv",
           [] {
               const TZelPictureBase& s = Bgra(true);
               TZelPictureBase& d = Bgra(false);
               // The destination is passed as background and as output, so the blend works in
               // place just as our kernel does.
               libyuv::ARGBBlend(s.data[0], s.linesize[0], d.data[0], d.linesize[0], d.data[0],
                                 d.linesize[0], kWidth, kHeight);
           }}}},
    };
    return cases;
}

// Ours and the peers go through the same std::function call, once per frame, so its cost falls on
// both sides equally.
void Run(benchmark::State& state, const std::function<void()>& run) {
    for (auto _ : state)
        run();
}

void RegisterAll() {
    // The frames are made before the first run, so that no run pays for them.
    for (const EPixelFormat format :
         {PFMT_NV12, PFMT_YUYV422, PFMT_YUV422P, PFMT_YUV444P, PFMT_BGRA32})
        Source(format);
    Destination();
    Rgb24();
    // One call makes both BGRA frames and sets the opaque alpha, as they are statics of the same
    // function.
    Bgra(true);
    for (const Case& c : Cases()) {
        bench::RegisterTimed(std::string("ours/") + c.name, Run, c.ours);
        for (const Peer& peer : c.peers)
            bench::RegisterTimed(std::string(peer.name) + "/" + c.name, Run, peer.run);
    }
}

} // namespace
} // namespace pelvor

int main(int argc, char** argv) {
    using namespace pelvor;
    // The result is searched by the names given in RegisterAll, "ours/CASE" and "PEER/CASE". A
    // change to either form must be made in both places, or the table stays empty.
    const auto times = bench::RunTimed(argc, argv, RegisterAll);
    std::printf("\n%-24s %-12s %12s\n", "1080p", "peer", "ours/peer");
    for (const Case& c : Cases()) {
        const auto ours = times.find(std::string("ours/") + c.name);
        for (const Peer& peer : c.peers) {
            const auto theirs = times.find(std::string(peer.name) + "/" + c.name);
            // A benchmark that gave no time has no entry, and its pair is left out of the table.
            if (ours == times.end() || theirs == times.end()) continue;
            // Below 1 means ours is faster: 0.5 ms against 1.0 ms prints 0.50.
            std::printf("%-24s %-12s %12.2f\n", c.name, peer.name, ours->second / theirs->second);
        }
    }
    return 0;
}
