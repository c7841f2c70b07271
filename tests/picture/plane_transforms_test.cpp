// Plane rotation and deinterlacing: small planes against their rules, odd-sized testsrc2
// frames against ffmpeg's transpose, flip and postprocessing deinterlacer.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "picture/kernels/deinterlace.h"
#include "picture/kernels/plane_rotation.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace plane_transforms_test {

using Plane = std::vector<std::uint8_t>;

// Planes here have no padding, so the source's line size is w; a quarter turn makes the result h
// wide, so its line size becomes h. A 3 x 2 plane turned left is written with lines of 2, and
// takes w * h bytes either way.
Plane Rotated(const Plane& src, int w, int h, EImageRotation rotation) {
    const bool quarter = rotation == ROTATE_LEFT || rotation == ROTATE_RIGHT;
    Plane out(src.size(), 0);
    EXPECT_TRUE(RotatePlane(src.data(), out.data(), w, quarter ? h : w, w, h, rotation));
    return out;
}

TEST(RotatePlane, TurnsASmallPlane) {
    // 3 x 2:  1 2 3
    //         4 5 6
    const Plane src = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Rotated(src, 3, 2, ROTATE_NONE), src);
    // Read as 2 x 3: the last column, top to bottom, becomes the first line (3 6), then 2 5, then
    // 1 4.
    EXPECT_EQ(Rotated(src, 3, 2, ROTATE_LEFT), (Plane{3, 6, 2, 5, 1, 4}));
    EXPECT_EQ(Rotated(src, 3, 2, ROTATE_RIGHT), (Plane{4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(Rotated(src, 3, 2, ROTATE_HALF), (Plane{6, 5, 4, 3, 2, 1}));
}

TEST(RotatePlane, RefusesMissingPlanesAndIgnoresUnknownTurns) {
    const Plane src = {1, 2, 3, 4};
    // Nine does not occur in the source, and the plane is not refilled between the calls, so the
    // last comparison covers the refused calls that were given it as well as the unknown turn.
    Plane dst(4, 9);
    EXPECT_FALSE(RotatePlane(src.data(), nullptr, 2, 2, 2, 2, ROTATE_LEFT));
    EXPECT_FALSE(RotatePlane(nullptr, dst.data(), 2, 2, 2, 2, ROTATE_LEFT));
    EXPECT_FALSE(RotatePlane(src.data(), dst.data(), 2, 2, -2, 2, ROTATE_LEFT));
    EXPECT_TRUE(RotatePlane(src.data(), dst.data(), 2, 2, 2, 2, EImageRotation(7)));
    EXPECT_EQ(dst, Plane(4, 9));
}

// One frame of ffmpeg's testsrc2 pattern, cut to an odd size, and ffmpeg's filterings of it,
// as raw planes one after the other.
struct PeerFrame {
    Plane source;
    std::vector<Plane> filtered; // one for each filter, in their order
};

struct FrameShape {
    int w, h;
    const char* format;
};

// Binary mode and the stream buffer iterator keep every byte, white space included. A file that
// cannot be opened gives an empty plane, not an error, so callers have to compare sizes before
// they index.
Plane ReadPlane(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Plane(std::istreambuf_iterator<char>(in), {});
}

// Every shape's frame and its filterings, from one ffmpeg run: each frame is split to the
// source's output and to each filter's.
std::vector<PeerFrame> PeerFrames(const std::vector<FrameShape>& shapes,
                                  const std::vector<std::string>& filters) {
    test::ScratchFolder folder;
    // Output 0 of a shape is its source and output j + 1 belongs to filter j, so shape 2 with the
    // first filter is 2_1.raw. The reading loop below builds the same names without the shell
    // quoting; both must change together.
    const auto raw = [&](std::size_t shape, std::size_t output) {
        return test::Quote(folder /
                           (std::to_string(shape) + "_" + std::to_string(output) + ".raw"));
    };
    std::string inputs, graph, outputs;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const std::string frame = "f" + std::to_string(i) + "_";
        // One input for each shape makes the input number equal to the shape's index. exact=1
        // keeps an odd crop size in yuv420p, which would otherwise be rounded to the chroma grid.
        inputs += " -f lavfi -i 'testsrc2=size=160x120,crop=" + std::to_string(shapes[i].w) + ":" +
                  std::to_string(shapes[i].h) + ":3:5:exact=1,format=" + shapes[i].format + "'";
        graph += "[" + std::to_string(i) + ":v]split=" + std::to_string(filters.size() + 1);
        for (std::size_t j = 0; j <= filters.size(); ++j)
            graph += "[" + frame + std::to_string(j) + "]";
        graph += ";";
        outputs += " -map '[" + frame + "0]' -frames:v 1 -f rawvideo " + raw(i, 0);
        for (std::size_t j = 0; j < filters.size(); ++j) {
            const std::string label = frame + std::to_string(j + 1);
            graph += "[" + label + "]" + filters[j] + "[" + label + "out];";
            outputs += " -map '[" + label + "out]' -frames:v 1 -f rawvideo " + raw(i, j + 1);
        }
    }
    // Each chain ends with a semicolon, and the one after the last chain would announce a further,
    // empty chain. This needs at least one shape, since an empty string has nothing to pop.
    graph.pop_back();
    const auto result =
        test::RunPeer("ffmpeg -v error -y" + inputs + " -filter_complex '" + graph + "'" + outputs);
    EXPECT_EQ(result.Status, 0) << result.Output;
    std::vector<PeerFrame> frames(shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        frames[i].source = ReadPlane(folder / (std::to_string(i) + "_0.raw"));
        for (std::size_t j = 0; j < filters.size(); ++j)
            frames[i].filtered.push_back(
                ReadPlane(folder / (std::to_string(i) + "_" + std::to_string(j + 1) + ".raw")));
    }
    return frames;
}

// The planes of a raw frame: luma, then chroma planes of the rounded-up halves.
struct RawPlane {
    std::size_t offset;
    int w, h;
};

// Offsets are in bytes, with one byte for a sample and no line padding. A 33 x 17 yuv420p frame
// has 561 bytes of luma, then 17 x 9 chroma planes at 561 and 714, 867 bytes in all.
std::vector<RawPlane> RawPlanes(int w, int h, bool yuv420) {
    std::vector<RawPlane> planes = {{0, w, h}};
    if (!yuv420) return planes;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    planes.push_back({std::size_t(w) * h, cw, ch});
    planes.push_back({std::size_t(w) * h + std::size_t(cw) * ch, cw, ch});
    return planes;
}

TEST(RotatePlane, MatchesFfmpegTransposeAndFlips) {
    const struct {
        const char* filter;
        EImageRotation rotation;
    } turns[] = {{"transpose=clock", ROTATE_RIGHT},
                 {"transpose=cclock", ROTATE_LEFT},
                 {"hflip,vflip", ROTATE_HALF}};
    std::vector<FrameShape> shapes;
    for (const char* format : {"gray", "yuv420p"})
        for (const auto& [w, h] : {std::pair{33, 17}, std::pair{20, 11}})
            shapes.push_back({w, h, format});
    std::vector<std::string> filters;
    for (const auto& turn : turns)
        filters.push_back(turn.filter);
    const std::vector<PeerFrame> frames = PeerFrames(shapes, filters);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const auto [w, h, format] = shapes[i];
        const Plane& source = frames[i].source;
        const bool yuv420 = std::string(format) == "yuv420p";
        for (std::size_t t = 0; t < std::size(turns); ++t) {
            SCOPED_TRACE(testing::Message()
                         << format << " " << w << "x" << h << " " << turns[t].filter);
            const Plane& expected = frames[i].filtered[t];
            ASSERT_EQ(expected.size(), source.size());
            Plane ours(source.size(), 0);
            // A quarter turn swaps each plane's sides but not its byte count (33 x 17 luma and 17
            // x 33 both take 561), so source and result share the same offsets. Planes are turned
            // one by one, then the whole frame is compared.
            for (const RawPlane& p : RawPlanes(w, h, yuv420)) {
                const bool quarter = turns[t].rotation != ROTATE_HALF;
                ASSERT_TRUE(RotatePlane(source.data() + p.offset, ours.data() + p.offset, p.w,
                                        quarter ? p.h : p.w, p.w, p.h, turns[t].rotation));
            }
            EXPECT_EQ(ours, expected);
        }
    }
}

Plane RandomPlane(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Plane plane(n);
    for (auto& b : plane)
        b = std::uint8_t(random());
    return plane;
}

// Line y of the rule: even lines kept, odd lines filtered over clamped line indices.
std::uint8_t RuleSample(const Plane& src, int w, int h, int x, int y, int lo, int hi) {
    auto at = [&](int k) { return int(src[std::size_t(std::clamp(k, 0, h - 1) * w + x)]); };
    if (y % 2 == 0) return std::uint8_t(at(y));
    // The weights -1, 4, 2, 4, -1 add up to 8, so a flat area keeps its value, and the added 4
    // rounds halves up: five samples of 100 give 804, then 100.
    const int sum = -at(y - 2) + 4 * at(y - 1) + 2 * at(y) + 4 * at(y + 1) - at(y + 2) + 4;
    // Division in C++ truncates towards zero, so negative sums need their own branch to round
    // down: -506 gives -64, not -63. The limits apply to odd lines only, as even ones have
    // returned above.
    const int v = sum >= 0 ? sum / 8 : -((-sum + 7) / 8);
    return std::uint8_t(std::clamp(v, lo, hi));
}

TEST(DeinterlacePlane, FiltersOddLinesOverClampedNeighbours) {
    for (int h = 1; h <= 6; ++h)
        for (const int w : {1, 17, 40}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            const Plane src = RandomPlane(std::size_t(w) * h, unsigned(w * h));
            Plane dst(std::size_t(w) * h + 16, 0xEE);
            DeinterlacePlane(src.data(), w, dst.data(), w, w, h, 16, 235);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(dst[std::size_t(y * w + x)], RuleSample(src, w, h, x, y, 16, 235))
                        << "at " << x << "," << y;
            for (std::size_t i = std::size_t(w) * h; i < dst.size(); ++i)
                ASSERT_EQ(dst[i], 0xEE);
        }
}

// ffmpeg's postprocessing deinterlacer runs the same five-tap filter on odd lines; its
// vector forms round some sums down where ours round half up, so a sample may be one lower.
TEST(DeinterlacePlane, MatchesFfmpegPostprocessingDeinterlacer) {
    const std::vector<FrameShape> shapes = {{48, 21, "gray"}, {64, 48, "gray"}};
    const std::vector<PeerFrame> frames = PeerFrames(shapes, {"pp=fd"});
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const auto [w, h, format] = shapes[i];
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const Plane& source = frames[i].source;
        const Plane& expected = frames[i].filtered[0];
        ASSERT_EQ(expected.size(), source.size());
        Plane ours(source.size());
        DeinterlacePlane(source.data(), w, ours.data(), w, w, h, 0, 255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Both samples are promoted to int before the subtraction, so a result below
                // ffmpeg's shows as a negative number and fails; only one step above is tolerated,
                // and only on odd lines.
                const int difference =
                    ours[std::size_t(y * w + x)] - expected[std::size_t(y * w + x)];
                if (y % 2 == 0) {
                    ASSERT_EQ(difference, 0) << "even line " << y;
                } else {
                    ASSERT_TRUE(difference == 0 || difference == 1) << "at " << x << "," << y;
                }
            }
    }
}

// Fills the planes' row bytes and leaves line padding alone. The same arguments give the same
// bytes, which lets a test keep an untouched twin of a destination. data[p] is written without a
// null test, so an absent plane has to report no rows or no row bytes.
TZelPictureBase Picture(int w, int h, EPixelFormat format, bool alpha, unsigned seed) {
    TZelPictureBase picture;
    EXPECT_TRUE(picture.alloc(w, h, format, alpha, false));
    std::mt19937 random(seed);
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < picture.PlaneHeight(p); ++y)
            for (std::int64_t x = 0; x < picture.PlaneRowBytes(p); ++x)
                picture.data[p][std::int64_t(picture.linesize[p]) * y + x] = std::uint8_t(random());
    return picture;
}

TEST(DeinterlacePicture, LimitsEachPlaneByItsRange) {
    const struct {
        EPixelFormat format;
        int lumaLo, lumaHi, chromaLo, chromaHi;
    } cases[] = {{PFMT_YUV420P, 16, 235, 16, 239},
                 {PFMT_YUV422P, 16, 235, 16, 239},
                 {PFMT_YUVJ420P, 0, 255, 0, 255},
                 {PFMT_YUV410P, 16, 235, 16, 239},
                 {PFMT_GRAY8, 0, 255, 0, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(PixelFormatInfo(c.format).name);
        const int w = 13, h = 11; // odd: the last chroma column and row count too
        const TZelPictureBase src = Picture(w, h, c.format, true, 3);
        TZelPictureBase dst = Picture(w, h, c.format, true, 4);
        ASSERT_TRUE(DeinterlacePicture(src, dst));
        for (int p = 0; p < 4; ++p) {
            if (!src.data[p]) continue;
            const bool chroma = p == 1 || p == 2;
            const int lo = p == 3 ? 0 : chroma ? c.chromaLo : c.lumaLo;
            const int hi = p == 3 ? 255 : chroma ? c.chromaHi : c.lumaHi;
            const int pw = src.PlaneWidth(p), ph = src.PlaneHeight(p);
            // RuleSample takes lines of exactly pw bytes, so the padded plane is packed first.
            Plane plane;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x)
                    plane.push_back(src.data[p][std::int64_t(src.linesize[p]) * y + x]);
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x)
                    ASSERT_EQ(dst.data[p][std::int64_t(dst.linesize[p]) * y + x],
                              RuleSample(plane, pw, ph, x, y, lo, hi))
                        << "plane " << p << " at " << x << "," << y;
        }
    }
}

TEST(DeinterlacePicture, AlphaKeepsFullTransparencyAndOpacity) {
    TZelPictureBase src = Picture(8, 6, PFMT_YUV420P, true, 5);
    TZelPictureBase dst = Picture(8, 6, PFMT_YUV420P, true, 6);
    // Rows 0 to 2 are clear and 3 to 5 opaque. Row 1 sees row 3 as its second neighbour below:
    // -255 + 4 rounds down to -32 and must end at 0, not 16. Row 5 finds 255 on all five lines,
    // which gives 2044 / 8 = 255.
    for (int y = 0; y < 6; ++y)
        std::fill_n(src.PixelAddress(3, 0, y), 8, y < 3 ? 0 : 255);
    ASSERT_TRUE(DeinterlacePicture(src, dst));
    EXPECT_EQ(dst.PixelAddress(3, 0, 1)[0], 0);
    EXPECT_EQ(dst.PixelAddress(3, 0, 5)[0], 255);
}

TEST(DeinterlacePicture, RefusesOtherFormatsAndTooSmallDestinations) {
    for (const EPixelFormat format : {PFMT_NV12, PFMT_YUYV422, PFMT_BGRA32, PFMT_YUV420P10LE}) {
        SCOPED_TRACE(PixelFormatInfo(format).name);
        const TZelPictureBase src = Picture(8, 6, format, false, 7);
        TZelPictureBase dst = Picture(8, 6, format, false, 8);
        // The same seed as dst makes this a copy of its contents before the call, to show that a
        // refusal writes nothing to the first plane.
        const TZelPictureBase before = Picture(8, 6, format, false, 8);
        EXPECT_FALSE(DeinterlacePicture(src, dst));
        for (int y = 0; y < 6; ++y)
            ASSERT_TRUE(std::equal(dst.PixelAddress(0, 0, y),
                                   dst.PixelAddress(0, 0, y) + dst.PlaneRowBytes(0),
                                   before.PixelAddress(0, 0, y)));
    }
    const TZelPictureBase src = Picture(8, 6, PFMT_YUV420P, false, 9);
    TZelPictureBase smaller = Picture(8, 4, PFMT_YUV420P, false, 10);
    TZelPictureBase other = Picture(8, 6, PFMT_YUV422P, false, 11);
    EXPECT_FALSE(DeinterlacePicture(src, smaller));
    EXPECT_FALSE(DeinterlacePicture(src, other));
}

} // namespace plane_transforms_test
} // namespace pelvor
