// Raw YUV420P frames through ffmpeg: testsrc2 sources and ffmpeg's filtering of a picture,
// for the picture filter tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/core/picture_record.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::test {

// The planes of a picture one after the other, each row its own bytes.
inline std::vector<std::uint8_t> RawPlanes(const TZelPictureBase& picture,
                                           bool with_alpha = false) {
    std::vector<std::uint8_t> raw;
    // Planes 0 to 2 are taken when present, and plane 3, the alpha, only when asked for, because
    // the ffmpeg side here reads and writes yuv420p, which has three planes.
    for (int p = 0; p < 4; ++p) {
        if (!picture.data[p] || (p == 3 && !with_alpha)) continue;
        for (int y = 0; y < picture.PlaneHeight(p); ++y) {
            // Rows are found by linesize, which may exceed the bytes in use, and copied without
            // the padding, so pictures with different strides can be compared byte by byte.
            const std::uint8_t* row = picture.data[p] + std::int64_t(picture.linesize[p]) * y;
            raw.insert(raw.end(), row, row + picture.PlaneRowBytes(p));
        }
    }
    return raw;
}

// The inverse of RawPlanes for up to three planes: rows are taken from raw in plane order and
// placed at the picture's own stride.
inline TZelPictureBase PictureFromRaw(const std::vector<std::uint8_t>& raw, int w, int h,
                                      EPixelFormat format) {
    TZelPictureBase picture;
    EXPECT_TRUE(picture.alloc(w, h, format, false, false));
    std::size_t at = 0;
    for (int p = 0; p < 3 && picture.data[p]; ++p)
        for (int y = 0; y < picture.PlaneHeight(p); ++y) {
            const std::size_t bytes = std::size_t(picture.PlaneRowBytes(p));
            // When raw ends early, a row that does not fit whole is not read, and the picture
            // comes back with its remaining rows as alloc left them.
            if (at + bytes > raw.size()) return picture;
            std::memcpy(picture.data[p] + std::int64_t(picture.linesize[p]) * y, raw.data() + at,
                        bytes);
            at += bytes;
        }
    return picture;
}

struct FfmpegPeer {
    ScratchFolder folder;

    // A file that cannot be opened gives an empty vector.
    std::vector<std::uint8_t> Read(const std::string& name) {
        std::ifstream file(folder.file(name), std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    }

    // A testsrc2 frame of that size as YUV420P.
    TZelPictureBase Source(int w, int h) {
        const auto result =
            RunPeer("ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + std::to_string(w) + "x" +
                    std::to_string(h) + ",format=yuv420p' -frames:v 1 -f rawvideo " +
                    Quote(folder / "source.raw"));
        EXPECT_EQ(result.Status, 0) << result.Output;
        return PictureFromRaw(Read("source.raw"), w, h, PFMT_YUV420P);
    }

    // ffmpeg's filtering of a YUV420P picture, `extra` inputs before the picture (as
    // "-i file" options), read back at the size given.
    TZelPictureBase Filtered(const TZelPictureBase& src, const std::string& filter, int w, int h,
                             const std::string& extra_inputs = "") {
        {
            // The scope closes and thereby flushes the file before ffmpeg reads it.
            const auto raw = RawPlanes(src);
            std::ofstream file(folder.file("input.raw"), std::ios::binary);
            file.write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
        }
        // The order of inputs sets their numbers in the filter: the picture is 0:v alone, and 1:v
        // after one extra input.
        const auto result =
            RunPeer("ffmpeg -v error -y " + extra_inputs + " -f rawvideo -pix_fmt yuv420p -s " +
                    std::to_string(src.width) + "x" + std::to_string(src.height) + " -i " +
                    Quote(folder / "input.raw") + " -filter_complex '" + filter +
                    "' -frames:v 1 -f rawvideo -pix_fmt yuv420p " + Quote(folder / "output.raw"));
        EXPECT_EQ(result.Status, 0) << result.Output;
        return PictureFromRaw(Read("output.raw"), w, h, PFMT_YUV420P);
    }
};

// Largest difference of two pictures' samples, and their PSNR.
struct SampleDifference {
    int max_error = 0;
    // Stays at 99 for equal pictures, where the formula would divide by zero.
    double psnr = 99;
};

inline SampleDifference Differ(const TZelPictureBase& a, const TZelPictureBase& b) {
    const auto one = RawPlanes(a), other = RawPlanes(b);
    SampleDifference d;
    // Pictures of unequal size fail an upper bound on the error as well as a lower bound on the
    // PSNR.
    if (one.size() != other.size()) return {255, 0};
    double squares = 0;
    for (std::size_t i = 0; i < one.size(); ++i) {
        const int e = int(one[i]) - int(other[i]);
        d.max_error = std::max(d.max_error, std::abs(e));
        squares += double(e) * e;
    }
    // With each sample off by 1, squares equals the sample count and the result is 10 x
    // log10(65025), about 48.1.
    if (squares > 0) d.psnr = 10 * std::log10(255.0 * 255.0 * double(one.size()) / squares);
    return d;
}

} // namespace pelvor::test
