// Helpers shared by the picture tests: reading samples back through FFmpeg's own readers,
// pseudo-random contents, frames from FFmpeg's allocator.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include "foundation/cpu_info.h"
#include "picture/core/av_owners.h"
#include "picture/core/picture_record.h"

namespace pelvor::test {

// A frame of FFmpeg's own allocation, its planes filled with pseudo-random bytes.
inline TAvFramePtr RandomFrame(AVPixelFormat format, int width, int height, unsigned seed) {
    TAvFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    std::mt19937 random(seed);
    for (int p = 0; p < 4 && frame->buf[p]; ++p)
        for (std::size_t i = 0; i < frame->buf[p]->size; ++i)
            frame->buf[p]->data[i] = std::uint8_t(random());
    return frame;
}

// Component k of every pixel of line y, as FFmpeg reads it (R, G, B, A / Y, Cb, Cr, A).
inline std::vector<std::uint16_t> ReadComponent(const TZelPictureBase& picture, int k, int y) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(picture.ff_pixfmt()));
    std::vector<std::uint16_t> values(std::size_t(picture.width));
    const int width = k == 1 || k == 2 ? -((-picture.width) >> d->log2_chroma_w) : picture.width;
    const int row = k == 1 || k == 2 ? y >> d->log2_chroma_h : y;
    const std::uint8_t* planes[4] = {picture.data[0], picture.data[1], picture.data[2],
                                     picture.data[3]};
    std::vector<std::uint16_t> line(std::size_t(width) + 1);
    av_read_image_line2(line.data(), planes, picture.linesize, d, 0, row, k, width, 0, 2);
    for (int x = 0; x < picture.width; ++x)
        values[std::size_t(x)] = line[std::size_t(k == 1 || k == 2 ? x >> d->log2_chroma_w : x)];
    return values;
}

// True when every line of every plane (and the alpha plane) of two pictures of one layout
// holds the same bytes.
inline bool SamePlanes(const TZelPictureBase& a, const TZelPictureBase& b) {
    for (int p = 0; p < 4; ++p) {
        if (!a.data[p] != !b.data[p]) return false;
        if (!a.data[p] || (p == 1 && a.infos().pixel_type == PT_PALETTE)) continue;
        for (int y = 0; y < a.PlaneHeight(p); ++y) {
            const std::uint8_t* one = a.data[p] + std::int64_t(a.linesize[p]) * y;
            const std::uint8_t* other = b.data[p] + std::int64_t(b.linesize[p]) * y;
            if (!std::equal(one, one + a.PlaneRowBytes(p), other)) return false;
        }
    }
    return true;
}

// The kernel levels this processor can run, portable first, as TSimdBit sets for
// BindPixelKernels.
inline std::vector<std::uint16_t> PresentKernelLevels() {
    std::vector<std::uint16_t> levels = {0};
    for (const std::uint16_t bit : {std::uint16_t(SIMD_SSE2)})
        if (CpuInfo().Has(TSimdBit(bit))) levels.push_back(bit);
    return levels;
}

} // namespace pelvor::test
