// Where the samples of an 8-bit YUV format sit, read off its row of the format table, so
// that one loop serves planar, semi-planar and packed layouts alike.
#pragma once

#include <cstdint>

#include "picture/core/picture_record.h"

namespace pelvor {

struct TYuvLayout {
    int xs = 0, ys = 0; // chroma subsampling (log2)
    // Luma: pixels come in groups of 1 << groupLog2 that take groupBytes bytes of plane 0;
    // pixel i of a group is at byte lumaPos[i] of it.
    int groupLog2 = 0;
    int groupBytes = 1;
    int lumaPos[4] = {};
    // Chroma sample c of a chroma line: byte c * chromaStep + uOffset of plane uPlane
    // (likewise V).
    int uPlane = 1, vPlane = 2;
    int chromaStep = 1;
    int uOffset = 0, vOffset = 0;
    // Alpha of pixel x: byte x * alphaStep + alphaOffset of plane alphaPlane (-1: none
    // in the layout; a planar picture may still have its alpha plane 3).
    int alphaPlane = -1;
    int alphaStep = 1, alphaOffset = 0;

    std::int64_t Luma(std::int32_t x) const {
        return std::int64_t(x >> groupLog2) * groupBytes + lumaPos[x & ((1 << groupLog2) - 1)];
    }
};

// True for the 8-bit YUV formats that have a layout: the planar formats with two or three
// planes and the packed ones.
bool HasYuvLayout(EPixelFormat format);
TYuvLayout YuvLayout(EPixelFormat format);

// The start of chroma line `row` (a chroma line number) of plane p.
inline std::uint8_t* ChromaRow(const TZelPictureBase& picture, int p, std::int32_t row) {
    return picture.data[p] + std::int64_t(picture.linesize[p]) * row;
}

} // namespace pelvor
